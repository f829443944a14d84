// The SSE2 pixel loop for textured primitives in the common state (32-bit frame, 24-bit
// depth, no blending or tests besides depth) with a 32-bit texture and modulate: the vertex
// colour is stepped as one register of four 16.16 lanes, the texels are filtered and
// modulated in 16-bit lanes. It gives the same bits as the general loop in span.cpp.
#include "gs/span_sse2.h"

#include <algorithm>

#include "gs/simd.h"
#include "gs/span_common.h"

namespace console::gs {

#if BLOCKBREAK_GS_SSE2

namespace {

// Texel reads of the fast loop: a 32-bit texture, wrapped by plain repetition (a mask, the
// scene's setting) with kRepeat, else by the general wrap.
template <bool kRepeat>
struct TexelReader {
    explicit TexelReader(const SpanContext& c)
        : mem(c.mem),
          wrapU(c.st->tex.wrapU),
          wrapV(c.st->tex.wrapV),
          base(c.st->tex.geometry.baseWord),
          stride(c.st->tex.geometry.stride) {}

    uint32_t wrappedU(int32_t u) const {
        return kRepeat ? static_cast<uint32_t>(u) & wrapU.andMask
                       : static_cast<uint32_t>(wrapU.apply(u));
    }
    uint32_t wrappedV(int32_t v) const {
        return kRepeat ? static_cast<uint32_t>(v) & wrapV.andMask
                       : static_cast<uint32_t>(wrapV.apply(v));
    }
    // Word index of texel row v; a texel is then (row + u) & kWordMask, the same sum.
    uint32_t row(uint32_t v) const { return base + v * stride; }
    uint32_t fetch(uint32_t r, uint32_t u) const { return mem[(r + u) & kWordMask]; }

    // The texel colour at 16.16 texel coordinates, as 16-bit lanes.
    template <int kTex>
    __m128i sample(int32_t tu, int32_t tv) const {
        if constexpr (kTex == 1) {
            return simd::unpack(fetch(row(wrappedV(tv >> 16)), wrappedU(tu >> 16)));
        } else {
            // Half a texel back puts the four taps' centres around the sample point.
            tu -= 0x8000;
            tv -= 0x8000;
            const int32_t iu = tu >> 16, iv = tv >> 16;
            const uint32_t u0 = wrappedU(iu), u1 = wrappedU(iu + 1);
            const uint32_t row0 = row(wrappedV(iv)), row1 = row(wrappedV(iv + 1));
            return simd::bilinear(fetch(row0, u0), fetch(row0, u1), fetch(row1, u0),
                                  fetch(row1, u1), (static_cast<uint32_t>(tu) >> 8) & 0xFF,
                                  (static_cast<uint32_t>(tv) >> 8) & 0xFF);
        }
    }

