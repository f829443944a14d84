// Shading a pixel batch four pixels at a time with SSE2: texture coordinates, texel
// addresses, the bilinear filter and modulation in lanes, each lane computing exactly what the
// one-pixel loop computes for its pixel.
#include "gs/pixel_batch.h"

#if BLOCKBREAK_GS_SSE2

#include <algorithm>

#include "gs/memory_layout.h"

namespace console::gs {

namespace {

// a + (b - a) * w / 256 in 16-bit lanes, truncated: (a * (256 - w) + b * w) >> 8. The sum
// stays below 65536 for 8-bit a, b and w in 0..255.
inline __m128i lerp16(__m128i a, __m128i b, __m128i w) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inverse), _mm_mullo_epi16(b, w)), 8);
}

// Four 32-bit lanes (values below 256) as 16-bit weights, each repeated over the four channel
// lanes of its pixel: pixels 0 and 1 in low, 2 and 3 in high.
inline void spreadWeights(__m128i w, __m128i& low, __m128i& high) {
    const __m128i packed = _mm_packs_epi32(w, w);
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// The words at four indices.
inline __m128i gather(const uint32_t* mem, const uint32_t* index) {
    return _mm_set_epi32(static_cast<int>(mem[index[3]]), static_cast<int>(mem[index[2]]),
                         static_cast<int>(mem[index[1]]), static_cast<int>(mem[index[0]]));
}

}  // namespace

