// Image transfers between main memory and graphics memory: the descriptor, the host-to-local
// transfer as GIF IMAGE packets, and the local-to-host transfer read back from the GS.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "api/report.h"
#include "base/vc.h"
#include "core/console.h"
#include "gs/gs.h"
#include "ps2gs.h"
#include "wire/gs_register.h"

namespace {

using console::gs::Quadword;

// Bytes one pixel takes in main memory, or 0 for a storage mode the transfers refuse. The
// 16-bit colour mode with the S suffix is among the refused ones.
int hostBytesPerPixel(uint32_t psm) {
    switch (psm) {
        case PS2_GS_PSMCT32:
        case PS2_GS_PSMZ32:
            return 4;
        case PS2_GS_PSMCT24:
        case PS2_GS_PSMZ24:
            return 3;
        case PS2_GS_PSMCT16:
        case PS2_GS_PSMZ16:
        case PS2_GS_PSMZ16S:
            return 2;
        default:
            return 0;
    }
}

// Bytes one pixel takes in graphics memory: 24-bit pixels fill a whole word.
int storedBytesPerPixel(uint32_t psm) {
    return hostBytesPerPixel(psm) == 2 ? 2 : 4;
}

// Checks the rectangle and returns the bytes it moves, 0 for an empty one, or -1 with a
// one-line message.
long long checkRectangle(const char* caller, const ps2_image* img) {
    if (img == nullptr) {
        console::api::reportError("%s: no image\n", caller);
        return -1;
    }
    const int bytes = hostBytesPerPixel(img->psm);
    if (bytes == 0) {
        console::api::reportError("%s: storage mode %u cannot be transferred\n", caller, img->psm);
        return -1;
    }
    if (img->w == 0 || img->h == 0)
        return 0;
    if (img->ptr == nullptr) {
        console::api::reportError("%s: no pixels\n", caller);
        return -1;
    }
    // The limits of the transfer registers: 14-bit base, 6-bit width, 11-bit positions.
    const uint64_t right = uint64_t{img->x} + img->w;
    const uint64_t bottom = uint64_t{img->y} + img->h;
    const bool fits = img->fbp <= 0x3FFF && img->fbw <= 63 && right <= uint64_t{img->fbw} * 64 &&
                      right <= 2048 && bottom <= 2048;
    const uint64_t end = uint64_t{img->fbp} * 256 +
                         ((bottom - 1) * img->fbw * 64 + right) * storedBytesPerPixel(img->psm);
    if (!fits || end > console::gs::kLocalMemoryBytes) {
        console::api::reportError(
            "%s: rectangle %ux%u at (%u, %u) of a buffer at block %u, %u wide, lies "
            "outside graphics memory\n",
            caller, img->w, img->h, img->x, img->y, img->fbp, img->fbw * 64);
        return -1;
    }
    return static_cast<long long>(img->w) * img->h * bytes;
}

void setUpTransfer(const ps2_image& img, bool toHost) {
    auto& gs = console::theConsole().gs();
    ps2_gs_bitbltbuf buffer{};
    ps2_gs_trxpos position{};
    if (toHost) {
        buffer.SBP = img.fbp;
        buffer.SBW = img.fbw;
        buffer.SPSM = img.psm;
        position.SSAX = img.x;
        position.SSAY = img.y;
    } else {
        buffer.DBP = img.fbp;
        buffer.DBW = img.fbw;
        buffer.DPSM = img.psm;
        position.DSAX = img.x;
        position.DSAY = img.y;
    }
    ps2_gs_trxreg size{};
    size.RRW = img.w;
    size.RRH = img.h;
    ps2_gs_trxdir direction{};
    direction.XDR = toHost ? 1 : 0;
    gs.writeRegister(PS2_GS_BITBLTBUF, console::wire::gsValue(buffer));
    gs.writeRegister(PS2_GS_TRXPOS, console::wire::gsValue(position));
    gs.writeRegister(PS2_GS_TRXREG, console::wire::gsValue(size));
    gs.writeRegister(PS2_GS_TRXDIR, console::wire::gsValue(direction));
}

}  // namespace

extern "C" int ps2_gs_set_image(ps2_image* img, int fbp, int fbw, int psm, int x, int y, int w,
                                int h, void* ptr) {
    if (img == nullptr)
        return -1;
    img->ptr = ptr;
    img->fbp = static_cast<uint32_t>(fbp);
    img->fbw = static_cast<uint32_t>(fbw);
    img->psm = static_cast<uint32_t>(psm);
    img->x = static_cast<uint32_t>(x);
    img->y = static_cast<uint32_t>(y);
    img->w = static_cast<uint32_t>(w);
    img->h = static_cast<uint32_t>(h);
    return 0;
}

extern "C" int ps2_gs_load_image(ps2_image* img) {
    console::vc::DeferSwitch hold;
    const long long bytes = checkRectangle("ps2_gs_load_image", img);
    if (bytes <= 0)
        return static_cast<int>(bytes);
    setUpTransfer(*img, false);
    // The pixels go out as IMAGE packets of a bounded size from a buffer of static storage:
    // this runs inside the console-switch handler too, where the heap is off limits.
    constexpr std::size_t kChunkQuadwords = 2048;
    static std::array<Quadword, kChunkQuadwords + 1> packet;
    const auto* source = static_cast<const uint8_t*>(img->ptr);
    std::size_t left = static_cast<std::size_t>(bytes);
    while (left > 0) {
        const std::size_t chunkBytes = std::min(left, kChunkQuadwords * sizeof(Quadword));
        const std::size_t quadwords = (chunkBytes + sizeof(Quadword) - 1) / sizeof(Quadword);
        ps2_giftag tag{};
        tag.NLOOP = quadwords;
        tag.EOP = 1;
        tag.FLG = PS2_GIFTAG_FLG_IMAGE;
        std::memcpy(&packet[0], &tag, sizeof tag);
        packet[quadwords] = Quadword{0, 0};  // the last quadword may be partly padding
        std::memcpy(&packet[1], source, chunkBytes);
        console::theConsole().gs().sendGif(std::span<const Quadword>(packet.data(), quadwords + 1));
        source += chunkBytes;
        left -= chunkBytes;
    }
    return static_cast<int>(bytes);
}

extern "C" int ps2_gs_store_image(ps2_image* img) {
    console::vc::DeferSwitch hold;
    const long long bytes = checkRectangle("ps2_gs_store_image", img);
    if (bytes <= 0)
        return static_cast<int>(bytes);
    setUpTransfer(*img, true);
    const std::size_t copied = console::theConsole().gs().readTransfer(
        std::span<uint8_t>(static_cast<uint8_t*>(img->ptr), static_cast<std::size_t>(bytes)));
    if (copied != static_cast<std::size_t>(bytes)) {
        console::api::reportError("ps2_gs_store_image: the GS gave %zu of %lld bytes\n", copied,
                                  bytes);
        return -1;
    }
    return static_cast<int>(bytes);
}
