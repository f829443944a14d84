// The per-pixel pipeline, specialised by texture filter, texture coordinate kind and shading.
#include "gs/span.h"

#include <algorithm>

#include "gs/texture.h"

namespace console::gs {

namespace {

constexpr uint32_t zLimit(uint32_t zpsm) {
    return zpsm == PS2_GS_PSMZ32 ? 0xFFFFFFFFu : zpsm == PS2_GS_PSMZ24 ? 0xFFFFFFu : 0xFFFFu;
}

// The 32-bit FBMSK in the bit layout of a 16-bit pixel.
constexpr uint32_t mask16(uint32_t m) {
    return ((m >> 3) & 0x1Fu) | ((m >> 11) & 0x1Fu) << 5 | ((m >> 19) & 0x1Fu) << 10 |
           ((m >> 31) & 1u) << 15;
}

// Float to 16.16 fixed point without undefined behaviour for huge values or NaN.
inline int32_t fixedFrom(float f) {
    constexpr float kLimit = 1.0e9f;
    if (!(f >= -kLimit)) {
        return static_cast<int32_t>(-kLimit);
    }
    if (!(f <= kLimit)) {
        return static_cast<int32_t>(kLimit);
    }
    return static_cast<int32_t>(f);
}

inline bool alphaPasses(int atst, uint32_t a, uint32_t ref) {
    switch (atst) {
        case 0:
            return false;
        case 1:
            return true;
        case 2:
            return a < ref;
        case 3:
            return a <= ref;
        case 4:
            return a == ref;
        case 5:
            return a >= ref;
        case 6:
            return a > ref;
        default:
            return a != ref;
    }
}

inline int blendInput(int sel, int src, int dst) {
    return sel == 0 ? src : (sel == 1 ? dst : 0);
}

inline void advance(SpanAttrs& a, const SpanAttrs& d) {
    a.r += d.r;
    a.g += d.g;
    a.b += d.b;
    a.a += d.a;
    a.z += d.z;
    a.u += d.u;
    a.v += d.v;
    a.s += d.s;
    a.t += d.t;
    a.q += d.q;
    a.fog += d.fog;
}

inline int channel(int32_t fixed) {
    return std::clamp(fixed >> 16, 0, 255);
}

// kTex: 0 untextured, 1 nearest, 2 bilinear. kPersp: STQ coordinates.
template <int kTex, bool kPersp, bool kGouraud>
void span(const SpanContext& c, int y, int x0, int x1, SpanAttrs a, const SpanAttrs& d) {
    const DrawState& st = *c.st;
    uint32_t* const mem = c.mem;
    const uint32_t uy = static_cast<uint32_t>(y);
    const uint32_t zRow = static_cast<uint32_t>(pixelIndex(st.zbuf, storageBits(st.zpsm), 0, uy));
    const uint32_t fRow = static_cast<uint32_t>(pixelIndex(st.frame, c.frame16 ? 16 : 32, 0, uy));
    const bool z16 = storageBits(st.zpsm) == 16;
    const bool z24 = st.zpsm == PS2_GS_PSMZ24;
    const bool frame24 = st.framePsm == PS2_GS_PSMCT24;

    for (int x = x0; x < x1; ++x, advance(a, d)) {
        const uint32_t ux = static_cast<uint32_t>(x);

        // Depth test first: it is the cheapest way to throw a pixel away.
        uint32_t z = 0;
        uint32_t zIndex = 0;
        if (st.zte) {
            const int64_t zi = a.z >> 16;
            z = zi < 0 ? 0u : (zi > int64_t{c.zmax} ? c.zmax : static_cast<uint32_t>(zi));
            uint32_t old;
            if (z16) {
                zIndex = (zRow + ux) & kHalfMask;
                old = (mem[zIndex >> 1] >> ((zIndex & 1) * 16)) & 0xFFFFu;
            } else {
                zIndex = (zRow + ux) & kWordMask;
                old = z24 ? (mem[zIndex] & 0xFFFFFFu) : mem[zIndex];
            }
            if (st.ztst == 0 || (st.ztst == 2 && z < old) || (st.ztst == 3 && z <= old)) {
                continue;
            }
        }

        int r, g, b, al;
        if constexpr (kGouraud) {
            r = channel(a.r);
            g = channel(a.g);
            b = channel(a.b);
            al = channel(a.a);
        } else {
            r = c.flatR;
            g = c.flatG;
            b = c.flatB;
            al = c.flatA;
        }

        if constexpr (kTex != 0) {
            int32_t tu, tv;
            if constexpr (kPersp) {
                const float rq = 1.0f / a.q;
                tu = fixedFrom(a.s * rq * c.scaleU);
                tv = fixedFrom(a.t * rq * c.scaleV);
            } else {
                tu = a.u;
                tv = a.v;
            }
            const uint32_t tc = sample<kTex == 2>(st.tex, mem, tu, tv);
            const int tr = static_cast<int>(tc & 0xFF), tg = static_cast<int>((tc >> 8) & 0xFF);
            const int tb = static_cast<int>((tc >> 16) & 0xFF), ta = static_cast<int>(tc >> 24);
            switch (st.tex.tfx) {
                case 0:  // modulate
                    r = std::min(255, (tr * r) >> 7);
                    g = std::min(255, (tg * g) >> 7);
                    b = std::min(255, (tb * b) >> 7);
                    if (st.tex.tcc) {
                        al = std::min(255, (ta * al) >> 7);
                    }
                    break;
                case 1:  // decal
                    r = tr;
                    g = tg;
                    b = tb;
                    if (st.tex.tcc) {
                        al = ta;
                    }
                    break;
                default:  // highlight, highlight2
                    r = std::min(255, ((tr * r) >> 7) + al);
                    g = std::min(255, ((tg * g) >> 7) + al);
                    b = std::min(255, ((tb * b) >> 7) + al);
                    if (st.tex.tcc) {
                        al = st.tex.tfx == 2 ? std::min(255, ta + al) : ta;
                    }
                    break;
            }
        }

        if (st.fogging) {
            const int f = channel(a.fog);
            r = (f * r + (255 - f) * st.fogR) >> 8;
            g = (f * g + (255 - f) * st.fogG) >> 8;
            b = (f * b + (255 - f) * st.fogB) >> 8;
        }

        bool writeFrame = true;
        bool writeZ = c.zWrite;
        uint32_t keep = c.keepMask;
        if (st.ate && !alphaPasses(st.atst, static_cast<uint32_t>(al), st.aref)) {
            switch (st.afail) {
                case 0:  // keep nothing
                    continue;
                case 1:  // frame only
                    writeZ = false;
                    break;
                case 2:  // depth only
                    writeFrame = false;
                    break;
                default:  // RGB only
                    writeZ = false;
                    keep |= c.rgbOnlyKeep;
                    break;
            }
        }

        if (writeFrame) {
            uint32_t* word;
            uint32_t shift = 0;
            uint32_t old;
            int dr, dg, db, da;
            if (c.frame16) {
                const uint32_t h = (fRow + ux) & kHalfMask;
                word = &mem[h >> 1];
                shift = (h & 1) * 16;
                old = (*word >> shift) & 0xFFFFu;
                dr = static_cast<int>((old & 0x1F) << 3);
                dg = static_cast<int>(((old >> 5) & 0x1F) << 3);
                db = static_cast<int>(((old >> 10) & 0x1F) << 3);
                da = (old & 0x8000u) ? 0x80 : 0;
            } else {
                word = &mem[(fRow + ux) & kWordMask];
                old = *word;
                dr = static_cast<int>(old & 0xFF);
                dg = static_cast<int>((old >> 8) & 0xFF);
                db = static_cast<int>((old >> 16) & 0xFF);
                da = frame24 ? 0x80 : static_cast<int>(old >> 24);
            }
            // Destination alpha test: the stored alpha bit must equal DATM.
            if (st.date && !frame24) {
                const bool bit = c.frame16 ? (old & 0x8000u) != 0 : (old & 0x80000000u) != 0;
                if (bit != st.datm) {
                    continue;
                }
            }
            if (st.blending && !(st.pabe && al < 0x80)) {
                const int cs = st.blendC == 0 ? al : (st.blendC == 1 ? da : st.blendFix);
                r = ((blendInput(st.blendA, r, dr) - blendInput(st.blendB, r, dr)) * cs >> 7) +
                    blendInput(st.blendD, r, dr);
                g = ((blendInput(st.blendA, g, dg) - blendInput(st.blendB, g, dg)) * cs >> 7) +
                    blendInput(st.blendD, g, dg);
                b = ((blendInput(st.blendA, b, db) - blendInput(st.blendB, b, db)) * cs >> 7) +
                    blendInput(st.blendD, b, db);
                if (st.colclamp) {
                    r = std::clamp(r, 0, 255);
                    g = std::clamp(g, 0, 255);
                    b = std::clamp(b, 0, 255);
                } else {
                    r &= 0xFF;
                    g &= 0xFF;
                    b &= 0xFF;
                }
            }
            uint32_t outA = static_cast<uint32_t>(al) | (st.fba ? 0x80u : 0u);
            uint32_t value;
            if (c.frame16) {
                value = static_cast<uint32_t>(r >> 3) | static_cast<uint32_t>(g >> 3) << 5 |
                        static_cast<uint32_t>(b >> 3) << 10 | (outA >> 7) << 15;
                value = (value & ~keep) | (old & keep);
                *word = (*word & ~(0xFFFFu << shift)) | value << shift;
            } else {
                value = static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
                        static_cast<uint32_t>(b) << 16 | outA << 24;
                *word = (value & ~keep) | (old & keep);
            }
        }

        if (writeZ) {
            if (z16) {
                uint32_t& w = mem[zIndex >> 1];
                const uint32_t shift = (zIndex & 1) * 16;
                w = (w & ~(0xFFFFu << shift)) | z << shift;
            } else if (z24) {
                mem[zIndex] = (mem[zIndex] & 0xFF000000u) | z;
            } else {
                mem[zIndex] = z;
            }
        }
    }
}

template <int kTex, bool kPersp>
SpanFunction byShading(bool gouraud) {
    return gouraud ? span<kTex, kPersp, true> : span<kTex, kPersp, false>;
}

}  // namespace

SpanContext makeSpanContext(const DrawState& st, uint32_t* mem, const Vertex& v) {
    SpanContext c;
    c.st = &st;
    c.mem = mem;
    c.flatR = v.r;
    c.flatG = v.g;
    c.flatB = v.b;
    c.flatA = v.a;
    c.zmax = zLimit(st.zpsm);
    c.zWrite = st.zte && !st.zmsk;
    c.frame16 = storageBits(st.framePsm) == 16;
    if (c.frame16) {
        c.keepMask = mask16(st.fbmsk);
        c.rgbOnlyKeep = 0x8000u;
    } else {
        c.keepMask = st.framePsm == PS2_GS_PSMCT24 ? (st.fbmsk | 0xFF000000u) : st.fbmsk;
        c.rgbOnlyKeep = 0xFF000000u;
    }
    c.scaleU = static_cast<float>(st.tex.width) * 65536.0f;
    c.scaleV = static_cast<float>(st.tex.height) * 65536.0f;
    return c;
}

SpanFunction selectSpan(const DrawState& st) {
    if (!st.textured) {
        return byShading<0, false>(st.gouraud);
    }
    if (st.tex.bilinear) {
        return st.fst ? byShading<2, false>(st.gouraud) : byShading<2, true>(st.gouraud);
    }
    return st.fst ? byShading<1, false>(st.gouraud) : byShading<1, true>(st.gouraud);
}

bool fillRect(const SpanContext& c, int x0, int y0, int x1, int y1, uint32_t z) {
    const DrawState& st = *c.st;
    const bool plainFrame = st.framePsm == PS2_GS_PSMCT32 && st.fbmsk == 0;
    const bool plainDepth =
        !st.zte ||
        (st.ztst == 1 && (st.zmsk || st.zpsm == PS2_GS_PSMZ32 || st.zpsm == PS2_GS_PSMZ24));
    if (st.textured || st.blending || st.fogging || st.ate || st.date || !plainFrame ||
        !plainDepth) {
        return false;
    }
    const uint32_t colour = uint32_t{c.flatR} | uint32_t{c.flatG} << 8 | uint32_t{c.flatB} << 16 |
                            (uint32_t{c.flatA} | (st.fba ? 0x80u : 0u)) << 24;
    const uint32_t depth = std::min(z, c.zmax);
    for (int y = y0; y < y1; ++y) {
        const uint32_t uy = static_cast<uint32_t>(y);
        const uint32_t fRow = static_cast<uint32_t>(pixelIndex(st.frame, 32, 0, uy));
        const uint32_t zRow = static_cast<uint32_t>(pixelIndex(st.zbuf, 32, 0, uy));
        for (int x = x0; x < x1; ++x) {
            c.mem[(fRow + static_cast<uint32_t>(x)) & kWordMask] = colour;
        }
        if (c.zWrite) {
            const bool z24 = st.zpsm == PS2_GS_PSMZ24;
            for (int x = x0; x < x1; ++x) {
                uint32_t& w = c.mem[(zRow + static_cast<uint32_t>(x)) & kWordMask];
                w = z24 ? ((w & 0xFF000000u) | depth) : depth;
            }
        }
    }
    return true;
}

}  // namespace console::gs
