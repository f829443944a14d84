// Shading a pixel batch sixteen pixels at a time with AVX-512, chosen at run time where the
// processor has it: the AVX2 loop's steps in 512-bit lanes. Each 128-bit quarter works as the
// SSE2 loop does on four pixels, so every lane has the same bits.

// GCC 12's AVX-512 intrinsics start some vectors from a deliberately undefined value, which
// its own uninitialized-use check then reports; it must be off before they are included.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "gs/pixel_batch.h"

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER
#include <immintrin.h>
#endif

#include <algorithm>

#include "gs/memory_layout.h"

namespace console::gs {

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER

#define BLOCKBREAK_AVX512 BLOCKBREAK_AVX512_CODE

bool hasAvx512() {
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512;
}

namespace {

BLOCKBREAK_AVX512 inline __m512i lerp16(__m512i a, __m512i b, __m512i w) {
    const __m512i inverse = _mm512_sub_epi16(_mm512_set1_epi16(256), w);
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(a, inverse), _mm512_mullo_epi16(b, w)), 8);
}

// Sixteen 32-bit weights as 16-bit lanes over each pixel's channels: in every quarter, its
// pixels 0, 1 in low and 2, 3 in high, the order the byte unpacks give.
BLOCKBREAK_AVX512 inline void spreadWeights(__m512i w, __m512i& low, __m512i& high) {
    const __m512i packed = _mm512_packs_epi32(w, w);
    const __m512i pairs = _mm512_unpacklo_epi16(packed, packed);
    low = _mm512_unpacklo_epi32(pairs, pairs);
    high = _mm512_unpackhi_epi32(pairs, pairs);
}

BLOCKBREAK_AVX512 inline __m512i gather(const uint32_t* mem, __m512i index) {
    return _mm512_i32gather_epi32(index, mem, 4);
}

// The texels at the sixteen word indices (left) and the words after them (right), each pair
// read as one 64-bit word: eight pairs per gather, then split into the lanes' order.
BLOCKBREAK_AVX512 inline void pairs(const uint32_t* mem, __m512i index, __m512i& left,
                                    __m512i& right) {
    const __m512i low = _mm512_i32gather_epi64(_mm512_castsi512_si256(index), mem, 4);
    const __m512i high = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(index, 1), mem, 4);
    const __m512i evens =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    left = _mm512_permutex2var_epi32(low, evens, high);
    right = _mm512_permutex2var_epi32(low, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), high);
}

// Pixels i, i + 4, i + 8 and i + 12 of a batch array with four values per pixel, as the
// four quarters.
BLOCKBREAK_AVX512 inline __m512 pixelQuad(const float* values, int i) {
    __m512 v = _mm512_castps128_ps512(_mm_load_ps(values + i * 4));
    v = _mm512_insertf32x4(v, _mm_load_ps(values + (i + 4) * 4), 1);
    v = _mm512_insertf32x4(v, _mm_load_ps(values + (i + 8) * 4), 2);
    return _mm512_insertf32x4(v, _mm_load_ps(values + (i + 12) * 4), 3);
}
BLOCKBREAK_AVX512 inline __m512i pixelQuad(const int32_t* values, int i) {
    const auto* v = reinterpret_cast<const __m128i*>(values);
    __m512i q = _mm512_castsi128_si512(_mm_load_si128(v + i));
    q = _mm512_inserti32x4(q, _mm_load_si128(v + i + 4), 1);
    q = _mm512_inserti32x4(q, _mm_load_si128(v + i + 8), 2);
    return _mm512_inserti32x4(q, _mm_load_si128(v + i + 12), 3);
}

// The 16.16 colours of pixels i, i + 1 of every quarter as channels clamped to 0..255.
BLOCKBREAK_AVX512 inline __m512i vertexColour(const int32_t* colour, int i) {
    const __m512i packed = _mm512_packs_epi32(_mm512_srai_epi32(pixelQuad(colour, i), 16),
                                              _mm512_srai_epi32(pixelQuad(colour, i + 1), 16));
    return _mm512_min_epi16(_mm512_max_epi16(packed, _mm512_setzero_si512()),
                            _mm512_set1_epi16(255));
}

// Modulate: min(255, T * C >> 7) (the later pack saturates); the alpha lanes of vertexAlpha
// take the vertex's alpha.
BLOCKBREAK_AVX512 inline __m512i modulate(__m512i texel, __m512i vertex, __m512i vertexAlpha) {
    const __m512i product = _mm512_srli_epi16(_mm512_mullo_epi16(texel, vertex), 7);
    return _mm512_or_si512(_mm512_andnot_si512(vertexAlpha, product),
                           _mm512_and_si512(vertexAlpha, vertex));
}

