// The GIF tag and the quadwords of PACKED mode, read and written through the ps2_giftag record
// of ps2gsreg.h. The GS, the VU1 microprogram, the library, the tools, the fuzz seeds and the
// benchmarks all encode and decode GIF packets here: tags of each mode and A+D register writes
// are built by name.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "ps2gsreg.h"
#include "wire/gs_register.h"

namespace console::wire {

// A register list from its descriptors in order.
constexpr uint64_t gifRegisters(std::initializer_list<uint32_t> descriptors) {
    uint64_t regs = 0;
    int shift = 0;
    for (const uint32_t d : descriptors) {
        regs |= uint64_t{d & 0xF} << shift;
        shift += 4;
    }
    return regs;
}

// A GIF tag's fields. The register descriptors are a list of 4-bit entries, the first in the
// low bits of the tag's upper 64 bits.
struct GifTag {
    uint32_t nloop = 0;
    bool eop = false;
    bool pre = false;
    uint32_t prim = 0;  // PRIM register value written first when pre is set
    uint32_t flg = PS2_GIFTAG_FLG_PACKED;
    uint32_t nreg = 0;  // as stored: 0 means 16
    uint64_t regs = 0;

    static GifTag decode(const ps2_giftag& t) {
        const auto words = std::bit_cast<std::array<uint64_t, 2>>(t);
        return {static_cast<uint32_t>(t.NLOOP),
                t.EOP != 0,
                t.PRE != 0,
                static_cast<uint32_t>(t.PRIM),
                static_cast<uint32_t>(t.FLG),
                static_cast<uint32_t>(t.NREG),
                words[1]};
    }
    static GifTag decode(uint64_t lo, uint64_t hi) {
        return decode(std::bit_cast<ps2_giftag>(std::array<uint64_t, 2>{lo, hi}));
    }

    // PACKED: nloop loops over the descriptors in order (16 of them are stored as NREG 0).
    static GifTag packed(uint32_t nloop, std::initializer_list<uint32_t> descriptors,
                         bool eop = true) {
        return {.nloop = nloop,
                .eop = eop,
                .flg = PS2_GIFTAG_FLG_PACKED,
                .nreg = static_cast<uint32_t>(descriptors.size()) & 0xF,
                .regs = gifRegisters(descriptors)};
    }
    // PACKED with one A+D descriptor: writes register writes, one a quadword.
    static GifTag adWrites(uint32_t writes, bool eop = true) {
        return packed(writes, {PS2_GIFTAG_REGS_AD}, eop);
    }
    // REGLIST: nloop loops over the descriptors, 64 bits a register.
    static GifTag reglist(uint32_t nloop, std::initializer_list<uint32_t> descriptors,
                          bool eop = true) {
        GifTag tag = packed(nloop, descriptors, eop);
        tag.flg = PS2_GIFTAG_FLG_REGLIST;
        return tag;
    }
    // IMAGE: quadwords of pixel data for the transfer the registers set up.
    static GifTag image(uint32_t quadwords, bool eop = true) {
        return {.nloop = quadwords, .eop = eop, .flg = PS2_GIFTAG_FLG_IMAGE};
    }
    // The same tag writing PRIM first.
    GifTag withPrim(uint32_t value) const {
        GifTag tag = *this;
        tag.pre = true;
        tag.prim = value;
        return tag;
    }

    // As the public record.
    ps2_giftag record() const {
        ps2_giftag t{};
        t.NLOOP = nloop;
        t.EOP = eop;
        t.PRE = pre;
        t.PRIM = prim;
        t.FLG = flg;
        t.NREG = nreg;
        auto words = std::bit_cast<std::array<uint64_t, 2>>(t);
        words[1] = regs;
        return std::bit_cast<ps2_giftag>(words);
    }
    // The tag's two 64-bit halves, low first, or any 16-byte record of them (a quadword).
    template <class Quadword = std::array<uint64_t, 2>>
    Quadword encode() const {
        return std::bit_cast<Quadword>(record());
    }

