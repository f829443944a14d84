// Listing a group of neighbouring pixels of one row into a pixel batch at once: the depth test
// "greater", the check and marks of the waiting stamps, and the appending of the pixels that
// pass, four pixels at a time with SSE2 or eight with AVX2. A group lists the same pixels with
// the same attributes and sets the same stamps as listing them one after another; only the
// points where the batch is shaded may differ, which changes no word of local memory.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "gs/memory_layout.h"
#include "gs/pixel_batch.h"

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_AVX2
#include <immintrin.h>
#endif

namespace console::gs {

#if BLOCKBREAK_GS_SSE2

// A row's attributes at its next pixel: Z in 16.16, S, T, Q (or U, V as integers) and the
// 16.16 colour. The steps from pixel to pixel are in the same form.
struct PixelAttributes {
    uint64_t z = 0;
    __m128 coords{};
    __m128i colour{};
};

// A group of pixels listed at once: n pixels (1 to the lanes' width) from word zIndex of the
// depth buffer and fIndex of the frame, none past the end of local memory nor past stamp slot
// 4095, with depths within the 24-bit buffer's range. The batch holds fewer than
// PixelBatch::kCapacity pixels before; the group may take it up to kCapacity + kLanes - 1.
struct PixelGroup {
    int n;
    uint32_t zIndex, fIndex;
    bool sharedSlots;  // the frame's stamp slots are the depth buffer's
};

// S, T, Q step by a float addition per pixel, in order: the n-th pixel's coordinates are not
// the first's plus n steps. U and V step as integers.
template <bool kPersp>
inline __m128 nextCoords(__m128 coords, __m128 step) {
    if constexpr (kPersp) {
        return _mm_add_ps(coords, step);
    } else {
        return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(coords), _mm_castps_si128(step)));
    }
}

// Appends the coordinates and colours of a group's pixels as one pixel after another does:
// every pixel is written at the end of the list, which moves on past the drawn ones only
// (bit k of drawn for pixel k). The attributes step past the group, Z excepted.
template <bool kPersp, bool kGouraud>
inline void appendCoordsAndColours(PixelBatch& batch, int n, unsigned drawn, PixelAttributes& at,
                                   const PixelAttributes& step) {
    int slot = batch.count;
    for (int k = 0; k < n; ++k) {
        _mm_store_ps(batch.coords + slot * 4, at.coords);
        _mm_store_si128(reinterpret_cast<__m128i*>(batch.colour + slot * 4), at.colour);
        slot += static_cast<int>((drawn >> k) & 1);
        at.coords = nextCoords<kPersp>(at.coords, step.coords);
        if constexpr (kGouraud) {
            at.colour = _mm_add_epi32(at.colour, step.colour);
        }
    }
}

// Four pixels at a time with SSE2.
class Sse2PixelGroups {
  public:
    static constexpr int kWidth = 4;

    explicit Sse2PixelGroups(uint64_t dz)
        : zOffsetsLow_(_mm_set_epi64x(static_cast<int64_t>(dz), 0)),
          zOffsetsHigh_(
              _mm_set_epi64x(static_cast<int64_t>(3 * dz), static_cast<int64_t>(2 * dz))) {}

