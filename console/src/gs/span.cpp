// The per-pixel pipeline, specialised by texture filter, texture coordinate kind and shading.
#include "gs/span.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gs/bands.h"
#include "gs/font_groups.h"
#include "gs/loops.h"
#include "gs/pixel_batch.h"
#include "gs/span_batch.h"
#include "gs/span_common.h"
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

struct Rgba {
    int r, g, b, a;
};

// Which of the state's flags a general loop takes as compile-time constants: none; those of
// the scene's common state (the table's "common state"); or those of the common state with the
// alpha test left free (the font's state).
enum StateClass : int { kAnyState, kSimpleState, kAlphaTestedState };

// How a loop reads texels: through the storage-mode switch, as 32-bit words, or as 4-bit
// indices into a 32-bit colour table.
enum TexelFormat : int { kAnyFormat, kWordTexels, kNibbleTexels };

// Everything the general loop reads of the state, copied once per primitive: stores into
// local memory could otherwise alias the DrawState, and the compiler would reload it for
// every pixel. The flags kState fixes are constants, and the code of their stages disappears.
template <int kState>
struct PixelState {
    static constexpr bool kFixed = kState != kAnyState;

    explicit PixelState(const SpanContext& c)
        : zte(c.st->zte),
          ztst(c.st->ztst),
          zKind(kFixed ? 1 : depthKind(c.st->zpsm)),
          zmax(kFixed ? 0xFFFFFFu : c.zmax),
          zWrite(c.zWrite),
          zbuf(c.st->zbuf),
          frame16(!kFixed && c.frame16),
          frame24(!kFixed && c.st->framePsm == PS2_GS_PSMCT24),
          frame(c.st->frame),
          keepMask(kFixed ? 0u : c.keepMask),
          rgbOnlyKeep(c.rgbOnlyKeep),
          fba(c.st->fba),
          tex(c.st->tex),
          scaleU(c.scaleU),
          scaleV(c.scaleV),
          fogging(!kFixed && c.st->fogging),
          fogR(c.st->fogR),
          fogG(c.st->fogG),
          fogB(c.st->fogB),
          ate(kState != kSimpleState && c.st->ate),
          atst(c.st->atst),
          aref(c.st->aref),
          afail(c.st->afail),
          date(!kFixed && c.st->date && !frame24),
          datm(c.st->datm),
          blending(!kFixed && c.st->blending),
          pabe(c.st->pabe),
          blendA(c.st->blendA),
          blendB(c.st->blendB),
          blendC(c.st->blendC),
          blendD(c.st->blendD),
          blendFix(c.st->blendFix),
          colclamp(c.st->colclamp),
          flat{c.flatR, c.flatG, c.flatB, c.flatA} {}

    bool zte;
    int ztst;
    int zKind;
    uint32_t zmax;
    bool zWrite;
    BufferGeometry zbuf;

    bool frame16, frame24;
    BufferGeometry frame;
    uint32_t keepMask, rgbOnlyKeep;
    bool fba;

    TextureState tex;
    float scaleU, scaleV;

    bool fogging;
    int fogR, fogG, fogB;
    bool ate;
    int atst;
    uint32_t aref;
    int afail;
    bool date, datm;
    bool blending, pabe;
    int blendA, blendB, blendC, blendD, blendFix;
    bool colclamp;
    Rgba flat;
};

// Depth stage: reads the stored depth of the pixel and tests the clamped depth against it.
// Returns false when the pixel is thrown away; z and index are then what the write needs.
template <int kState>
inline bool depthStage(const PixelState<kState>& p, const uint32_t* mem, uint64_t zFixed,
                       uint32_t zRow, uint32_t ux, uint32_t& z, uint32_t& index) {
    z = clampDepth(zFixed, p.zmax);
    uint32_t old;
    if (p.zKind == 2) {
        index = (zRow + ux) & kHalfMask;
        old = (mem[index >> 1] >> ((index & 1) * 16)) & 0xFFFFu;
    } else {
        index = (zRow + ux) & kWordMask;
        old = p.zKind == 1 ? (mem[index] & 0xFFFFFFu) : mem[index];
    }
    return depthPasses(p.ztst, z, old);
}

