// The lane orders that move the set lanes of an eight-lane mask to the front, as one table
// shared by every instruction set's listing. Highway 1.0.3's own Compress builds its table of
// orders on the stack at every call under GCC for AVX2 (a kilobyte copied three times a group,
// half of that listing's time); a lookup in this table costs one load.
#pragma once

#include <array>
#include <cstdint>

namespace console::gs {

// kCompressOrder[bits]: the indices of the lanes set in bits (bit k for lane k), lowest first,
// then those of the lanes not set.
inline constexpr std::array<std::array<uint8_t, 8>, 256> kCompressOrder = [] {
    std::array<std::array<uint8_t, 8>, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        unsigned at = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((bits >> lane) & 1u)
                table[bits][at++] = static_cast<uint8_t>(lane);
        }
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (!((bits >> lane) & 1u))
                table[bits][at++] = static_cast<uint8_t>(lane);
        }
    }
    return table;
}();

}  // namespace console::gs
