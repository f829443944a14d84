// Helpers for the GS tests: building GIF packets (A+D register lists, image transfers) and
// setting up a small drawing environment.
#pragma once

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

}  // namespace gstest