inline void writeDepth(uint32_t* mem, int zKind, uint32_t index, uint32_t z) {
    if (zKind == 2) {
        uint32_t& w = mem[index >> 1];
        const uint32_t shift = (index & 1) * 16;
        w = (w & ~(0xFFFFu << shift)) | z << shift;
    } else if (zKind == 1) {
        mem[index] = (mem[index] & 0xFF000000u) | z;
    } else {
        mem[index] = z;
    }
}

// Texture function: the texel colour tc combined with the vertex colour.
inline Rgba textureFunction(int tfx, bool tcc, uint32_t tc, Rgba c) {
    const int tr = static_cast<int>(tc & 0xFF), tg = static_cast<int>((tc >> 8) & 0xFF);
    const int tb = static_cast<int>((tc >> 16) & 0xFF), ta = static_cast<int>(tc >> 24);
    switch (tfx) {
        case 0:  // modulate
            return {std::min(255, (tr * c.r) >> 7), std::min(255, (tg * c.g) >> 7),
                    std::min(255, (tb * c.b) >> 7), tcc ? std::min(255, (ta * c.a) >> 7) : c.a};
        case 1:  // decal
            return {tr, tg, tb, tcc ? ta : c.a};
        default:  // highlight, highlight2
            return {std::min(255, ((tr * c.r) >> 7) + c.a), std::min(255, ((tg * c.g) >> 7) + c.a),
                    std::min(255, ((tb * c.b) >> 7) + c.a),
                    tcc ? (tfx == 2 ? std::min(255, ta + c.a) : ta) : c.a};
    }
}

template <int kState>
inline Rgba fogStage(const PixelState<kState>& p, int f, Rgba c) {
    return {(f * c.r + (255 - f) * p.fogR) >> 8, (f * c.g + (255 - f) * p.fogG) >> 8,
            (f * c.b + (255 - f) * p.fogB) >> 8, c.a};
}

// Which writes a pixel makes after the alpha test.
struct Writes {
    bool frame, z;
    uint32_t keep;  // frame bits that keep their old value
};

// Alpha test stage: false when the pixel is thrown away whole (AFAIL "keep nothing").
template <int kState>
inline bool alphaStage(const PixelState<kState>& p, int alpha, Writes& w) {
    if (!p.ate || alphaPasses(p.atst, static_cast<uint32_t>(alpha), p.aref)) {
        return true;
    }
    switch (p.afail) {
        case 0:  // keep nothing
            return false;
        case 1:  // frame only
            w.z = false;
            return true;
        case 2:  // depth only
            w.frame = false;
            return true;
        default:  // RGB only
            w.z = false;
            w.keep |= p.rgbOnlyKeep;
            return true;
    }
}

// Blending: ((A - B) * C >> 7) + D per channel against the stored pixel old.
template <int kState>
inline Rgba blendStage(const PixelState<kState>& p, Rgba s, uint32_t old) {
    Rgba d;
    if (p.frame16) {
        d = {static_cast<int>((old & 0x1F) << 3), static_cast<int>(((old >> 5) & 0x1F) << 3),
             static_cast<int>(((old >> 10) & 0x1F) << 3), (old & 0x8000u) ? 0x80 : 0};
    } else {
        d = {static_cast<int>(old & 0xFF), static_cast<int>((old >> 8) & 0xFF),
             static_cast<int>((old >> 16) & 0xFF), p.frame24 ? 0x80 : static_cast<int>(old >> 24)};
    }
    const int cs = p.blendC == 0 ? s.a : (p.blendC == 1 ? d.a : p.blendFix);
    auto mix = [&](int src, int dst) {
        const int v =
            ((blendInput(p.blendA, src, dst) - blendInput(p.blendB, src, dst)) * cs >> 7) +
            blendInput(p.blendD, src, dst);
        return p.colclamp ? std::clamp(v, 0, 255) : (v & 0xFF);
    };
    return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), s.a};
}