    // Whether no listed pixel may write the depth words of the group.
    static bool noneWaiting(PendingPixels& pending, const PixelGroup& g) {
        const __m128i stamps =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pending.stampsFrom(g.zIndex)));
        const __m128i current = _mm_set1_epi16(static_cast<short>(pending.currentStamp()));
        // Two mask bits per pixel; those past n do not count.
        const unsigned waiting =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(stamps, current)));
        return (waiting & ((1u << (2 * g.n)) - 1)) == 0;
    }

    // Lists the group's pixels (none waiting): depth-tests them, marks the stamps of those
    // drawn and appends them. The attributes step past the group.
    template <bool kPersp, bool kGouraud>
    void list(PendingPixels& pending, const uint32_t* mem, const PixelGroup& g, PixelAttributes& at,
              const PixelAttributes& step) const {
        PixelBatch& batch = pending.batch;
        alignas(16) uint32_t old[kWidth] = {};
        if (g.n == kWidth) {
            _mm_store_si128(reinterpret_cast<__m128i*>(old),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + g.zIndex)));
        } else {
            for (int k = 0; k < g.n; ++k) {
                old[k] = mem[g.zIndex + k];
            }
        }
        const __m128i oldDepth = _mm_and_si128(_mm_load_si128(reinterpret_cast<__m128i*>(old)),
                                               _mm_set1_epi32(0xFFFFFF));
        // Z of the four pixels in 64-bit lanes, then their depths (in range, so Z >> 16).
        const __m128i z = _mm_set1_epi64x(static_cast<int64_t>(at.z));
        const __m128i low = _mm_srli_epi64(_mm_add_epi64(z, zOffsetsLow_), 16);
        const __m128i high = _mm_srli_epi64(_mm_add_epi64(z, zOffsetsHigh_), 16);
        const __m128i depth = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i passes = _mm_cmpgt_epi32(depth, oldDepth);
        const unsigned drawn =
            static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(passes))) & ((1u << g.n) - 1);

        // The stamps of the drawn pixels' depth words, then of their frame words.
        const __m128i current = _mm_set1_epi16(static_cast<short>(pending.currentStamp()));
        const __m128i bits = _mm_set_epi16(0, 0, 0, 0, 8, 4, 2, 1);
        const __m128i mark16 =
            _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<short>(drawn)), bits), bits);
        markStamps(pending.stampsFrom(g.zIndex), mark16, current);
        if (!g.sharedSlots) {
            markStamps(pending.stampsFrom(g.fIndex), mark16, current);
        }

        alignas(16) uint32_t depths[kWidth];
        _mm_store_si128(reinterpret_cast<__m128i*>(depths), depth);
        int slot = batch.count;
        for (int k = 0; k < g.n; ++k) {
            batch.frameIndex[slot] = g.fIndex + static_cast<uint32_t>(k);
            batch.depthIndex[slot] = g.zIndex + static_cast<uint32_t>(k);
            batch.depth[slot] = depths[k];
            slot += static_cast<int>((drawn >> k) & 1);
        }
        appendCoordsAndColours<kPersp, kGouraud>(batch, g.n, drawn, at, step);
        batch.count = slot;
    }

  private:
    // Four stamps set to the current batch's number where mark16 is set.
    static void markStamps(uint16_t* slots, __m128i mark16, __m128i current) {
        auto* p = reinterpret_cast<__m128i*>(slots);
        const __m128i old = _mm_loadl_epi64(p);
        _mm_storel_epi64(
            p, _mm_or_si128(_mm_and_si128(mark16, current), _mm_andnot_si128(mark16, old)));
    }

    __m128i zOffsetsLow_, zOffsetsHigh_;  // 0, 1 and 2, 3 Z steps
};

#endif

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_AVX2

// For each set of drawn lanes (bit k for lane k), the drawn lanes in order, a byte each: the
// permutation that moves them to the front.
inline constexpr std::array<uint64_t, 256> kDrawnLanesFirst = [] {
    std::array<uint64_t, 256> table{};
    for (unsigned drawn = 0; drawn < 256; ++drawn) {
        int to = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((drawn >> lane) & 1) {
                table[drawn] |= uint64_t{lane} << (8 * to++);
            }
        }
    }
    return table;
}();

// Eight pixels at a time with AVX2 (call only where hasAvx2() says so); the drawn pixels'
// indices and depths are moved to the front of the lanes and stored at once.
class Avx2PixelGroups {
  public:
    static constexpr int kWidth = 8;

    BLOCKBREAK_AVX2_CODE explicit Avx2PixelGroups(uint64_t dz)
        : zOffsetsLow_(_mm256_setr_epi64x(0, static_cast<int64_t>(dz), static_cast<int64_t>(2 * dz),
                                          static_cast<int64_t>(3 * dz))),
          zOffsetsHigh_(
              _mm256_add_epi64(zOffsetsLow_, _mm256_set1_epi64x(static_cast<int64_t>(4 * dz)))) {}

