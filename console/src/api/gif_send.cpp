// Sending GIF packets from the caller's memory to the GS.
#include "api/gif_send.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "core/console.h"
#include "gs/gs.h"
#include "wire/gif_tag.h"

namespace console::api {

std::size_t gifDataQuadwords(const ps2_giftag& tag) {
    return wire::GifTag::decode(tag).dataQuadwords();
}

bool sendTaggedPacket(const char* caller, const ps2_giftag* p) {
    if (p == nullptr) {
        std::fprintf(stderr, "%s: no packet\n", caller);
        return false;
    }
    if (reinterpret_cast<std::uintptr_t>(p) % 16 != 0) {
        std::fprintf(stderr, "%s: packet at %p is not on a 16-byte boundary\n", caller,
                     static_cast<const void*>(p));
        return false;
    }
    const wire::GifTag tag = wire::GifTag::decode(*p);
    if (!tag.eop) {
        std::fprintf(stderr, "%s: the GIF tag does not end its packet (EOP 0)\n", caller);
        return false;
    }
    const std::size_t quadwords = 1 + tag.dataQuadwords();
    // The game's records are read as the quadwords the DMA would move; the copy keeps that
    // within the language's rules. It is kept between calls so a frame allocates nothing.
    static std::vector<gs::Quadword> copy;
    if (copy.size() < quadwords)
        copy.resize(quadwords);
    std::memcpy(copy.data(), p, quadwords * sizeof(gs::Quadword));
    theConsole().gs().sendGif(std::span<const gs::Quadword>(copy.data(), quadwords));
    return true;
}

}  // namespace console::api