// Frame stage: destination alpha test, blending and the masked store. Returns false when the
// destination alpha test throws the pixel away (its depth is then not written either).
template <int kState>
inline bool frameStage(const PixelState<kState>& p, uint32_t* mem, uint32_t fRow, uint32_t ux,
                       Rgba c, uint32_t keep) {
    uint32_t* word;
    uint32_t shift = 0;
    uint32_t old;
    if (p.frame16) {
        const uint32_t h = (fRow + ux) & kHalfMask;
        word = &mem[h >> 1];
        shift = (h & 1) * 16;
        old = (*word >> shift) & 0xFFFFu;
    } else {
        word = &mem[(fRow + ux) & kWordMask];
        old = *word;
    }
    // Destination alpha test: the stored alpha bit must equal DATM.
    if (p.date) {
        const bool bit = p.frame16 ? (old & 0x8000u) != 0 : (old & 0x80000000u) != 0;
        if (bit != p.datm) {
            return false;
        }
    }
    if (p.blending && !(p.pabe && c.a < 0x80)) {
        c = blendStage(p, c, old);
    }
    const uint32_t outA = static_cast<uint32_t>(c.a) | (p.fba ? 0x80u : 0u);
    if (p.frame16) {
        uint32_t value = static_cast<uint32_t>(c.r >> 3) | static_cast<uint32_t>(c.g >> 3) << 5 |
                         static_cast<uint32_t>(c.b >> 3) << 10 | (outA >> 7) << 15;
        value = (value & ~keep) | (old & keep);
        *word = (*word & ~(0xFFFFu << shift)) | value << shift;
    } else {
        const uint32_t value = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
                               static_cast<uint32_t>(c.b) << 16 | outA << 24;
        *word = (value & ~keep) | (old & keep);
    }
    return true;
}

// Texture stage: the texel colour at the pixel's coordinates (UV or S/Q, T/Q).
template <int kTex, bool kPersp, int kFormat, int kState>
inline uint32_t textureStage(const PixelState<kState>& p, const uint32_t* mem, const SpanAttrs& a) {
    int32_t tu, tv;
    if constexpr (kPersp) {
        const float rq = 1.0f / a.q;
        tu = fixedFrom(a.s * rq * p.scaleU);
        tv = fixedFrom(a.t * rq * p.scaleV);
    } else {
        tu = static_cast<int32_t>(a.u);
        tv = static_cast<int32_t>(a.v);
    }
    const TextureState& tex = p.tex;
    auto fetch = [&](uint32_t u, uint32_t v) -> uint32_t {
        if constexpr (kFormat == kWordTexels) {
            return mem[(tex.geometry.baseWord + v * tex.geometry.stride + u) & kWordMask];
        } else if constexpr (kFormat == kNibbleTexels) {
            const uint32_t n =
                (tex.geometry.baseWord * 8 + v * tex.geometry.stride + u) & kNibbleMask;
            return tex.clut[(mem[n >> 3] >> ((n & 7) * 4)) & 0xFu];
        } else {
            return texel(tex, mem, u, v);
        }
    };
    return sampleWith<kTex != 1>(tex, tu, tv, fetch);
}