    // Whether no listed pixel may write the depth words of the group.
    BLOCKBREAK_AVX2_CODE static bool noneWaiting(PendingPixels& pending, const PixelGroup& g) {
        const __m128i stamps =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pending.stampsFrom(g.zIndex)));
        const __m128i current = _mm_set1_epi16(static_cast<short>(pending.currentStamp()));
        // Two mask bits per pixel; those past n do not count.
        const unsigned waiting =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(stamps, current)));
        return (waiting & ((1u << (2 * g.n)) - 1)) == 0;
    }

    // Lists the group's pixels (none waiting): depth-tests them, marks the stamps of those
    // drawn and appends them. The attributes step past the group.
    template <bool kPersp, bool kGouraud>
    BLOCKBREAK_AVX2_CODE void list(PendingPixels& pending, const uint32_t* mem, const PixelGroup& g,
                                   PixelAttributes& at, const PixelAttributes& step) const {
        PixelBatch& batch = pending.batch;
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i inGroup = _mm256_cmpgt_epi32(_mm256_set1_epi32(g.n), lane);
        // Words past the group are not read: they may belong to another row.
        const __m256i oldDepth = _mm256_and_si256(
            _mm256_maskload_epi32(reinterpret_cast<const int*>(mem + g.zIndex), inGroup),
            _mm256_set1_epi32(0xFFFFFF));
        // Z of the eight pixels in 64-bit lanes, then their depths (in range, so Z >> 16):
        // the low words of pixels 0-3 and 4-7 interleaved, then put in order.
        const __m256i z = _mm256_set1_epi64x(static_cast<int64_t>(at.z));
        const __m256i low = _mm256_srli_epi64(_mm256_add_epi64(z, zOffsetsLow_), 16);
        const __m256i high = _mm256_srli_epi64(_mm256_add_epi64(z, zOffsetsHigh_), 16);
        const __m256i depth =
            _mm256_permutevar8x32_epi32(_mm256_blend_epi32(low, _mm256_slli_epi64(high, 32), 0xAA),
                                        _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        const __m256i drawnMask = _mm256_and_si256(_mm256_cmpgt_epi32(depth, oldDepth), inGroup);
        const unsigned drawn =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(drawnMask)));

        // The stamps of the drawn pixels' depth words, then of their frame words.
        const __m128i current = _mm_set1_epi16(static_cast<short>(pending.currentStamp()));
        const __m128i mark16 = _mm_packs_epi32(_mm256_castsi256_si128(drawnMask),
                                               _mm256_extracti128_si256(drawnMask, 1));
        markStamps(pending.stampsFrom(g.zIndex), mark16, current);
        if (!g.sharedSlots) {
            markStamps(pending.stampsFrom(g.fIndex), mark16, current);
        }

        // The drawn pixels' indices and depths to the front, stored whole: the lanes past
        // them land in the spare slots or are written over later.
        const __m256i order = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kDrawnLanesFirst[drawn])));
        const int n = batch.count;
        store(batch.frameIndex + n,
              _mm256_permutevar8x32_epi32(
                  _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(g.fIndex)), lane), order));
        store(batch.depthIndex + n,
              _mm256_permutevar8x32_epi32(
                  _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(g.zIndex)), lane), order));
        store(batch.depth + n, _mm256_permutevar8x32_epi32(depth, order));
        appendCoordsAndColours<kPersp, kGouraud>(batch, g.n, drawn, at, step);
        batch.count = n + std::popcount(drawn);
    }

  private:
    // Eight stamps set to the current batch's number where mark16 is set.
    BLOCKBREAK_AVX2_CODE static void markStamps(uint16_t* slots, __m128i mark16, __m128i current) {
        auto* p = reinterpret_cast<__m128i*>(slots);
        _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), current, mark16));
    }
    BLOCKBREAK_AVX2_CODE static void store(uint32_t* to, __m256i values) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), values);
    }

    __m256i zOffsetsLow_, zOffsetsHigh_;  // 0-3 and 4-7 Z steps
};

#elif BLOCKBREAK_GS_SSE2

// Never chosen where the processor has no AVX2 instructions to compile for.
using Avx2PixelGroups = Sse2PixelGroups;

#endif

}  // namespace console::gs
