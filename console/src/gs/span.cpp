// The per-pixel pipeline, specialised by texture filter, texture coordinate kind and shading.
#include "gs/span.h"

#include <algorithm>

#include "gs/span_common.h"
#include "gs/span_sse2.h"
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

inline int channel(uint32_t fixed) {
    return std::clamp(static_cast<int32_t>(fixed) >> 16, 0, 255);
}

// 0 Z32, 1 Z24 (low 24 bits of a word), 2 Z16 (half words).
inline int depthKind(uint32_t zpsm) {
    return zpsm == PS2_GS_PSMZ32 ? 0 : (zpsm == PS2_GS_PSMZ24 ? 1 : 2);
}

// kTex: 0 untextured, 1 nearest, 2 bilinear. kPersp: STQ coordinates. kCt32: the texture is
// stored as 32-bit words, read without going through the format switch.
// Everything the loop reads of the state is copied to locals first, once per primitive:
// stores into local memory could otherwise alias it, and the compiler would reload it for
// every pixel.
//
// kSimple: the common state of the game's scene, a 32-bit frame buffer without FBMSK and a
// 24-bit depth buffer (or none), no fog, alpha test, destination alpha test or blending. The
// flags below then become compile-time constants and their code disappears.
template <int kTex, bool kPersp, bool kGouraud, bool kCt32, bool kSimple>
void drawRows(const SpanContext& c, RowPlan& plan) {
    const DrawState& st = *c.st;
    uint32_t* const mem = c.mem;

    const bool zte = st.zte;
    const int ztst = st.ztst;
    const int zKind = kSimple ? 1 : depthKind(st.zpsm);
    const uint32_t zmax = kSimple ? 0xFFFFFFu : c.zmax;
    const bool zWriteEnabled = c.zWrite;
    const BufferGeometry zbuf = st.zbuf;

    const bool frame16 = !kSimple && c.frame16;
    const bool frame24 = !kSimple && st.framePsm == PS2_GS_PSMCT24;
    const BufferGeometry frame = st.frame;
    const uint32_t keepMask = kSimple ? 0u : c.keepMask;
    const uint32_t rgbOnlyKeep = c.rgbOnlyKeep;
    const bool fba = st.fba;

    const TextureState tex = st.tex;
    const uint32_t texBase = tex.geometry.baseWord;
    const uint32_t texStride = tex.geometry.stride;
    const float scaleU = c.scaleU, scaleV = c.scaleV;

    const bool fogging = !kSimple && st.fogging;
    const int fogR = st.fogR, fogG = st.fogG, fogB = st.fogB;
    const bool ate = !kSimple && st.ate;
    const int atst = st.atst;
    const uint32_t aref = st.aref;
    const int afail = st.afail;
    const bool date = !kSimple && st.date && !frame24;
    const bool datm = st.datm;
    const bool blending = !kSimple && st.blending;
    const bool pabe = st.pabe;
    const int blendA = st.blendA, blendB = st.blendB, blendC = st.blendC, blendD = st.blendD;
    const int blendFix = st.blendFix;
    const bool colclamp = st.colclamp;
    const int flatR = c.flatR, flatG = c.flatG, flatB = c.flatB, flatA = c.flatA;

    constexpr bool kUv = kTex != 0 && !kPersp;
    constexpr bool kStq = kTex != 0 && kPersp;
    const SpanAttrs d = pixelSteps(plan);

    auto fetch = [&](uint32_t u, uint32_t v) -> uint32_t {
        if constexpr (kCt32) {
            return mem[(texBase + v * texStride + u) & kWordMask];
        } else {
            return texel(tex, mem, u, v);
        }
    };

    walkRows<kGouraud, kUv, kStq>(
        plan, zte, fogging, [&](int64_t row, int64_t left, int64_t right, SpanAttrs a) {
            const uint32_t uy = static_cast<uint32_t>(row);
            const uint32_t zRow =
                static_cast<uint32_t>(pixelIndex(zbuf, zKind == 2 ? 16 : 32, 0, uy));
            const uint32_t fRow =
                static_cast<uint32_t>(pixelIndex(frame, frame16 ? 16 : 32, 0, uy));

            for (int64_t x = left; x < right;
                 ++x, advance(a, d, kGouraud, zte, kUv, kStq, fogging)) {
                const uint32_t ux = static_cast<uint32_t>(x);

                // Depth test first: it is the cheapest way to throw a pixel away.
                uint32_t z = 0;
                uint32_t zIndex = 0;
                if (zte) {
                    const int64_t zi = static_cast<int64_t>(a.z) >> 16;
                    z = zi < 0 ? 0u : (zi > int64_t{zmax} ? zmax : static_cast<uint32_t>(zi));
                    uint32_t old;
                    if (zKind == 2) {
                        zIndex = (zRow + ux) & kHalfMask;
                        old = (mem[zIndex >> 1] >> ((zIndex & 1) * 16)) & 0xFFFFu;
                    } else {
                        zIndex = (zRow + ux) & kWordMask;
                        old = zKind == 1 ? (mem[zIndex] & 0xFFFFFFu) : mem[zIndex];
                    }
                    if (ztst == 0 || (ztst == 2 && z < old) || (ztst == 3 && z <= old)) {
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
                    r = flatR;
                    g = flatG;
                    b = flatB;
                    al = flatA;
                }

                if constexpr (kTex != 0) {
                    int32_t tu, tv;
                    if constexpr (kPersp) {
                        const float rq = 1.0f / a.q;
                        tu = fixedFrom(a.s * rq * scaleU);
                        tv = fixedFrom(a.t * rq * scaleV);
                    } else {
                        tu = static_cast<int32_t>(a.u);
                        tv = static_cast<int32_t>(a.v);
                    }
                    const uint32_t tc = sampleWith<kTex != 1>(tex, tu, tv, fetch);
                    const int tr = static_cast<int>(tc & 0xFF),
                              tg = static_cast<int>((tc >> 8) & 0xFF);
                    const int tb = static_cast<int>((tc >> 16) & 0xFF),
                              ta = static_cast<int>(tc >> 24);
                    switch (tex.tfx) {
                        case 0:  // modulate
                            r = std::min(255, (tr * r) >> 7);
                            g = std::min(255, (tg * g) >> 7);
                            b = std::min(255, (tb * b) >> 7);
                            if (tex.tcc) {
                                al = std::min(255, (ta * al) >> 7);
                            }
                            break;
                        case 1:  // decal
                            r = tr;
                            g = tg;
                            b = tb;
                            if (tex.tcc) {
                                al = ta;
                            }
                            break;
                        default:  // highlight, highlight2
                            r = std::min(255, ((tr * r) >> 7) + al);
                            g = std::min(255, ((tg * g) >> 7) + al);
                            b = std::min(255, ((tb * b) >> 7) + al);
                            if (tex.tcc) {
                                al = tex.tfx == 2 ? std::min(255, ta + al) : ta;
                            }
                            break;
                    }
                }

                if (fogging) {
                    const int f = channel(a.fog);
                    r = (f * r + (255 - f) * fogR) >> 8;
                    g = (f * g + (255 - f) * fogG) >> 8;
                    b = (f * b + (255 - f) * fogB) >> 8;
                }

                bool writeFrame = true;
                bool writeZ = zWriteEnabled;
                uint32_t keep = keepMask;
                if (ate && !alphaPasses(atst, static_cast<uint32_t>(al), aref)) {
                    switch (afail) {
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
                            keep |= rgbOnlyKeep;
                            break;
                    }
                }

                if (writeFrame) {
                    uint32_t* word;
                    uint32_t shift = 0;
                    uint32_t old;
                    if (frame16) {
                        const uint32_t h = (fRow + ux) & kHalfMask;
                        word = &mem[h >> 1];
                        shift = (h & 1) * 16;
                        old = (*word >> shift) & 0xFFFFu;
                    } else {
                        word = &mem[(fRow + ux) & kWordMask];
                        old = *word;
                    }
                    // Destination alpha test: the stored alpha bit must equal DATM.
                    if (date) {
                        const bool bit = frame16 ? (old & 0x8000u) != 0 : (old & 0x80000000u) != 0;
                        if (bit != datm) {
                            continue;
                        }
                    }
                    if (blending && !(pabe && al < 0x80)) {
                        int dr, dg, db, da;
                        if (frame16) {
                            dr = static_cast<int>((old & 0x1F) << 3);
                            dg = static_cast<int>(((old >> 5) & 0x1F) << 3);
                            db = static_cast<int>(((old >> 10) & 0x1F) << 3);
                            da = (old & 0x8000u) ? 0x80 : 0;
                        } else {
                            dr = static_cast<int>(old & 0xFF);
                            dg = static_cast<int>((old >> 8) & 0xFF);
                            db = static_cast<int>((old >> 16) & 0xFF);
                            da = frame24 ? 0x80 : static_cast<int>(old >> 24);
                        }
                        const int cs = blendC == 0 ? al : (blendC == 1 ? da : blendFix);
                        r = ((blendInput(blendA, r, dr) - blendInput(blendB, r, dr)) * cs >> 7) +
                            blendInput(blendD, r, dr);
                        g = ((blendInput(blendA, g, dg) - blendInput(blendB, g, dg)) * cs >> 7) +
                            blendInput(blendD, g, dg);
                        b = ((blendInput(blendA, b, db) - blendInput(blendB, b, db)) * cs >> 7) +
                            blendInput(blendD, b, db);
                        if (colclamp) {
                            r = std::clamp(r, 0, 255);
                            g = std::clamp(g, 0, 255);
                            b = std::clamp(b, 0, 255);
                        } else {
                            r &= 0xFF;
                            g &= 0xFF;
                            b &= 0xFF;
                        }
                    }
                    const uint32_t outA = static_cast<uint32_t>(al) | (fba ? 0x80u : 0u);
                    if (frame16) {
                        uint32_t value = static_cast<uint32_t>(r >> 3) |
                                         static_cast<uint32_t>(g >> 3) << 5 |
                                         static_cast<uint32_t>(b >> 3) << 10 | (outA >> 7) << 15;
                        value = (value & ~keep) | (old & keep);
                        *word = (*word & ~(0xFFFFu << shift)) | value << shift;
                    } else {
                        const uint32_t value = static_cast<uint32_t>(r) |
                                               static_cast<uint32_t>(g) << 8 |
                                               static_cast<uint32_t>(b) << 16 | outA << 24;
                        *word = (value & ~keep) | (old & keep);
                    }
                }

                if (writeZ) {
                    if (zKind == 2) {
                        uint32_t& w = mem[zIndex >> 1];
                        const uint32_t shift = (zIndex & 1) * 16;
                        w = (w & ~(0xFFFFu << shift)) | z << shift;
                    } else if (zKind == 1) {
                        mem[zIndex] = (mem[zIndex] & 0xFF000000u) | z;
                    } else {
                        mem[zIndex] = z;
                    }
                }
            }
        });
}

}  // namespace