// kTex: 0 untextured, 1 nearest, 2 bilinear. kPersp: STQ coordinates. kFormat: how texels are
// read (TexelFormat). kState: the flags taken as constants (StateClass).
template <int kTex, bool kPersp, bool kGouraud, int kFormat, int kState>
void drawRows(const SpanContext& c, RowPlan& plan) {
    uint32_t* const mem = c.mem;
    const PixelState<kState> p(c);
    constexpr bool kUv = kTex != 0 && !kPersp;
    constexpr bool kStq = kTex != 0 && kPersp;
    const SpanAttrs d = pixelSteps(plan);

    walkRows<kGouraud, kUv, kStq>(
        plan, p.zte, p.fogging, [&](int64_t row, int64_t left, int64_t right, SpanAttrs a) {
            const uint32_t uy = static_cast<uint32_t>(row);
            const uint32_t zRow =
                static_cast<uint32_t>(pixelIndex(p.zbuf, p.zKind == 2 ? 16 : 32, 0, uy));
            const uint32_t fRow =
                static_cast<uint32_t>(pixelIndex(p.frame, p.frame16 ? 16 : 32, 0, uy));
            for (int64_t x = left; x < right; ++x, advance(a, d, kGouraud, p.zte, kUv, p.fogging)) {
                const uint32_t ux = static_cast<uint32_t>(x);
                // Depth test first: it is the cheapest way to throw a pixel away.
                uint32_t z = 0, zIndex = 0;
                if (p.zte && !depthStage(p, mem, a.z, zRow, ux, z, zIndex)) {
                    continue;
                }
                Rgba colour = p.flat;
                if constexpr (kGouraud) {
                    colour = {channel(a.r), channel(a.g), channel(a.b), channel(a.a)};
                }
                if constexpr (kStq) {
                    stqAt(plan, x, a);
                }
                if constexpr (kTex != 0) {
                    colour =
                        textureFunction(p.tex.tfx, p.tex.tcc,
                                        textureStage<kTex, kPersp, kFormat>(p, mem, a), colour);
                }
                if (p.fogging) {
                    colour = fogStage(p, channel(a.fog), colour);
                }
                Writes writes{true, p.zWrite, p.keepMask};
                if (!alphaStage(p, colour.a, writes)) {
                    continue;
                }
                if (writes.frame && !frameStage(p, mem, fRow, ux, colour, writes.keep)) {
                    continue;
                }
                if (writes.z) {
                    writeDepth(mem, p.zKind, zIndex, z);
                }
            }
        });
}

// The font's loop: flat colour, 4-bit texels through a 32-bit colour table, nearest, UV
// coordinates, alpha tested (the state of isAlphaTestedSimpleState). Every pixel's colour is
// one of the table's 16 entries combined with the same vertex colour, so the texture function
// and the alpha test are worked out once per primitive for the 16 entries; a pixel then only
// tests its depth, reads its index and writes what its entry says.
void drawFontRows(const SpanContext& c, RowPlan& plan) {
    uint32_t* const mem = c.mem;
    const PixelState<kAlphaTestedState> p(c);
    // The 16 entries: the frame word before the kept bits, the frame bits that keep their old
    // value (all when not written) and the depth word bits that keep theirs.
    alignas(32) std::array<uint32_t, 16> values, keeps, depthKeeps;
    for (uint32_t i = 0; i < 16; ++i) {
        const Rgba colour = textureFunction(p.tex.tfx, p.tex.tcc, p.tex.clut[i], p.flat);
        Writes writes{true, p.zWrite, 0};
        const bool drawn = alphaStage(p, colour.a, writes);
        const uint32_t alpha = static_cast<uint32_t>(colour.a) | (p.fba ? 0x80u : 0u);
        values[i] = static_cast<uint32_t>(colour.r) | static_cast<uint32_t>(colour.g) << 8 |
                    static_cast<uint32_t>(colour.b) << 16 | alpha << 24;
        keeps[i] = drawn && writes.frame ? writes.keep : ~0u;
        depthKeeps[i] = drawn && writes.z ? 0xFF000000u : ~0u;
    }
    const TextureState& tex = p.tex;
    const uint32_t texBase = tex.geometry.baseWord * 8, texStride = tex.geometry.stride;
    const SpanAttrs d = pixelSteps(plan);
    const FontGroupsFunction drawFontGroups = fontGroups();
    walkRows<false, true, false>(
        plan, p.zte, false, [&](int64_t row, int64_t left, int64_t right, SpanAttrs a) {
            const uint32_t uy = static_cast<uint32_t>(row);
            const uint32_t zRow = static_cast<uint32_t>(pixelIndex(p.zbuf, 32, 0, uy));
            const uint32_t fRow = static_cast<uint32_t>(pixelIndex(p.frame, 32, 0, uy));
            int64_t x = left;
            // A row of one depth (a glyph's) goes a group of pixels at a time as far as it can.
            if (drawFontGroups != nullptr && (!p.zte || d.z == 0)) {
                FontRow r;
                r.mem = mem;
                r.value = values.data();
                r.keep = keeps.data();
                r.depthKeep = depthKeeps.data();
                r.texBase = texBase;
                r.texStride = texStride;
                r.wrapU = tex.wrapU;
                r.wrapV = tex.wrapV;
                r.zRow = zRow;
                r.fRow = fRow;
                r.zte = p.zte;
                r.zWrite = p.zWrite;
                r.ztst = p.ztst;
                r.z = p.zte ? clampDepth(a.z, p.zmax) : 0;
                r.u = a.u;
                r.v = a.v;
                r.du = d.u;
                r.dv = d.v;
                x = drawFontGroups(r, left, right);
                const auto done = static_cast<uint32_t>(x - left);
                a.u += done * d.u;
                a.v += done * d.v;
            }
            for (; x < right; ++x, advance(a, d, false, p.zte, true, false)) {
                const uint32_t ux = static_cast<uint32_t>(x);
                uint32_t z = 0, zIndex = 0;
                if (p.zte && !depthStage(p, mem, a.z, zRow, ux, z, zIndex)) {
                    continue;
                }
                const uint32_t u =
                    static_cast<uint32_t>(tex.wrapU.apply(static_cast<int32_t>(a.u) >> 16));
                const uint32_t v =
                    static_cast<uint32_t>(tex.wrapV.apply(static_cast<int32_t>(a.v) >> 16));
                const uint32_t n = (texBase + v * texStride + u) & kNibbleMask;
                const uint32_t i = (mem[n >> 3] >> ((n & 7) * 4)) & 0xFu;
                // Without branches (the indices of a glyph are as good as random): an entry
                // that writes nothing keeps every bit.
                uint32_t& word = mem[(fRow + ux) & kWordMask];
                word = (values[i] & ~keeps[i]) | (word & keeps[i]);
                if (p.zWrite) {
                    uint32_t& depth = mem[zIndex];
                    depth = (depth & depthKeeps[i]) | (z & ~depthKeeps[i]);
                }
            }
        });
}

}  // namespace

