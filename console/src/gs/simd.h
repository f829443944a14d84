// Lane helpers of the rasterizer: a pair of doubles for the triangle set-up (SSE2 lanes, or
// two scalars without SSE2, the same bits either way), and the SSE2 helpers for the pixel
// loop's common case: bilinear filtering and modulation of
// 0xAABBGGRR colours held as 16-bit lanes. They give exactly the results of the scalar code
// in texture.h and span.cpp (same weights, same truncations).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#define BLOCKBREAK_GS_SSE2 1
#include <emmintrin.h>
#endif

namespace console::gs {

// Whether this build has SSE2 lanes (every x86-64 build does).
#if BLOCKBREAK_GS_SSE2
inline constexpr bool kHasSse2 = true;
#else
inline constexpr bool kHasSse2 = false;
#endif

}  // namespace console::gs

namespace console::gs::simd {

// Two doubles worked on side by side. Every operation is the scalar one per lane, so both
// forms give the same bits.
#if BLOCKBREAK_GS_SSE2
class DoublePair {
  public:
    DoublePair(double first, double second) : v_(_mm_set_pd(second, first)) {}
    static DoublePair both(double x) { return DoublePair(_mm_set1_pd(x)); }
    friend DoublePair operator+(DoublePair a, DoublePair b) {
        return DoublePair(_mm_add_pd(a.v_, b.v_));
    }
    friend DoublePair operator-(DoublePair a, DoublePair b) {
        return DoublePair(_mm_sub_pd(a.v_, b.v_));
    }
    friend DoublePair operator*(DoublePair a, DoublePair b) {
        return DoublePair(_mm_mul_pd(a.v_, b.v_));
    }
    // max then min: a NaN lane becomes lo, as (x > lo ? x : lo) does.
    DoublePair clamp(double lo, double hi) const {
        return DoublePair(_mm_min_pd(_mm_max_pd(v_, _mm_set1_pd(lo)), _mm_set1_pd(hi)));
    }
    double first() const { return _mm_cvtsd_f64(v_); }
    double second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v_, v_)); }
    // Truncation of both lanes (values already in range).
    int64_t firstInt() const { return _mm_cvttsd_si64(v_); }
    int64_t secondInt() const { return _mm_cvttsd_si64(_mm_unpackhi_pd(v_, v_)); }

  private:
    explicit DoublePair(__m128d v) : v_(v) {}
    __m128d v_;
};
#else
class DoublePair {
  public:
    DoublePair(double first, double second) : a_(first), b_(second) {}
    static DoublePair both(double x) { return {x, x}; }
    friend DoublePair operator+(DoublePair x, DoublePair y) { return {x.a_ + y.a_, x.b_ + y.b_}; }
    friend DoublePair operator-(DoublePair x, DoublePair y) { return {x.a_ - y.a_, x.b_ - y.b_}; }
    friend DoublePair operator*(DoublePair x, DoublePair y) { return {x.a_ * y.a_, x.b_ * y.b_}; }
    DoublePair clamp(double lo, double hi) const {
        return {clampOne(a_, lo, hi), clampOne(b_, lo, hi)};
    }
    double first() const { return a_; }
    double second() const { return b_; }
    int64_t firstInt() const { return static_cast<int64_t>(a_); }
    int64_t secondInt() const { return static_cast<int64_t>(b_); }

  private:
    static double clampOne(double x, double lo, double hi) {
        x = x > lo ? x : lo;
        return x < hi ? x : hi;
    }
    double a_, b_;
};
#endif

#if BLOCKBREAK_GS_SSE2

// The four channels of a colour in the low four 16-bit lanes.
inline __m128i unpack(uint32_t c) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_setzero_si128());
}

// Two colours: a in lanes 0-3, b in lanes 4-7.
inline __m128i unpack2(uint32_t a, uint32_t b) {
    const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                            _mm_cvtsi32_si128(static_cast<int>(b)));
    return _mm_unpacklo_epi8(pair, _mm_setzero_si128());
}

// Weights 256 - f in lanes 0-3 and f in lanes 4-7.
inline __m128i weights(uint32_t f) {
    const __m128i all = _mm_set1_epi16(static_cast<short>(f));
    // (f ^ 0xFFFF) + 257 = 256 - f in the low lanes; the high lanes stay f.
    const __m128i flip = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
    const __m128i add = _mm_set_epi16(0, 0, 0, 0, 257, 257, 257, 257);
    return _mm_add_epi16(_mm_xor_si128(all, flip), add);
}

// Bilinear blend of texels t00, t10 (top row) and t01, t11 with 8-bit fractions fu, fv:
// rows first, then between them, each step truncating like lerpLanes.
inline __m128i bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fu,
                        uint32_t fv) {
    const __m128i wu = weights(fu);
    const __m128i top = _mm_mullo_epi16(unpack2(t00, t10), wu);
    const __m128i bottom = _mm_mullo_epi16(unpack2(t01, t11), wu);
    // Lanes 0-3: the top row's sum, lanes 4-7: the bottom row's.
    __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(top, bottom), _mm_unpackhi_epi64(top, bottom));
    rows = _mm_mullo_epi16(_mm_srli_epi16(rows, 8), weights(fv));
    return _mm_srli_epi16(_mm_add_epi16(rows, _mm_srli_si128(rows, 8)), 8);
}

// Gouraud colour in 16.16 fixed point (four 32-bit lanes) as 16-bit lanes clamped to 0..255.
inline __m128i colour(__m128i fixed) {
    const __m128i c = _mm_srai_epi32(fixed, 16);
    const __m128i packed = _mm_packs_epi32(c, c);
    return _mm_min_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// Modulate: min(255, T * C >> 7) per channel; alpha from the texture only with TCC.
inline uint32_t modulate(__m128i texel, __m128i vertex, bool tcc) {
    __m128i product = _mm_srli_epi16(_mm_mullo_epi16(texel, vertex), 7);
    if (!tcc) {
        const __m128i alpha = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
        product = _mm_or_si128(_mm_andnot_si128(alpha, product), _mm_and_si128(alpha, vertex));
    }
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, product)));
}

#endif

}  // namespace console::gs::simd