    // Registers per loop: NREG, with 0 meaning 16.
    uint32_t registers() const { return nreg == 0 ? 16 : nreg; }

    // Descriptor i of the register list.
    uint32_t descriptor(uint32_t i) const { return static_cast<uint32_t>(regs >> (4 * i)) & 0xF; }

    // Quadwords of data that follow the tag: NLOOP x registers for PACKED, half that rounded
    // up for REGLIST (64 bits per register), NLOOP for IMAGE (FLG 2 and 3).
    uint64_t dataQuadwords() const {
        const uint64_t words = uint64_t{nloop} * registers();
        return flg == PS2_GIFTAG_FLG_PACKED    ? words
               : flg == PS2_GIFTAG_FLG_REGLIST ? (words + 1) / 2
                                               : nloop;
    }
};

// The quadwords of PACKED mode, by descriptor. Each is 128 bits: two 64-bit halves.
struct PackedRgbaq {
    uint64_t R : 8, pad0 : 24, G : 8, pad1 : 24;
    uint64_t B : 8, pad2 : 24, A : 8, pad3 : 24;
};
struct PackedSt {
    uint64_t S : 32, T : 32;  // float bits
    uint64_t Q : 32, pad : 32;
};
struct PackedUv {
    uint64_t U : 14, pad0 : 18, V : 14, pad1 : 18;
    uint64_t pad2;
};
struct PackedXyzf {
    uint64_t X : 16, pad0 : 16, Y : 16, pad1 : 16;
    uint64_t pad2 : 4, Z : 24, pad3 : 8, F : 8, pad4 : 3, ADC : 1, pad5 : 16;
};
struct PackedXyz {
    uint64_t X : 16, pad0 : 16, Y : 16, pad1 : 16;
    uint64_t Z : 32, pad2 : 15, ADC : 1, pad3 : 16;
};
struct PackedFog {
    uint64_t pad0;
    uint64_t pad1 : 36, F : 8, pad2 : 20;
};
struct PackedAd {
    uint64_t DATA;
    uint64_t ADDR : 8, pad : 56;
};
static_assert(sizeof(PackedRgbaq) == 16 && sizeof(PackedSt) == 16 && sizeof(PackedUv) == 16);
static_assert(sizeof(PackedXyzf) == 16 && sizeof(PackedXyz) == 16 && sizeof(PackedFog) == 16);
static_assert(sizeof(PackedAd) == 16);

// A quadword of PACKED data as its record, and back.
template <class Record>
Record packed(uint64_t lo, uint64_t hi) {
    return std::bit_cast<Record>(std::array<uint64_t, 2>{lo, hi});
}
template <class Record>
std::array<uint64_t, 2> packedWords(const Record& r) {
    return std::bit_cast<std::array<uint64_t, 2>>(r);
}

// One A+D register write: a register address of ps2gsreg.h and the value it gets.
struct AdWrite {
    uint32_t address;
    uint64_t value;

    AdWrite(uint32_t address, uint64_t value) : address(address), value(value) {}
    // The value as a register record of ps2gsreg.h, fields by name.
    template <class Record>
    requires std::is_class_v<Record> AdWrite(uint32_t address, const Record& record)
        : address(address), value(gsValue(record)) {}

    // Its quadword: the value low, the address high.
    template <class Quadword = std::array<uint64_t, 2>>
    Quadword encode() const {
        PackedAd ad{};
        ad.DATA = value;
        ad.ADDR = address;
        return std::bit_cast<Quadword>(ad);
    }
};

// A PACKED A+D packet: its tag, then one quadword per write.
template <class Quadword = std::array<uint64_t, 2>>
std::vector<Quadword> adPacket(std::initializer_list<AdWrite> writes, bool eop = true) {
    std::vector<Quadword> packet{
        GifTag::adWrites(static_cast<uint32_t>(writes.size()), eop).encode<Quadword>()};
    for (const AdWrite& w : writes)
        packet.push_back(w.encode<Quadword>());
    return packet;
}

}  // namespace console::wire
