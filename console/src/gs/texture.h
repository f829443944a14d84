// Texel reads for the rasterizer: every texture storage mode turned into 0xAABBGGRR colour,
// with the colour table and TEXA alpha applied, and the bilinear blend of four texels.
#pragma once

#include <cstdint>

#include "gs/raster.h"

namespace console::gs {

// A 16-bit colour (R 0-4, G 5-9, B 10-14, A 15) as 32-bit; alpha from TEXA.
inline uint32_t expand16(uint32_t c, const TextureState& t) {
    const uint32_t rgb = (c & 0x1Fu) << 3 | (c & 0x3E0u) << 6 | (c & 0x7C00u) << 9;
    uint32_t alpha = (c & 0x8000u) ? t.ta1 : ((t.aem && (c & 0x7FFFu) == 0) ? 0u : t.ta0);
    return rgb | alpha << 24;
}

inline uint32_t clutColour(const TextureState& t, uint32_t index) {
    const uint32_t entry = t.clut[index];
    return t.clutPsm == PS2_GS_PSMCT32 ? entry : expand16(entry & 0xFFFFu, t);
}

// The colour of texel (u, v), both already inside the texture.
inline uint32_t texel(const TextureState& t, const uint32_t* mem, uint32_t u, uint32_t v) {
    const uint32_t p = v * t.geometry.stride + u;
    const uint32_t base = t.geometry.baseWord;
    switch (t.psm) {
        case PS2_GS_PSMCT32:
        case PS2_GS_PSMZ32:
            return mem[(base + p) & kWordMask];
        case PS2_GS_PSMCT24:
        case PS2_GS_PSMZ24: {
            const uint32_t c = mem[(base + p) & kWordMask] & 0xFFFFFFu;
            return c | uint32_t{(t.aem && c == 0) ? uint8_t{0} : t.ta0} << 24;
        }
        case PS2_GS_PSMCT16:
        case PS2_GS_PSMCT16S:
        case PS2_GS_PSMZ16:
        case PS2_GS_PSMZ16S: {
            const uint32_t h = (base * 2 + p) & kHalfMask;
            return expand16((mem[h >> 1] >> ((h & 1) * 16)) & 0xFFFFu, t);
        }
        case PS2_GS_PSMT8: {
            const uint32_t b = (base * 4 + p) & kByteMask;
            return clutColour(t, (mem[b >> 2] >> ((b & 3) * 8)) & 0xFFu);
        }
        case PS2_GS_PSMT4: {
            const uint32_t n = (base * 8 + p) & kNibbleMask;
            return clutColour(t, (mem[n >> 3] >> ((n & 7) * 4)) & 0xFu);
        }
        default:
            return 0;
    }
}

// Spreads 0xAABBGGRR over four 16-bit lanes, so that two colours can be weighted and added
// with one multiply each: 255 * 256 still fits a lane.
inline uint64_t spread(uint32_t c) {
    uint64_t x = c;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    return (x | x << 8) & 0x00FF00FF00FF00FFull;
}
inline uint32_t gather(uint64_t x) {
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(x | x >> 16);
}
// a + (b - a) * f / 256 per lane, f in 0..255.
inline uint64_t lerpLanes(uint64_t a, uint64_t b, uint32_t f) {
    return ((a * (256 - f) + b * f) >> 8) & 0x00FF00FF00FF00FFull;
}

// Samples at texel coordinates u, v in 16.16 fixed point (texel centres at .5), reading texels
// through fetch(u, v) with both already wrapped: the general loop reads any storage mode, the
// fast loops a plain 32-bit texture.
template <bool kBilinear, typename Fetch>
inline uint32_t sampleWith(const TextureState& t, int32_t u, int32_t v, Fetch&& fetch) {
    if constexpr (!kBilinear) {
        return fetch(static_cast<uint32_t>(t.wrapU.apply(u >> 16)),
                     static_cast<uint32_t>(t.wrapV.apply(v >> 16)));
    } else {
        // Half a texel back puts the four taps' centres around the sample point.
        u -= 0x8000;
        v -= 0x8000;
        const uint32_t fu = (static_cast<uint32_t>(u) >> 8) & 0xFF;
        const uint32_t fv = (static_cast<uint32_t>(v) >> 8) & 0xFF;
        const int32_t iu = u >> 16, iv = v >> 16;
        const uint32_t u0 = static_cast<uint32_t>(t.wrapU.apply(iu));
        const uint32_t u1 = static_cast<uint32_t>(t.wrapU.apply(iu + 1));
        const uint32_t v0 = static_cast<uint32_t>(t.wrapV.apply(iv));
        const uint32_t v1 = static_cast<uint32_t>(t.wrapV.apply(iv + 1));
        const uint64_t top = lerpLanes(spread(fetch(u0, v0)), spread(fetch(u1, v0)), fu);
        const uint64_t bottom = lerpLanes(spread(fetch(u0, v1)), spread(fetch(u1, v1)), fu);
        return gather(lerpLanes(top, bottom, fv));
    }
}

template <bool kBilinear>
inline uint32_t sample(const TextureState& t, const uint32_t* mem, int32_t u, int32_t v) {
    return sampleWith<kBilinear>(t, u, v,
                                 [&](uint32_t tu, uint32_t tv) { return texel(t, mem, tu, tv); });
}

}  // namespace console::gs