// Writes the shaded pixels i.. of the batch (up to sixteen, pixels[k] for pixel i + k) and
// their depths. Where their frame words and depth words each run on in order, as the pixels of
// a row usually do, each is written with one store; else one pixel after another. Either way
// every word ends as the one-pixel order leaves it: words in order hold no repeats, and a
// pixel's depth word is its frame word or in rows apart from the frame's.
BLOCKBREAK_AVX512 inline bool inOrder(const uint32_t* indices, __mmask16 live) {
    const __m512i expected =
        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(indices[0])),
                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return (_mm512_cmpeq_epi32_mask(_mm512_loadu_si512(indices), expected) & live) == live;
}

BLOCKBREAK_AVX512 inline void writeGroup(const BatchShading& sh, const PixelBatch& batch, int i,
                                         __m512i pixels) {
    const int n = std::min(16, batch.count - i);
    const __mmask16 live = static_cast<__mmask16>((1u << n) - 1);
    const uint32_t frame = batch.frameIndex[i], depth = batch.depthIndex[i];
    if (!inOrder(batch.frameIndex + i, live) ||
        (sh.depthWrite && !inOrder(batch.depthIndex + i, live))) {
        alignas(64) uint32_t out[16];
        _mm512_store_si512(out, pixels);
        writeBatch(sh, batch, i, n, out);
        return;
    }
    _mm512_mask_storeu_epi32(sh.mem + frame, live, pixels);
    if (sh.depthWrite) {
        uint32_t* const words = sh.mem + depth;
        const __m512i kept = _mm512_and_si512(_mm512_maskz_loadu_epi32(live, words),
                                              _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
        _mm512_mask_storeu_epi32(words, live,
                                 _mm512_or_si512(kept, _mm512_loadu_si512(batch.depth + i)));
    }
}

}  // namespace

