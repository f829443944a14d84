// Shading a pixel batch eight pixels at a time with AVX2, chosen at run time where the
// processor has it: the SSE2 loop's steps in 256-bit lanes, with gathered texel reads. Each
// 128-bit half works as the SSE2 loop does on four pixels, so every lane has the same bits.
#include "gs/pixel_batch.h"

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER
#include <immintrin.h>
#endif

#include <algorithm>

#include "gs/memory_layout.h"

namespace console::gs {

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER

#define BLOCKBREAK_AVX2 BLOCKBREAK_AVX2_CODE

bool hasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

namespace {

BLOCKBREAK_AVX2 inline __m256i lerp16(__m256i a, __m256i b, __m256i w) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(a, inverse), _mm256_mullo_epi16(b, w)), 8);
}

// Eight 32-bit weights as 16-bit lanes over each pixel's channels: pixels 0, 1 | 4, 5 in low
// and 2, 3 | 6, 7 in high, the order the byte unpacks give.
BLOCKBREAK_AVX2 inline void spreadWeights(__m256i w, __m256i& low, __m256i& high) {
    const __m256i packed = _mm256_packs_epi32(w, w);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    low = _mm256_unpacklo_epi32(pairs, pairs);
    high = _mm256_unpackhi_epi32(pairs, pairs);
}

BLOCKBREAK_AVX2 inline __m256i gather(const uint32_t* mem, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), index, 4);
}

// The texels at the eight word indices (left) and the words after them (right), each pair
// read as one 64-bit word: the gathers return pixels 0, 1 | 2, 3 and 4, 5 | 6, 7 as pairs,
// which are split and put back in the lanes' order.
BLOCKBREAK_AVX2 inline void pairs(const uint32_t* mem, __m256i index, __m256i& left,
                                  __m256i& right) {
    const auto* base = reinterpret_cast<const long long*>(mem);
    const __m256 low =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(index), 4));
    const __m256 high =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(index, 1), 4));
    // Pixels 0, 1, 4, 5 | 2, 3, 6, 7, then in order.
    left = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
        _MM_SHUFFLE(3, 1, 2, 0));
    right = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))),
        _MM_SHUFFLE(3, 1, 2, 0));
}

// Pixels i and i + 4 of a batch array with four values per pixel, as the two halves.
BLOCKBREAK_AVX2 inline __m256 pixelPair(const float* values, int i) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(values + i * 4)),
                                _mm_load_ps(values + (i + 4) * 4), 1);
}
BLOCKBREAK_AVX2 inline __m256i pixelPair(const int32_t* values, int i) {
    const auto* v = reinterpret_cast<const __m128i*>(values);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(v + i)),
                                   _mm_load_si128(v + i + 4), 1);
}

// The 16.16 colours of pixels i, i + 1 | i + 4, i + 5 as channels clamped to 0..255.
BLOCKBREAK_AVX2 inline __m256i vertexColour(const int32_t* colour, int i) {
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(pixelPair(colour, i), 16),
                                              _mm256_srai_epi32(pixelPair(colour, i + 1), 16));
    return _mm256_min_epi16(_mm256_max_epi16(packed, _mm256_setzero_si256()),
                            _mm256_set1_epi16(255));
}

// Modulate: min(255, T * C >> 7) (the later pack saturates); the alpha lanes of vertexAlpha
// take the vertex's alpha.
BLOCKBREAK_AVX2 inline __m256i modulate(__m256i texel, __m256i vertex, __m256i vertexAlpha) {
    const __m256i product = _mm256_srli_epi16(_mm256_mullo_epi16(texel, vertex), 7);
    return _mm256_or_si256(_mm256_andnot_si256(vertexAlpha, product),
                           _mm256_and_si256(vertexAlpha, vertex));
}

// Whether the n indices run on in order from the first.
BLOCKBREAK_AVX2 inline bool inOrder(const uint32_t* indices, int n) {
    const __m256i expected = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(indices[0])),
                                              _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i same =
        _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices)), expected);
    const int live = (1 << n) - 1;
    return (_mm256_movemask_ps(_mm256_castsi256_ps(same)) & live) == live;
}

