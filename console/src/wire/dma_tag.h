// The DMA tag that heads each step of a VU1 chain, read and written through the ps2_dmatag
// record of ps2vpu.h. The record stays in the public header because the program names it (its
// chain symbols are ps2_dmatag pointers, and it rewrites a tag's address word); the public
// header is the layer below everything and never includes the console's own sources. The DMA
// walker, the object writer and the fuzz seeds encode and decode tags here only, by name.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "ps2vpu.h"

namespace console::wire {

// The byte offsets the program relies on: the 32-bit address word at 4, the two VIF codes
// after the tag's 64 bits.
static_assert(sizeof(ps2_dmatag) == 16 && alignof(ps2_dmatag) == 16);
static_assert(offsetof(ps2_dmatag, vif0) == 8 && offsetof(ps2_dmatag, vif1) == 12);

// A DMA tag's fields. id is one of the PS2_DMATAG_* ids; addr is the 31-bit address word
// (what it means depends on the id); the VIF codes go to the VIF when tag transfer is on.
struct DmaTag {
    uint32_t qwc = 0;
    uint32_t id = PS2_DMATAG_REFE;
    bool irq = false;
    uint32_t addr = 0;
    bool spr = false;  // the address is in scratchpad memory
    uint32_t vif0 = 0;
    uint32_t vif1 = 0;

    static DmaTag decode(const ps2_dmatag& t) {
        return {static_cast<uint32_t>(t.qwc),
                static_cast<uint32_t>(t.id),
                t.irq != 0,
                static_cast<uint32_t>(t.addr),
                t.spr != 0,
                t.vif0,
                t.vif1};
    }

    ps2_dmatag record() const {
        ps2_dmatag t{};
        t.qwc = qwc;
        t.id = id;
        t.irq = irq;
        t.addr = addr;
        t.spr = spr;
        t.vif0 = vif0;
        t.vif1 = vif1;
        return t;
    }

    // The tag's four 32-bit words, lowest first: QWC and ID in word 0, the address in word 1,
    // the VIF codes in words 2 and 3.
    std::array<uint32_t, 4> words() const {
        return std::bit_cast<std::array<uint32_t, 4>>(record());
    }
};

}  // namespace console::wire