bool isSimpleState(const DrawState& st) {
    return st.framePsm == PS2_GS_PSMCT32 && st.fbmsk == 0 && !st.date && !st.fogging &&
           !st.blending && !st.ate && (!st.zte || st.zpsm == PS2_GS_PSMZ24);
}

namespace {

template <int kTex, bool kPersp, bool kCt32, bool kSimple>
RowsFunction byShading(bool gouraud) {
    return gouraud ? drawRows<kTex, kPersp, true, kCt32, kSimple>
                   : drawRows<kTex, kPersp, false, kCt32, kSimple>;
}

template <int kTex, bool kPersp, bool kCt32>
RowsFunction bySimplicity(const DrawState& st) {
    if (!isSimpleState(st)) {
        return byShading<kTex, kPersp, kCt32, false>(st.gouraud);
    }
    if (const RowsFunction vector = selectVectorRows(st)) {
        return vector;
    }
    return byShading<kTex, kPersp, kCt32, true>(st.gouraud);
}

template <int kTex, bool kCt32>
RowsFunction byCoordinates(const DrawState& st) {
    return st.fst ? bySimplicity<kTex, false, kCt32>(st) : bySimplicity<kTex, true, kCt32>(st);
}

template <int kTex>
RowsFunction byFormat(const DrawState& st) {
    const bool ct32 = st.tex.psm == PS2_GS_PSMCT32 || st.tex.psm == PS2_GS_PSMZ32;
    return ct32 ? byCoordinates<kTex, true>(st) : byCoordinates<kTex, false>(st);
}

// Stores value into count words from word index first (wrapping at the end of memory),
// keeping the bits of keep.
void fillWords(uint32_t* mem, uint32_t first, std::size_t count, uint32_t value, uint32_t keep) {
    while (count > 0) {
        first &= kWordMask;
        const std::size_t run = std::min<std::size_t>(count, kLocalMemoryWords - first);
        uint32_t* p = mem + first;
        if (keep == 0) {
            std::fill_n(p, run, value);
        } else {
            for (std::size_t i = 0; i < run; ++i) {
                p[i] = (p[i] & keep) | (value & ~keep);
            }
        }
        first += static_cast<uint32_t>(run);
        count -= run;
    }
}

// The same for 16-bit pixels from half-word index first.
void fillHalves(uint32_t* mem, uint32_t first, std::size_t count, uint32_t value, uint32_t keep) {
    auto one = [&](uint32_t h) {
        h &= kHalfMask;
        const uint32_t shift = (h & 1) * 16;
        uint32_t& w = mem[h >> 1];
        const uint32_t old = (w >> shift) & 0xFFFFu;
        w = (w & ~(0xFFFFu << shift)) | (((old & keep) | (value & ~keep)) << shift);
    };
    if (count > 0 && (first & 1)) {
        one(first++);
        --count;
    }
    fillWords(mem, first >> 1, count / 2, value | value << 16, keep | keep << 16);
    if (count & 1) {
        one(first + static_cast<uint32_t>(count) - 1);
    }
}

// Fills count pixels of a row from pixel index first in a buffer of the given storage size.
void fillPixels(uint32_t* mem, bool halves, uint32_t first, std::size_t count, uint32_t value,
                uint32_t keep) {
    if (halves) {
        fillHalves(mem, first, count, value & 0xFFFFu, keep & 0xFFFFu);
    } else {
        fillWords(mem, first, count, value, keep);
    }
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

PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem) {
    PreparedDraw p;
    p.ctx = makeSpanContext(st, mem, Vertex{});
    p.rows = selectRows(st);
    return p;
}

RowsFunction selectRows(const DrawState& st) {
    if (!st.textured) {
        return bySimplicity<0, false, false>(st);
    }
    return st.tex.bilinear ? byFormat<2>(st) : byFormat<1>(st);
}

bool fillRect(const SpanContext& c, int x0, int y0, int x1, int y1, uint32_t z) {
    const DrawState& st = *c.st;
    if (st.textured || st.blending || st.fogging || st.ate || st.date || (st.zte && st.ztst != 1)) {
        return false;
    }
    const uint32_t alpha = uint32_t{c.flatA} | (st.fba ? 0x80u : 0u);
    const uint32_t colour =
        c.frame16
            ? (uint32_t{c.flatR} >> 3 | uint32_t{c.flatG} >> 3 << 5 | uint32_t{c.flatB} >> 3 << 10 |
               alpha >> 7 << 15)
            : (uint32_t{c.flatR} | uint32_t{c.flatG} << 8 | uint32_t{c.flatB} << 16 | alpha << 24);
    const bool z16 = storageBits(st.zpsm) == 16;
    const uint32_t depth = std::min(z, c.zmax);
    const uint32_t depthKeep = st.zpsm == PS2_GS_PSMZ24 ? 0xFF000000u : 0u;
    const std::size_t count = static_cast<std::size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const uint32_t uy = static_cast<uint32_t>(y);
        const uint64_t frameRow = pixelIndex(st.frame, c.frame16 ? 16 : 32, 0, uy);
        fillPixels(c.mem, c.frame16, static_cast<uint32_t>(frameRow + static_cast<uint32_t>(x0)),
                   count, colour, c.keepMask);
        if (c.zWrite) {
            const uint64_t depthRow = pixelIndex(st.zbuf, z16 ? 16 : 32, 0, uy);
            fillPixels(c.mem, z16, static_cast<uint32_t>(depthRow + static_cast<uint32_t>(x0)),
                       count, depth, depthKeep);
        }
    }
    return true;
}

}  // namespace console::gs
