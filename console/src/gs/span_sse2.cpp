// The SSE2 pixel loop for textured primitives in the common state (32-bit frame, 24-bit
// depth, no blending or tests besides depth) with a 32-bit texture and modulate: the vertex
// colour is stepped as one register of four 16.16 lanes, the texels are filtered and
// modulated in 16-bit lanes. It gives the same bits as the general loop in span.cpp.
#include "gs/span_sse2.h"

#include "gs/simd.h"
#include "gs/span_common.h"

namespace console::gs {

#if BLOCKBREAK_GS_SSE2

namespace {

// kRepeat: both axes wrap by plain repetition (a mask), the scene's setting.
template <int kTex, bool kPersp, bool kGouraud, bool kRepeat>
void drawRowsVector(const SpanContext& c, RowPlan& plan) {
    const DrawState& st = *c.st;
    uint32_t* const mem = c.mem;
    const bool zte = st.zte;
    const int ztst = st.ztst;
    const bool zWrite = c.zWrite;
    const BufferGeometry zbuf = st.zbuf;
    const BufferGeometry frame = st.frame;
    const uint32_t alphaBit = st.fba ? 0x80000000u : 0u;
    const bool tcc = st.tex.tcc;
    const AxisWrap wrapU = st.tex.wrapU, wrapV = st.tex.wrapV;
    const uint32_t texBase = st.tex.geometry.baseWord;
    const uint32_t texStride = st.tex.geometry.stride;
    const float scaleU = c.scaleU, scaleV = c.scaleV;
    const SpanAttrs d = pixelSteps(plan);
    const __m128i colourStep = _mm_set_epi32(static_cast<int>(d.a), static_cast<int>(d.b),
                                             static_cast<int>(d.g), static_cast<int>(d.r));
    const __m128i flatColour =
        _mm_set_epi16(0, 0, 0, 0, static_cast<short>(c.flatA), static_cast<short>(c.flatB),
                      static_cast<short>(c.flatG), static_cast<short>(c.flatR));

    const uint32_t maskU = wrapU.andMask, maskV = wrapV.andMask;
    auto wrappedU = [&](int32_t u) {
        return kRepeat ? static_cast<uint32_t>(u) & maskU : static_cast<uint32_t>(wrapU.apply(u));
    };
    auto wrappedV = [&](int32_t v) {
        return kRepeat ? static_cast<uint32_t>(v) & maskV : static_cast<uint32_t>(wrapV.apply(v));
    };
    auto fetch = [&](uint32_t u, uint32_t v) {
        return mem[(texBase + v * texStride + u) & kWordMask];
    };

    walkRows<kGouraud, !kPersp, kPersp>(
        plan, zte, false, [&](int64_t row, int64_t left, int64_t right, SpanAttrs a) {
            const uint32_t uy = static_cast<uint32_t>(row);
            const uint32_t zRow = static_cast<uint32_t>(pixelIndex(zbuf, 32, 0, uy));
            const uint32_t fRow = static_cast<uint32_t>(pixelIndex(frame, 32, 0, uy));
            __m128i colour = _mm_set_epi32(static_cast<int>(a.a), static_cast<int>(a.b),
                                           static_cast<int>(a.g), static_cast<int>(a.r));
            for (int64_t x = left; x < right; ++x) {
                const uint32_t ux = static_cast<uint32_t>(x);
                const uint32_t zIndex = (zRow + ux) & kWordMask;
                uint32_t z = 0;
                bool pass = true;
                if (zte) {
                    const int64_t zi = static_cast<int64_t>(a.z) >> 16;
                    z = zi < 0 ? 0u : (zi > 0xFFFFFF ? 0xFFFFFFu : static_cast<uint32_t>(zi));
                    const uint32_t old = mem[zIndex] & 0xFFFFFFu;
                    pass = ztst == 1 || (ztst == 2 && z >= old) || (ztst == 3 && z > old);
                }
                if (pass) {
                    int32_t tu, tv;
                    if constexpr (kPersp) {
                        const float rq = 1.0f / a.q;
                        tu = fixedFrom(a.s * rq * scaleU);
                        tv = fixedFrom(a.t * rq * scaleV);
                    } else {
                        tu = static_cast<int32_t>(a.u);
                        tv = static_cast<int32_t>(a.v);
                    }
                    __m128i texColour;
                    if constexpr (kTex == 1) {
                        texColour = simd::unpack(fetch(wrappedU(tu >> 16), wrappedV(tv >> 16)));
                    } else {
                        // Half a texel back puts the four taps' centres around the sample point.
                        tu -= 0x8000;
                        tv -= 0x8000;
                        const int32_t iu = tu >> 16, iv = tv >> 16;
                        const uint32_t u0 = wrappedU(iu), u1 = wrappedU(iu + 1);
                        const uint32_t v0 = wrappedV(iv), v1 = wrappedV(iv + 1);
                        texColour =
                            simd::bilinear(fetch(u0, v0), fetch(u1, v0), fetch(u0, v1),
                                           fetch(u1, v1), (static_cast<uint32_t>(tu) >> 8) & 0xFF,
                                           (static_cast<uint32_t>(tv) >> 8) & 0xFF);
                    }
                    const __m128i vertex = kGouraud ? simd::colour(colour) : flatColour;
                    mem[(fRow + ux) & kWordMask] =
                        simd::modulate(texColour, vertex, tcc) | alphaBit;
                    if (zWrite) {
                        mem[zIndex] = (mem[zIndex] & 0xFF000000u) | z;
                    }
                }
                if constexpr (kGouraud) {
                    colour = _mm_add_epi32(colour, colourStep);
                }
                advance(a, d, false, zte, !kPersp, kPersp, false);
            }
        });
}

template <int kTex, bool kPersp, bool kRepeat>
RowsFunction byShading(bool gouraud) {
    return gouraud ? drawRowsVector<kTex, kPersp, true, kRepeat>
                   : drawRowsVector<kTex, kPersp, false, kRepeat>;
}

bool plainRepeat(const AxisWrap& w) {
    return w.lo == INT32_MIN && w.hi == INT32_MAX && w.orMask == 0;
}

template <int kTex, bool kPersp>
RowsFunction byWrap(const DrawState& st) {
    return plainRepeat(st.tex.wrapU) && plainRepeat(st.tex.wrapV)
               ? byShading<kTex, kPersp, true>(st.gouraud)
               : byShading<kTex, kPersp, false>(st.gouraud);
}

}  // namespace

RowsFunction selectVectorRows(const DrawState& st) {
    const bool ct32 = st.tex.psm == PS2_GS_PSMCT32 || st.tex.psm == PS2_GS_PSMZ32;
    if (!st.textured || !ct32 || st.tex.tfx != 0) {
        return nullptr;
    }
    const bool bilinear = st.tex.bilinear;
    if (st.fst) {
        return bilinear ? byWrap<2, false>(st) : byWrap<1, false>(st);
    }
    return bilinear ? byWrap<2, true>(st) : byWrap<1, true>(st);
}

#else

RowsFunction selectVectorRows(const DrawState&) {
    return nullptr;
}

#endif

}  // namespace console::gs
