// Local memory filled with fixed noise, the start of every differential GS test: depth tests pass
// and fail, texels differ.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "gs/gs.h"

inline const std::vector<uint32_t>& noisyMemory() {
    static const std::vector<uint32_t> noise = [] {
        std::vector<uint32_t> mem(console::gs::kLocalMemoryWords);
        std::minstd_rand rng(99);
        for (auto& w : mem) {
            w = static_cast<uint32_t>(rng()) ^ static_cast<uint32_t>(rng()) << 16;
        }
        return mem;
    }();
    return noise;
}