template <int kTex, bool kPersp>
BLOCKBREAK_AVX512 void shadeBatchAvx512(const BatchShading& sh, PixelBatch& batch) {
    const uint32_t* const mem = sh.mem;
    const __m512i maskU = _mm512_set1_epi32(static_cast<int>(sh.maskU));
    const __m512i maskV = _mm512_set1_epi32(static_cast<int>(sh.maskV));
    const __m512i base = _mm512_set1_epi32(static_cast<int>(sh.texBase));
    const __m512i stride = _mm512_set1_epi32(static_cast<int>(sh.texStride));
    const __m512i wordMask = _mm512_set1_epi32(static_cast<int>(kWordMask));
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i vertexAlpha =
        sh.tcc ? _mm512_setzero_si512()
               : _mm512_broadcast_i32x4(_mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1));
    const __m512i alphaBit = _mm512_set1_epi32(static_cast<int>(sh.alphaBit));
    const __m512 scaleU = _mm512_set1_ps(sh.scaleU), scaleV = _mm512_set1_ps(sh.scaleV);
    const __m512i zero = _mm512_setzero_si512();

    for (int i = 0; i < batch.count; i += 16) {
        // Pixels i..i+3 in the first quarters, i+4..i+7 in the second and so on, then
        // transposed within each quarter: S, T, Q of pixels i..i+15 in order.
        const __m512 p0 = pixelQuad(batch.coords, i), p1 = pixelQuad(batch.coords, i + 1);
        const __m512 p2 = pixelQuad(batch.coords, i + 2), p3 = pixelQuad(batch.coords, i + 3);
        const __m512 a = _mm512_unpacklo_ps(p0, p1), b = _mm512_unpacklo_ps(p2, p3);
        const __m512 e = _mm512_unpackhi_ps(p0, p1), f = _mm512_unpackhi_ps(p2, p3);
        const __m512 s = _mm512_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 t = _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));
        const __m512 q = _mm512_shuffle_ps(e, f, _MM_SHUFFLE(1, 0, 1, 0));
        __m512i tu, tv;
        if constexpr (kPersp) {
            const __m512 rq = _mm512_div_ps(_mm512_set1_ps(1.0f), q);
            const __m512 lo = _mm512_set1_ps(-1.0e9f), hi = _mm512_set1_ps(1.0e9f);
            tu = _mm512_cvttps_epi32(
                _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(_mm512_mul_ps(s, rq), scaleU), lo), hi));
            tv = _mm512_cvttps_epi32(
                _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(_mm512_mul_ps(t, rq), scaleV), lo), hi));
        } else {
            tu = _mm512_castps_si512(s);
            tv = _mm512_castps_si512(t);
        }

        __m512i texLow, texHigh;
        if constexpr (kTex == 1) {
            const __m512i u = _mm512_and_si512(_mm512_srai_epi32(tu, 16), maskU);
            const __m512i v = _mm512_and_si512(_mm512_srai_epi32(tv, 16), maskV);
            const __m512i row = _mm512_add_epi32(base, _mm512_madd_epi16(v, stride));
            const __m512i texels =
                gather(mem, _mm512_and_si512(_mm512_add_epi32(row, u), wordMask));
            texLow = _mm512_unpacklo_epi8(texels, zero);
            texHigh = _mm512_unpackhi_epi8(texels, zero);
        } else {
            tu = _mm512_sub_epi32(tu, _mm512_set1_epi32(0x8000));
            tv = _mm512_sub_epi32(tv, _mm512_set1_epi32(0x8000));
            const __m512i byte = _mm512_set1_epi32(0xFF);
            const __m512i fu = _mm512_and_si512(_mm512_srli_epi32(tu, 8), byte);
            const __m512i fv = _mm512_and_si512(_mm512_srli_epi32(tv, 8), byte);
            const __m512i iu = _mm512_srai_epi32(tu, 16), iv = _mm512_srai_epi32(tv, 16);
            const __m512i u0 = _mm512_and_si512(iu, maskU);
            const __m512i u1 = _mm512_and_si512(_mm512_add_epi32(iu, one), maskU);
            const __m512i row0 =
                _mm512_add_epi32(base, _mm512_madd_epi16(_mm512_and_si512(iv, maskV), stride));
            const __m512i row1 = _mm512_add_epi32(
                base,
                _mm512_madd_epi16(_mm512_and_si512(_mm512_add_epi32(iv, one), maskV), stride));
            const __m512i at0 = _mm512_and_si512(_mm512_add_epi32(row0, u0), wordMask);
            const __m512i at1 = _mm512_and_si512(_mm512_add_epi32(row1, u0), wordMask);
            __m512i t00, t10, t01, t11;
            // Where every right-hand texel is the word after its left-hand one (no wrap at
            // the texture's right edge nor at the end of memory), each pair is read at once.
            const __mmask16 apart = _mm512_cmpeq_epi32_mask(u0, maskU) |
                                    _mm512_cmpeq_epi32_mask(at0, wordMask) |
                                    _mm512_cmpeq_epi32_mask(at1, wordMask);
            if (apart == 0) {
                pairs(mem, at0, t00, t10);
                pairs(mem, at1, t01, t11);
            } else {
                t00 = gather(mem, at0);
                t10 = gather(mem, _mm512_and_si512(_mm512_add_epi32(row0, u1), wordMask));
                t01 = gather(mem, at1);
                t11 = gather(mem, _mm512_and_si512(_mm512_add_epi32(row1, u1), wordMask));
            }
            __m512i wuLow, wuHigh, wvLow, wvHigh;
            spreadWeights(fu, wuLow, wuHigh);
            spreadWeights(fv, wvLow, wvHigh);
            const __m512i topLow =
                lerp16(_mm512_unpacklo_epi8(t00, zero), _mm512_unpacklo_epi8(t10, zero), wuLow);
            const __m512i bottomLow =
                lerp16(_mm512_unpacklo_epi8(t01, zero), _mm512_unpacklo_epi8(t11, zero), wuLow);
            const __m512i topHigh =
                lerp16(_mm512_unpackhi_epi8(t00, zero), _mm512_unpackhi_epi8(t10, zero), wuHigh);
            const __m512i bottomHigh =
                lerp16(_mm512_unpackhi_epi8(t01, zero), _mm512_unpackhi_epi8(t11, zero), wuHigh);
            texLow = lerp16(topLow, bottomLow, wvLow);
            texHigh = lerp16(topHigh, bottomHigh, wvHigh);
        }

        const __m512i vertexLow = vertexColour(batch.colour, i);
        const __m512i vertexHigh = vertexColour(batch.colour, i + 2);
        const __m512i pixels =
            _mm512_or_si512(_mm512_packus_epi16(modulate(texLow, vertexLow, vertexAlpha),
                                                modulate(texHigh, vertexHigh, vertexAlpha)),
                            alphaBit);
        writeGroup(sh, batch, i, pixels);
    }
    batch.count = 0;
}

template void shadeBatchAvx512<1, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<1, true>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<2, false>(const BatchShading&, PixelBatch&);
template void shadeBatchAvx512<2, true>(const BatchShading&, PixelBatch&);

#endif

}  // namespace console::gs