template <int kTex, bool kPersp>
void shadeBatchSse2(const BatchShading& sh, PixelBatch& batch) {
    const uint32_t* const mem = sh.mem;
    const __m128i maskU = _mm_set1_epi32(static_cast<int>(sh.maskU));
    const __m128i maskV = _mm_set1_epi32(static_cast<int>(sh.maskV));
    const __m128i base = _mm_set1_epi32(static_cast<int>(sh.texBase));
    // Row (below 1024) times stride (below 4096) with one 16-bit multiply-add per lane.
    const __m128i stride = _mm_set1_epi32(static_cast<int>(sh.texStride));
    const __m128i wordMask = _mm_set1_epi32(static_cast<int>(kWordMask));
    const __m128i one = _mm_set1_epi32(1);
    // Alpha lanes taken from the vertex colour when the texture's alpha is not used.
    const __m128i vertexAlpha =
        sh.tcc ? _mm_setzero_si128() : _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alphaBit = _mm_set1_epi32(static_cast<int>(sh.alphaBit));
    const __m128 scaleU = _mm_set1_ps(sh.scaleU), scaleV = _mm_set1_ps(sh.scaleV);

    for (int i = 0; i < batch.count; i += 4) {
        __m128 c0 = _mm_load_ps(batch.coords + i * 4 + 0);
        __m128 c1 = _mm_load_ps(batch.coords + i * 4 + 4);
        __m128 c2 = _mm_load_ps(batch.coords + i * 4 + 8);
        __m128 c3 = _mm_load_ps(batch.coords + i * 4 + 12);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        __m128i tu, tv;
        if constexpr (kPersp) {
            // S * (1 / Q) * size, clamped and truncated as the one-pixel loop does.
            const __m128 rq = _mm_div_ps(_mm_set1_ps(1.0f), c2);
            const __m128 lo = _mm_set1_ps(-1.0e9f), hi = _mm_set1_ps(1.0e9f);
            tu = _mm_cvttps_epi32(
                _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_mul_ps(c0, rq), scaleU), lo), hi));
            tv = _mm_cvttps_epi32(
                _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_mul_ps(c1, rq), scaleV), lo), hi));
        } else {
            tu = _mm_castps_si128(c0);
            tv = _mm_castps_si128(c1);
        }

        __m128i texLow, texHigh;  // filtered texels, pixels 0-1 and 2-3 in 16-bit lanes
        alignas(16) uint32_t index[16];
        if constexpr (kTex == 1) {
            const __m128i u = _mm_and_si128(_mm_srai_epi32(tu, 16), maskU);
            const __m128i v = _mm_and_si128(_mm_srai_epi32(tv, 16), maskV);
            const __m128i row = _mm_add_epi32(base, _mm_madd_epi16(v, stride));
            _mm_store_si128(reinterpret_cast<__m128i*>(index),
                            _mm_and_si128(_mm_add_epi32(row, u), wordMask));
            const __m128i texels = gather(mem, index);
            texLow = _mm_unpacklo_epi8(texels, _mm_setzero_si128());
            texHigh = _mm_unpackhi_epi8(texels, _mm_setzero_si128());
        } else {
            // Half a texel back puts the four taps' centres around the sample point.
            tu = _mm_sub_epi32(tu, _mm_set1_epi32(0x8000));
            tv = _mm_sub_epi32(tv, _mm_set1_epi32(0x8000));
            const __m128i byte = _mm_set1_epi32(0xFF);
            const __m128i fu = _mm_and_si128(_mm_srli_epi32(tu, 8), byte);
            const __m128i fv = _mm_and_si128(_mm_srli_epi32(tv, 8), byte);
            const __m128i iu = _mm_srai_epi32(tu, 16), iv = _mm_srai_epi32(tv, 16);
            const __m128i u0 = _mm_and_si128(iu, maskU);
            const __m128i u1 = _mm_and_si128(_mm_add_epi32(iu, one), maskU);
            const __m128i row0 =
                _mm_add_epi32(base, _mm_madd_epi16(_mm_and_si128(iv, maskV), stride));
            const __m128i row1 = _mm_add_epi32(
                base, _mm_madd_epi16(_mm_and_si128(_mm_add_epi32(iv, one), maskV), stride));
            auto* out = reinterpret_cast<__m128i*>(index);
            _mm_store_si128(out + 0, _mm_and_si128(_mm_add_epi32(row0, u0), wordMask));
            _mm_store_si128(out + 1, _mm_and_si128(_mm_add_epi32(row0, u1), wordMask));
            _mm_store_si128(out + 2, _mm_and_si128(_mm_add_epi32(row1, u0), wordMask));
            _mm_store_si128(out + 3, _mm_and_si128(_mm_add_epi32(row1, u1), wordMask));
            const __m128i t00 = gather(mem, index + 0), t10 = gather(mem, index + 4);
            const __m128i t01 = gather(mem, index + 8), t11 = gather(mem, index + 12);
            const __m128i zero = _mm_setzero_si128();
            __m128i wuLow, wuHigh, wvLow, wvHigh;
            spreadWeights(fu, wuLow, wuHigh);
            spreadWeights(fv, wvLow, wvHigh);
            // Along U in both texel rows, then between the rows.
            const __m128i topLow =
                lerp16(_mm_unpacklo_epi8(t00, zero), _mm_unpacklo_epi8(t10, zero), wuLow);
            const __m128i bottomLow =
                lerp16(_mm_unpacklo_epi8(t01, zero), _mm_unpacklo_epi8(t11, zero), wuLow);
            const __m128i topHigh =
                lerp16(_mm_unpackhi_epi8(t00, zero), _mm_unpackhi_epi8(t10, zero), wuHigh);
            const __m128i bottomHigh =
                lerp16(_mm_unpackhi_epi8(t01, zero), _mm_unpackhi_epi8(t11, zero), wuHigh);
            texLow = lerp16(topLow, bottomLow, wvLow);
            texHigh = lerp16(topHigh, bottomHigh, wvHigh);
        }

        // 16.16 channels to integers clamped to 0..255.
        auto channels = [&](int pixel) {
            return _mm_srai_epi32(
                _mm_load_si128(reinterpret_cast<const __m128i*>(batch.colour + pixel * 4)), 16);
        };
        const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(255);
        const __m128i vertexLow =
            _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(channels(i), channels(i + 1)), zero), max);
        const __m128i vertexHigh = _mm_min_epi16(
            _mm_max_epi16(_mm_packs_epi32(channels(i + 2), channels(i + 3)), zero), max);
        // Modulate: min(255, T * C >> 7); the pack saturates.
        auto modulate = [&](__m128i texel, __m128i vertex) {
            const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(texel, vertex), 7);
            return _mm_or_si128(_mm_andnot_si128(vertexAlpha, product),
                                _mm_and_si128(vertexAlpha, vertex));
        };
        const __m128i pixels = _mm_or_si128(
            _mm_packus_epi16(modulate(texLow, vertexLow), modulate(texHigh, vertexHigh)), alphaBit);
        alignas(16) uint32_t out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), pixels);
        writeBatch(sh, batch, i, std::min(4, batch.count - i), out);
    }
    batch.count = 0;
}

template void shadeBatchSse2<1, false>(const BatchShading&, PixelBatch&);
template void shadeBatchSse2<1, true>(const BatchShading&, PixelBatch&);
template void shadeBatchSse2<2, false>(const BatchShading&, PixelBatch&);
template void shadeBatchSse2<2, true>(const BatchShading&, PixelBatch&);

#if !BLOCKBREAK_GS_WIDER
// Where the wider loops cannot be built (SIMD that is not x86's, as in a browser), the
// processor checks say no and the wider shaders are never called.
bool hasAvx2() {
    return false;
}
bool hasAvx512() {
    return false;
}
template <int kTex, bool kPersp>
void shadeBatchAvx2(const BatchShading& sh, PixelBatch& batch) {
    shadeBatchSse2<kTex, kPersp>(sh, batch);
}
template <int kTex, bool kPersp>
void shadeBatchAvx512(const BatchShading& sh, PixelBatch& batch) {
    shadeBatchSse2<kTex, kPersp>(sh, batch);
}
template void shadeBatchAvx2<1, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx2<1, true>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx2<2, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx2<2, true>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<1, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<1, true>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<2, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<2, true>(const BatchShading&, PixelBatch&);
#endif

}  // namespace console::gs

#else

namespace console::gs {

bool hasAvx2() {
    return false;
}
bool hasAvx512() {
    return false;
}

}  // namespace console::gs

#endif