    const uint32_t* mem;
    AxisWrap wrapU, wrapV;
    uint32_t base, stride;
};

// S * (1 / Q) * scale in both lanes (S, T, Q in lanes 0-2 of stq), clamped and truncated as
// fixedFrom does (a NaN becomes the lower limit).
inline void perspectiveTexel(__m128 stq, __m128 scale, int32_t& tu, int32_t& tv) {
    const __m128 rq = _mm_div_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(stq, stq, 0xAA));
    __m128 f = _mm_mul_ps(_mm_mul_ps(stq, rq), scale);
    f = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
    const __m128i fixed = _mm_cvttps_epi32(f);
    tu = _mm_cvtsi128_si32(fixed);
    tv = _mm_cvtsi128_si32(_mm_shuffle_epi32(fixed, 0x55));
}

// kGreater: the scene's depth mode, test "greater" with depth writes, known at compile time.
// kTcc: the texture's alpha is used (TCC), known at compile time so that the choice of
// alpha leaves the pixel loop.
template <int kTex, bool kPersp, bool kGouraud, bool kRepeat, bool kGreater, bool kTcc>
void drawRowsVector(const SpanContext& c, RowPlan& plan) {
    const DrawState& st = *c.st;
    uint32_t* const mem = c.mem;
    const bool zte = kGreater || st.zte;
    const int ztst = kGreater ? 3 : st.ztst;
    const bool zWrite = kGreater || c.zWrite;
    const uint32_t alphaBit = st.fba ? 0x80000000u : 0u;
    const TexelReader<kRepeat> texels(c);
    const SpanAttrs d = pixelSteps(plan);
    const __m128i colourStep = colourLanes(plan, &RowStepper::dx);
    const __m128i flatColour =
        _mm_set_epi16(0, 0, 0, 0, static_cast<short>(c.flatA), static_cast<short>(c.flatB),
                      static_cast<short>(c.flatG), static_cast<short>(c.flatR));

    SimdRowWalk<kGouraud, kPersp> rows(plan, st);

    // The texture scale in lanes 0-1, beside S and T.
    const __m128 scale = _mm_set_ps(0.0f, 0.0f, c.scaleV, c.scaleU);

    for (int64_t row = plan.rowBegin; row < plan.rowEnd; ++row, rows.next()) {
        int64_t left, right;
        if (rows.span(row, left, right)) {
            uint64_t z = zte ? rows.zAt(left) : 0;
            uint32_t u = 0, v = 0;
            if constexpr (!kPersp) {
                u = rows.uAt(left);
                v = rows.vAt(left);
            }
            __m128i colour = kGouraud ? rows.colourAt(colourStep, left) : _mm_setzero_si128();
            const uint32_t zRow = rows.zRow(), fRow = rows.fRow();
            for (int64_t x = left; x < right; ++x) {
                const uint32_t ux = static_cast<uint32_t>(x);
                const uint32_t zIndex = (zRow + ux) & kWordMask;
                const uint32_t zValue = zte ? clampDepth(z, 0xFFFFFFu) : 0u;
                if (!zte || depthPasses(ztst, zValue, mem[zIndex] & 0xFFFFFFu)) {
                    int32_t tu, tv;
                    if constexpr (kPersp) {
                        perspectiveTexel(rows.stqAt(x), scale, tu, tv);
                    } else {
                        tu = static_cast<int32_t>(u);
                        tv = static_cast<int32_t>(v);
                    }
                    const __m128i vertex = kGouraud ? simd::colour(colour) : flatColour;
                    mem[(fRow + ux) & kWordMask] =
                        simd::modulate(texels.template sample<kTex>(tu, tv), vertex, kTcc) |
                        alphaBit;
                    if (zWrite) {
                        mem[zIndex] = (mem[zIndex] & 0xFF000000u) | zValue;
                    }
                }
                if constexpr (kGouraud) {
                    colour = _mm_add_epi32(colour, colourStep);
                }
                z += d.z;
                if constexpr (!kPersp) {
                    u += d.u;
                    v += d.v;
                }
            }
        }
    }
}

template <int kTex, bool kPersp, bool kRepeat, bool kGreater, bool kTcc>
RowsFunction byShading(bool gouraud) {
    return gouraud ? drawRowsVector<kTex, kPersp, true, kRepeat, kGreater, kTcc>
                   : drawRowsVector<kTex, kPersp, false, kRepeat, kGreater, kTcc>;
}

bool plainRepeat(const AxisWrap& w) {
    return w.lo == INT32_MIN && w.hi == INT32_MAX && w.orMask == 0;
}

template <int kTex, bool kPersp>
RowsFunction byWrap(const DrawState& st) {
    const bool tcc = st.tex.tcc;
    if (!plainRepeat(st.tex.wrapU) || !plainRepeat(st.tex.wrapV)) {
        return tcc ? byShading<kTex, kPersp, false, false, true>(st.gouraud)
                   : byShading<kTex, kPersp, false, false, false>(st.gouraud);
    }
    const bool greater = st.zte && st.ztst == 3 && !st.zmsk;
    if (greater) {
        return tcc ? byShading<kTex, kPersp, true, true, true>(st.gouraud)
                   : byShading<kTex, kPersp, true, true, false>(st.gouraud);
    }
    return tcc ? byShading<kTex, kPersp, true, false, true>(st.gouraud)
               : byShading<kTex, kPersp, true, false, false>(st.gouraud);
}

}  // namespace

RowsFunction onePixelSse2Rows(const DrawState& st) {
    const bool bilinear = st.tex.bilinear;
    if (st.fst) {
        return bilinear ? byWrap<2, false>(st) : byWrap<1, false>(st);
    }
    return bilinear ? byWrap<2, true>(st) : byWrap<1, true>(st);
}

#else

RowsFunction onePixelSse2Rows(const DrawState&) {
    return nullptr;
}

#endif

}  // namespace console::gs