// Writes the shaded pixels i.. of the batch (up to eight) and their depths. Where their frame
// words and depth words each run on in order, as the pixels of a row usually do, each is
// written with one masked store; else one pixel after another. Either way every word ends as
// the one-pixel order leaves it: words in order hold no repeats, and a pixel's depth word is
// its frame word or in rows apart from the frame's.
BLOCKBREAK_AVX2 inline void writeGroup(const BatchShading& sh, const PixelBatch& batch, int i,
                                       __m256i pixels) {
    const int n = std::min(8, batch.count - i);
    if (!inOrder(batch.frameIndex + i, n) || (sh.depthWrite && !inOrder(batch.depthIndex + i, n))) {
        alignas(32) uint32_t out[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), pixels);
        writeBatch(sh, batch, i, n, out);
        return;
    }
    const __m256i live =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* const frame = reinterpret_cast<int*>(sh.mem + batch.frameIndex[i]);
    _mm256_maskstore_epi32(frame, live, pixels);
    if (sh.depthWrite) {
        auto* const words = reinterpret_cast<int*>(sh.mem + batch.depthIndex[i]);
        const __m256i kept = _mm256_and_si256(_mm256_maskload_epi32(words, live),
                                              _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
        const __m256i depth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(batch.depth + i));
        _mm256_maskstore_epi32(words, live, _mm256_or_si256(kept, depth));
    }
}

}  // namespace