namespace {

template <int kTex, bool kPersp, int kFormat, int kState>
RowsFunction byShading(bool gouraud) {
    return gouraud ? drawRows<kTex, kPersp, true, kFormat, kState>
                   : drawRows<kTex, kPersp, false, kFormat, kState>;
}

template <int kTex, int kFormat, int kState>
RowsFunction byCoordinates(const DrawState& st) {
    return st.fst ? byShading<kTex, false, kFormat, kState>(st.gouraud)
                  : byShading<kTex, true, kFormat, kState>(st.gouraud);
}

// 32-bit texels are read as words; other formats through the storage-mode switch.
template <int kTex, int kState>
RowsFunction byFormat(const DrawState& st) {
    const bool ct32 = st.tex.psm == PS2_GS_PSMCT32 || st.tex.psm == PS2_GS_PSMZ32;
    return ct32 ? byCoordinates<kTex, kWordTexels, kState>(st)
                : byCoordinates<kTex, kAnyFormat, kState>(st);
}

template <int kState>
RowsFunction byTexture(const DrawState& st) {
    if (!st.textured) {
        return byShading<0, false, kAnyFormat, kState>(st.gouraud);
    }
    return st.tex.bilinear ? byFormat<2, kState>(st) : byFormat<1, kState>(st);
}

// Stores value into count words from word index first (wrapping at the end of memory),
// keeping the bits of keep.
void fillWords(uint32_t* mem, uint32_t first, std::size_t count, uint32_t value, uint32_t keep) {
    while (count > 0) {
        first &= kWordMask;
        const std::size_t run = std::min<std::size_t>(count, kLocalMemoryWords - first);
        uint32_t* p = mem + first;
        std::size_t i = 0;
        // Four words a store, in the compiler's generic vectors (an SSE2, NEON or SIMD128
        // register): the compiler leaves these loops one word at a time.
        using Words = uint32_t __attribute__((vector_size(16)));
        const Words words{value, value, value, value};
        const Words kept{keep, keep, keep, keep};
        const Words fresh = words & ~kept;
        if (keep == 0) {
            for (; i + 4 <= run; i += 4) {
                std::memcpy(p + i, &words, sizeof words);
            }
        } else {
            for (; i + 4 <= run; i += 4) {
                Words old;
                std::memcpy(&old, p + i, sizeof old);
                const Words now = (old & kept) | fresh;
                std::memcpy(p + i, &now, sizeof now);
            }
        }
        for (; i < run; ++i) {
            p[i] = (p[i] & keep) | (value & ~keep);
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

RowsFunction generalRows(const DrawState& st) {
    return byTexture<kAnyState>(st);
}

RowsFunction simpleStateRows(const DrawState& st) {
    return byTexture<kSimpleState>(st);
}

RowsFunction colourTableRows(const DrawState& st) {
    if (st.tex.bilinear) {
        return st.fst ? byShading<2, false, kNibbleTexels, kAlphaTestedState>(st.gouraud)
                      : byShading<2, true, kNibbleTexels, kAlphaTestedState>(st.gouraud);
    }
    return st.fst ? byShading<1, false, kNibbleTexels, kAlphaTestedState>(st.gouraud)
                  : byShading<1, true, kNibbleTexels, kAlphaTestedState>(st.gouraud);
}

RowsFunction fontRows(const DrawState&) {
    return drawFontRows;
}

SpanContext makeSpanContext(const DrawState& st, uint32_t* mem, const Vertex& v) {
    SpanContext c;
    c.st = &st;
    c.mem = mem;
    setFlatColour(c, v);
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

PreparedDraw::PreparedDraw() = default;
PreparedDraw::PreparedDraw(PreparedDraw&&) noexcept = default;
// The pixels waiting for the old state are written (by their own shading) before it goes.
PreparedDraw& PreparedDraw::operator=(PreparedDraw&&) noexcept = default;
PreparedDraw::~PreparedDraw() = default;

void PreparedDraw::flushPending() {
    if (pending) {
        pending->flush();
    }
}

void PreparedDraw::draw(RowPlan& primitive) {
    if (bands != nullptr) {
        bands->drawRows(ctx, rows, primitive);
    } else {
        rows(ctx, primitive);
    }
}

bool PreparedDraw::fill(int x0, int y0, int x1, int y1, uint32_t z) {
    if (rects == nullptr) {
        return false;
    }
    if (bands != nullptr) {
        bands->fillRect(ctx, rects, x0, y0, x1, y1, z);
    } else {
        rects(ctx, x0, y0, x1, y1, z);
    }
    return true;
}

PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem, Bands* bands) {
    return prepareDraw(st, mem, bands, nullptr);
}

namespace {

PreparedDraw prepareWith(const DrawState& st, uint32_t* mem, const ChosenLoops& loops, Bands* bands,
                         std::unique_ptr<PendingPixels>&& spare) {
    PreparedDraw p;
    p.ctx = makeSpanContext(st, mem, Vertex{});
    p.rows = loops.rows;
    p.rects = loops.rects;
    if (loops.batched) {
        p.pending = spare != nullptr ? std::move(spare) : std::make_unique<PendingPixels>();
        p.ctx.pending = p.pending.get();
        p.ctx.batchOrderKept = stateKeepsBatchOrder(p.ctx);
        p.ctx.unbatched = loops.unbatched;
    }
    p.triangles = loops.triangles;
    if (bands != nullptr && bands->prepare(st, p.ctx, p.rows, p.rects)) {
        p.bands = bands;
        p.triangles = nullptr;  // the bands split the plans
    }
    return p;
}

}  // namespace

PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem, Bands* bands,
                         std::unique_ptr<PendingPixels>&& spare) {
    return prepareWith(st, mem, chooseLoops(st), bands, std::move(spare));
}

PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem, const ChosenLoops& loops,
                         Bands* bands) {
    return prepareWith(st, mem, loops, bands, nullptr);
}

void fillRect(const SpanContext& c, int x0, int y0, int x1, int y1, uint32_t z) {
    const DrawState& st = *c.st;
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
}

}  // namespace console::gs
