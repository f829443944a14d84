// Fuzz target: GIF packets into the GS.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gs/gs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<console::gs::Quadword> packet(size / sizeof(console::gs::Quadword));
    if (!packet.empty())
        std::memcpy(packet.data(), data, packet.size() * sizeof(packet[0]));
    auto& gs = console::gs::theGs();
    std::span<const console::gs::Quadword> rest(packet);
    while (!rest.empty()) {
        const size_t used = gs.sendGif(rest);
        if (used == 0)
            break;
        rest = rest.subspan(used < rest.size() ? used : rest.size());
    }
    return 0;
}
