// Helpers for the GS tests: building GIF packets (A+D register lists, image transfers) and
// setting up a small drawing environment.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gs/gs.h"

namespace gstest {

using console::gs::Gs;
using console::gs::Quadword;

inline uint64_t tagWord(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, bool pre = false,
                        uint32_t prim = 0) {
    return uint64_t{nloop} | uint64_t{eop} << 15 | uint64_t{pre} << 46 | uint64_t{prim} << 47 |
           uint64_t{flg} << 58 | uint64_t{nreg & 15} << 60;
}

// A list of register writes sent as one PACKED A+D packet.
class AdPacket {
  public:
    AdPacket& set(uint32_t reg, uint64_t value) {
        writes_.push_back({value, reg});
        return *this;
    }
    std::vector<Quadword> build() const {
        std::vector<Quadword> p;
        p.push_back({tagWord(static_cast<uint32_t>(writes_.size()), true, 0, 1), 0xE});
        p.insert(p.end(), writes_.begin(), writes_.end());
        return p;
    }
    void send(Gs& gs) const {
        auto p = build();
        gs.sendGif(p);
    }

  private:
    std::vector<Quadword> writes_;
};

inline uint64_t bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw,
                          uint32_t dpsm) {
    return uint64_t{sbp} | uint64_t{sbw} << 16 | uint64_t{spsm} << 24 | uint64_t{dbp} << 32 |
           uint64_t{dbw} << 48 | uint64_t{dpsm} << 56;
}
inline uint64_t trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy) {
    return uint64_t{sx} | uint64_t{sy} << 16 | uint64_t{dx} << 32 | uint64_t{dy} << 48;
}
inline uint64_t trxreg(uint32_t w, uint32_t h) {
    return uint64_t{w} | uint64_t{h} << 32;
}

// Host to local transfer of bytes into a rectangle at (x, y) of a buffer (bp in blocks).
inline void upload(Gs& gs, uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x, uint32_t y,
                   uint32_t w, uint32_t h, const std::vector<uint8_t>& bytes) {
    AdPacket()
        .set(PS2_GS_BITBLTBUF, bitbltbuf(0, 0, 0, bp, bw, psm))
        .set(PS2_GS_TRXPOS, trxpos(0, 0, x, y))
        .set(PS2_GS_TRXREG, trxreg(w, h))
        .set(PS2_GS_TRXDIR, 0)
        .send(gs);
    const uint32_t qwc = static_cast<uint32_t>((bytes.size() + 15) / 16);
    std::vector<Quadword> p(1 + qwc, Quadword{0, 0});
    p[0] = {tagWord(qwc, true, 2, 0), 0};
    std::memcpy(p.data() + 1, bytes.data(), bytes.size());
    gs.sendGif(p);
}

// Local to host transfer of a rectangle; returns its bytes.
inline std::vector<uint8_t> download(Gs& gs, uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x,
                                     uint32_t y, uint32_t w, uint32_t h, std::size_t bytes) {
    AdPacket()
        .set(PS2_GS_BITBLTBUF, bitbltbuf(bp, bw, psm, 0, 0, 0))
        .set(PS2_GS_TRXPOS, trxpos(x, y, 0, 0))
        .set(PS2_GS_TRXREG, trxreg(w, h))
        .set(PS2_GS_TRXDIR, 1)
        .send(gs);
    std::vector<uint8_t> out(bytes + 16);
    out.resize(gs.readTransfer(out));
    return out;
}

// A 64-pixel-wide drawing environment: frame buffer at page 0 (psm), depth buffer at page 16
// (zcode: 0 Z32, 1 Z24, 2 Z16), scissor 0..63 both ways, no offset, depth test "always".
inline void setupDraw(Gs& gs, uint32_t psm = PS2_GS_PSMCT32, uint32_t zcode = 1) {
    AdPacket()
        .set(PS2_GS_FRAME_1, uint64_t{1} << 16 | uint64_t{psm} << 24)
        .set(PS2_GS_ZBUF_1, 16 | uint64_t{zcode} << 24)
        .set(PS2_GS_SCISSOR_1, 63 << 16 | uint64_t{63} << 48)
        .set(PS2_GS_XYOFFSET_1, 0)
        .set(PS2_GS_TEST_1, 0x30000)
        .set(PS2_GS_PRMODECONT, 1)
        .send(gs);
}

// Word index of pixel (x, y) of the 32-bit frame buffer of setupDraw, and of its depth buffer.
inline std::size_t fb(int x, int y) {
    return static_cast<std::size_t>(y * 64 + x);
}
inline std::size_t zb(int x, int y) {
    return 16 * 2048 + fb(x, y);
}

// A vertex in pixels; colour as 0xAABBGGRR; u, v in texels (FST) or s, t, q.
struct Vtx {
    double x = 0, y = 0;
    uint32_t z = 0;
    uint32_t rgba = 0x80808080u;
    double u = 0, v = 0;
    float s = 0, t = 0, q = 1.0f;
};

inline uint64_t floatPair(float lo, float hi) {
    uint32_t a, b;
    std::memcpy(&a, &lo, 4);
    std::memcpy(&b, &hi, 4);
    return uint64_t{a} | uint64_t{b} << 32;
}

// Draws one primitive (or a strip/fan) through A+D writes of PRIM, RGBAQ, UV or ST, XYZ2.
inline void draw(Gs& gs, uint64_t prim, const std::vector<Vtx>& vertices) {
    AdPacket p;
    p.set(PS2_GS_PRIM, prim);
    for (const Vtx& v : vertices) {
        uint32_t qbits;
        std::memcpy(&qbits, &v.q, 4);
        p.set(PS2_GS_RGBAQ, v.rgba | uint64_t{qbits} << 32);
        p.set(PS2_GS_UV, static_cast<uint64_t>(std::lround(v.u * 16)) |
                             static_cast<uint64_t>(std::lround(v.v * 16)) << 16);
        p.set(PS2_GS_ST, floatPair(v.s, v.t));
        p.set(PS2_GS_XYZ2, static_cast<uint64_t>(std::lround(v.x * 16)) |
                               static_cast<uint64_t>(std::lround(v.y * 16)) << 16 |
                               uint64_t{v.z} << 32);
    }
    p.send(gs);
}

// PRIM values: type plus attribute bits.
constexpr uint64_t kIIP = 1 << 3, kTME = 1 << 4, kFGE = 1 << 5, kABE = 1 << 6, kFST = 1 << 8;
constexpr uint64_t kSprite = PS2_GS_PRIM_SPRITE, kTri = PS2_GS_PRIM_TRI;

}  // namespace gstest
