// The font loop's rows with AVX2: eight pixels' depths tested, indices gathered and entries
// looked up at once, and their frame and depth words written with masked stores.
#include "gs/font_rows.h"

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER
#include <immintrin.h>
#endif

#include <algorithm>

#include "gs/memory_layout.h"

namespace console::gs {

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER

#define BLOCKBREAK_AVX2 BLOCKBREAK_AVX2_CODE

namespace {

// AxisWrap::apply() in eight lanes.
BLOCKBREAK_AVX2 inline __m256i wrapLanes(__m256i c, const AxisWrap& w) {
    c = _mm256_min_epi32(_mm256_max_epi32(c, _mm256_set1_epi32(w.lo)), _mm256_set1_epi32(w.hi));
    return _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(static_cast<int>(w.andMask))),
                           _mm256_set1_epi32(static_cast<int>(w.orMask)));
}

// Lanes whose word lies in [first, first + n).
BLOCKBREAK_AVX2 inline __m256i within(__m256i words, uint32_t first, int n) {
    const __m256i offset = _mm256_sub_epi32(words, _mm256_set1_epi32(static_cast<int>(first)));
    // offset < n, unsigned: the larger of the two is n only when offset is below it.
    const __m256i count = _mm256_set1_epi32(n);
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(offset, count), offset),
                               _mm256_set1_epi32(-1));
}

// One of 16 table entries for each lane's index (0 to 15).
BLOCKBREAK_AVX2 inline __m256i lookUp(const uint32_t* table, __m256i index, __m256i upper) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, index),
                              _mm256_permutevar8x32_epi32(high, index), upper);
}

// Writes the lanes of pass at words: the bits of keep from the word there, the others from
// value.
BLOCKBREAK_AVX2 inline void mergeWords(uint32_t* words, __m256i pass, __m256i keep, __m256i value) {
    auto* const at = reinterpret_cast<int*>(words);
    const __m256i old = _mm256_maskload_epi32(at, pass);
    _mm256_maskstore_epi32(
        at, pass, _mm256_or_si256(_mm256_andnot_si256(keep, value), _mm256_and_si256(old, keep)));
}

}  // namespace

BLOCKBREAK_AVX2 int64_t drawFontGroupsAvx2(const FontRow& row, int64_t x, int64_t right) {
    uint32_t* const mem = row.mem;
    auto* const words = reinterpret_cast<const int*>(mem);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i du = _mm256_set1_epi32(static_cast<int>(row.du));
    const __m256i dv = _mm256_set1_epi32(static_cast<int>(row.dv));
    __m256i u =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.u)), _mm256_mullo_epi32(lane, du));
    __m256i v =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.v)), _mm256_mullo_epi32(lane, dv));
    const __m256i du8 = _mm256_slli_epi32(du, 3), dv8 = _mm256_slli_epi32(dv, 3);
    const __m256i z = _mm256_set1_epi32(static_cast<int>(row.z));
    const __m256i depthBits = _mm256_set1_epi32(0xFFFFFF);
    const bool depthWrite = row.zte && row.zWrite;

    for (; x < right; x += 8) {
        const int n = static_cast<int>(std::min<int64_t>(8, right - x));
        const uint32_t f0 = (row.fRow + static_cast<uint32_t>(x)) & kWordMask;
        const uint32_t z0 = (row.zRow + static_cast<uint32_t>(x)) & kWordMask;
        // Runs of words that wrap at the end of memory, and depth words that are other
        // pixels' frame words, need the one-pixel order.
        if (f0 + static_cast<uint32_t>(n) > kLocalMemoryWords ||
            (row.zte && (z0 + static_cast<uint32_t>(n) > kLocalMemoryWords ||
                         (z0 != f0 && (z0 - f0 + 8u < 16u))))) {
            break;
        }
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane);

        // The texels' nibble addresses and words; a texel among the words the group writes
        // would be read after some of those writes one pixel at a time.
        const __m256i iu = wrapLanes(_mm256_srai_epi32(u, 16), row.wrapU);
        const __m256i iv = wrapLanes(_mm256_srai_epi32(v, 16), row.wrapV);
        const __m256i nibble = _mm256_and_si256(
            _mm256_add_epi32(
                _mm256_add_epi32(
                    _mm256_set1_epi32(static_cast<int>(row.texBase)),
                    _mm256_mullo_epi32(iv, _mm256_set1_epi32(static_cast<int>(row.texStride)))),
                iu),
            _mm256_set1_epi32(static_cast<int>(kNibbleMask)));
        const __m256i texelWords = _mm256_srli_epi32(nibble, 3);
        __m256i meets = within(texelWords, f0, n);
        if (depthWrite) {
            meets = _mm256_or_si256(meets, within(texelWords, z0, n));
        }
        if (!_mm256_testz_si256(meets, live)) {
            break;
        }

        __m256i pass = live;
        if (row.zte) {
            const __m256i old =
                _mm256_and_si256(_mm256_maskload_epi32(words + z0, live), depthBits);
            switch (row.ztst) {
                case 0:
                    pass = _mm256_setzero_si256();
                    break;
                case 2:  // z >= old (both below 2^24)
                    pass = _mm256_andnot_si256(_mm256_cmpgt_epi32(old, z), live);
                    break;
                case 3:
                    pass = _mm256_and_si256(_mm256_cmpgt_epi32(z, old), live);
                    break;
                default:
                    break;
            }
        }
        if (!_mm256_testz_si256(pass, pass)) {
            const __m256i texels =
                _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), words, texelWords, pass, 4);
            const __m256i index = _mm256_and_si256(
                _mm256_srlv_epi32(
                    texels, _mm256_slli_epi32(_mm256_and_si256(nibble, _mm256_set1_epi32(7)), 2)),
                _mm256_set1_epi32(0xF));
            const __m256i upper = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7));
            const __m256i value = lookUp(row.value, index, upper);
            const __m256i keep = lookUp(row.keep, index, upper);
            mergeWords(mem + f0, pass, keep, value);
            if (depthWrite) {
                // Read after the frame words are written: they may be these very words.
                mergeWords(mem + z0, pass, lookUp(row.depthKeep, index, upper), z);
            }
        }
        u = _mm256_add_epi32(u, du8);
        v = _mm256_add_epi32(v, dv8);
    }
    return x;
}

#endif

}  // namespace console::gs