template <int kTex, bool kPersp>
BLOCKBREAK_AVX2 void shadeBatchAvx2(const BatchShading& sh, PixelBatch& batch) {
    const uint32_t* const mem = sh.mem;
    const __m256i maskU = _mm256_set1_epi32(static_cast<int>(sh.maskU));
    const __m256i maskV = _mm256_set1_epi32(static_cast<int>(sh.maskV));
    const __m256i base = _mm256_set1_epi32(static_cast<int>(sh.texBase));
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(sh.texStride));
    const __m256i wordMask = _mm256_set1_epi32(static_cast<int>(kWordMask));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i vertexAlpha =
        sh.tcc ? _mm256_setzero_si256()
               : _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
    const __m256i alphaBit = _mm256_set1_epi32(static_cast<int>(sh.alphaBit));
    const __m256 scaleU = _mm256_set1_ps(sh.scaleU), scaleV = _mm256_set1_ps(sh.scaleV);

    for (int i = 0; i < batch.count; i += 8) {
        // Pixels i..i+3 in the low halves, i+4..i+7 in the high halves, then transposed
        // within each half: S, T, Q of pixels i..i+7 in order.
        const __m256 p0 = pixelPair(batch.coords, i), p1 = pixelPair(batch.coords, i + 1);
        const __m256 p2 = pixelPair(batch.coords, i + 2), p3 = pixelPair(batch.coords, i + 3);
        const __m256 a = _mm256_unpacklo_ps(p0, p1), b = _mm256_unpacklo_ps(p2, p3);
        const __m256 e = _mm256_unpackhi_ps(p0, p1), f = _mm256_unpackhi_ps(p2, p3);
        const __m256 s = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 t = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 q = _mm256_shuffle_ps(e, f, _MM_SHUFFLE(1, 0, 1, 0));
        __m256i tu, tv;
        if constexpr (kPersp) {
            const __m256 rq = _mm256_div_ps(_mm256_set1_ps(1.0f), q);
            const __m256 lo = _mm256_set1_ps(-1.0e9f), hi = _mm256_set1_ps(1.0e9f);
            tu = _mm256_cvttps_epi32(
                _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_mul_ps(s, rq), scaleU), lo), hi));
            tv = _mm256_cvttps_epi32(
                _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_mul_ps(t, rq), scaleV), lo), hi));
        } else {
            tu = _mm256_castps_si256(s);
            tv = _mm256_castps_si256(t);
        }

        __m256i texLow, texHigh;
        const __m256i zero = _mm256_setzero_si256();
        if constexpr (kTex == 1) {
            const __m256i u = _mm256_and_si256(_mm256_srai_epi32(tu, 16), maskU);
            const __m256i v = _mm256_and_si256(_mm256_srai_epi32(tv, 16), maskV);
            const __m256i row = _mm256_add_epi32(base, _mm256_madd_epi16(v, stride));
            const __m256i texels =
                gather(mem, _mm256_and_si256(_mm256_add_epi32(row, u), wordMask));
            texLow = _mm256_unpacklo_epi8(texels, zero);
            texHigh = _mm256_unpackhi_epi8(texels, zero);
        } else {
            tu = _mm256_sub_epi32(tu, _mm256_set1_epi32(0x8000));
            tv = _mm256_sub_epi32(tv, _mm256_set1_epi32(0x8000));
            const __m256i byte = _mm256_set1_epi32(0xFF);
            const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(tu, 8), byte);
            const __m256i fv = _mm256_and_si256(_mm256_srli_epi32(tv, 8), byte);
            const __m256i iu = _mm256_srai_epi32(tu, 16), iv = _mm256_srai_epi32(tv, 16);
            const __m256i u0 = _mm256_and_si256(iu, maskU);
            const __m256i u1 = _mm256_and_si256(_mm256_add_epi32(iu, one), maskU);
            const __m256i row0 =
                _mm256_add_epi32(base, _mm256_madd_epi16(_mm256_and_si256(iv, maskV), stride));
            const __m256i row1 = _mm256_add_epi32(
                base,
                _mm256_madd_epi16(_mm256_and_si256(_mm256_add_epi32(iv, one), maskV), stride));
            const __m256i at0 = _mm256_and_si256(_mm256_add_epi32(row0, u0), wordMask);
            const __m256i at1 = _mm256_and_si256(_mm256_add_epi32(row1, u0), wordMask);
            __m256i t00, t10, t01, t11;
            // Where every right-hand texel is the word after its left-hand one (no wrap at
            // the texture's right edge nor at the end of memory), each pair is read at once.
            const __m256i atRightEdge = _mm256_cmpeq_epi32(u0, maskU);
            const __m256i atMemoryEnd = _mm256_or_si256(_mm256_cmpeq_epi32(at0, wordMask),
                                                        _mm256_cmpeq_epi32(at1, wordMask));
            const __m256i apart = _mm256_or_si256(atRightEdge, atMemoryEnd);
            if (_mm256_testz_si256(apart, apart)) {
                pairs(mem, at0, t00, t10);
                pairs(mem, at1, t01, t11);
            } else {
                t00 = gather(mem, at0);
                t10 = gather(mem, _mm256_and_si256(_mm256_add_epi32(row0, u1), wordMask));
                t01 = gather(mem, at1);
                t11 = gather(mem, _mm256_and_si256(_mm256_add_epi32(row1, u1), wordMask));
            }
            __m256i wuLow, wuHigh, wvLow, wvHigh;
            spreadWeights(fu, wuLow, wuHigh);
            spreadWeights(fv, wvLow, wvHigh);
            const __m256i topLow =
                lerp16(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), wuLow);
            const __m256i bottomLow =
                lerp16(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), wuLow);
            const __m256i topHigh =
                lerp16(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), wuHigh);
            const __m256i bottomHigh =
                lerp16(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), wuHigh);
            texLow = lerp16(topLow, bottomLow, wvLow);
            texHigh = lerp16(topHigh, bottomHigh, wvHigh);
        }

        const __m256i vertexLow = vertexColour(batch.colour, i);
        const __m256i vertexHigh = vertexColour(batch.colour, i + 2);
        const __m256i pixels =
            _mm256_or_si256(_mm256_packus_epi16(modulate(texLow, vertexLow, vertexAlpha),
                                                modulate(texHigh, vertexHigh, vertexAlpha)),
                            alphaBit);
        writeGroup(sh, batch, i, pixels);
    }
    batch.count = 0;
}

template void shadeBatchAvx2<1, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx2<1, true>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx2<2, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx2<2, true>(const BatchShading&, PixelBatch&);

#endif

}  // namespace console::gs
