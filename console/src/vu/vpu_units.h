// The two vector-unit devices as the library hands them to the game: a fixed record per unit,
// open or not, so opening one allocates nothing (the game reopens them inside the
// console-switch signal handler).
#pragma once

#include <array>

#include "ps2vpu.h"

// The handle the library gives for an open unit.
struct ps2_vpu {
    int unit = 0;
    int fd = -1;  // -1 while the unit is closed
};

namespace console::vu {

struct VpuUnits {
    std::array<ps2_vpu, 2> units{{{0, -1}, {1, -1}}};

    // The open unit behind descriptor fd, or null.
    ps2_vpu* ofFd(int fd) {
        for (auto& unit : units) {
            if (unit.fd >= 0 && unit.fd == fd)
                return &unit;
        }
        return nullptr;
    }
};

}  // namespace console::vu
