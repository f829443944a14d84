// VIF codes: the 32-bit command word and its commands, and the layouts of the codes whose
// immediate has fields (STCYCL, UNPACK). VU1's VIF decodes them here; the tools and the fuzz
// seeds encode them here.
#pragma once

#include <bit>
#include <cstdint>

namespace console::wire {

enum VifCommand : uint32_t {
    kVifNop = 0x00,
    kVifStcycl = 0x01,
    kVifOffset = 0x02,
    kVifBase = 0x03,
    kVifItop = 0x04,
    kVifStmod = 0x05,
    kVifMskpath3 = 0x06,
    kVifMark = 0x07,
    kVifFlushe = 0x10,
    kVifFlush = 0x11,
    kVifFlusha = 0x13,
    kVifMscal = 0x14,
    kVifMscalf = 0x15,
    kVifMscnt = 0x17,
    kVifStmask = 0x20,
    kVifStrow = 0x30,
    kVifStcol = 0x31,
    kVifMpg = 0x4a,
    kVifDirect = 0x50,
    kVifDirectHl = 0x51,
    kVifUnpack = 0x60,  // the two top command bits; the low five give the format and mask
};

// Every VIF code: a 16-bit immediate, an 8-bit count, a 7-bit command and the interrupt bit.
struct VifCode {
    uint32_t IMM : 16, NUM : 8, CMD : 7, I : 1;
};

// STCYCL's immediate: cycle length and write cycle length.
struct VifStcycl {
    uint32_t CL : 8, WL : 8, NUM : 8, CMD : 7, I : 1;
};

// UNPACK: destination address (quadwords), unsigned flag and TOPS-relative flag in the
// immediate; element size (VL: 32, 16, 8 bits or 5:5:5:1) and vector length (VN + 1
// elements), the mask flag M in the command.
struct VifUnpack {
    uint32_t ADDR : 10, pad : 4, USN : 1, FLG : 1, NUM : 8, VL : 2, VN : 2, M : 1, OP : 2, I : 1;
};
static_assert(sizeof(VifCode) == 4 && sizeof(VifStcycl) == 4 && sizeof(VifUnpack) == 4);

constexpr bool isUnpack(uint32_t command) {
    return (command & kVifUnpack) == kVifUnpack;
}

template <class Record>
Record vifRecord(uint32_t code) {
    return std::bit_cast<Record>(code);
}

template <class Record>
uint32_t vifWord(const Record& record) {
    return std::bit_cast<uint32_t>(record);
}

// A code of a command with an immediate and a count.
inline uint32_t vifCode(uint32_t command, uint32_t immediate, uint32_t num = 0) {
    VifCode c{};
    c.IMM = immediate;
    c.NUM = num;
    c.CMD = command;
    return vifWord(c);
}

inline uint32_t vifStcycl(uint32_t cl, uint32_t wl) {
    VifStcycl c{};
    c.CL = cl;
    c.WL = wl;
    c.CMD = kVifStcycl;
    return vifWord(c);
}

// UNPACK of num vectors (256 as 0) of format VN/VL to VU address addr.
inline uint32_t vifUnpack(uint32_t vn, uint32_t vl, uint32_t num, uint32_t addr) {
    VifUnpack c{};
    c.ADDR = addr;
    c.NUM = num;
    c.VL = vl;
    c.VN = vn;
    c.OP = kVifUnpack >> 5;
    return vifWord(c);
}

}  // namespace console::wire
