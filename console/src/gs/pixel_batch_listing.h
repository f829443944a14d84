// Listing a group of neighbouring pixels of one row into a pixel batch at once: the depth test
// "greater", the check and marks of the waiting stamps, and the appending of the pixels that
// pass, eight pixels at a time with AVX2. A group lists the same pixels with the same
// attributes and sets the same stamps as listing them one after another; only the points where
// the batch is shaded may differ, which changes no word of local memory.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "gs/memory_layout.h"
#include "gs/pixel_batch.h"
#include "gs/span_common.h"

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER
#include <immintrin.h>
#endif

namespace console::gs {

#if BLOCKBREAK_GS_SSE2

// A row's attributes at its next pixel: Z in 16.16, U, V as integers (or S, T, Q, evaluated at
// each pixel from the row's planes) and the 16.16 colour. The steps from pixel to pixel are in
// the same form.
struct PixelAttributes {
    uint64_t z = 0;
    __m128 coords{};
    __m128i colour{};
    StqPlane stq{};
};

// A pixel's texture coordinates: S, T, Q at column x, or the stepped U and V.
template <bool kPersp>
inline __m128 coordsAt(const PixelAttributes& at, int64_t x) {
    if constexpr (kPersp) {
        return at.stq.at(x);
    } else {
        return at.coords;
    }
}

// A group of pixels listed at once: n pixels (1 to the lanes' width) from word zIndex of the
// depth buffer and fIndex of the frame, none past the end of local memory nor past stamp slot
// 4095, with depths within the 24-bit buffer's range. The batch holds fewer than
// PixelBatch::kCapacity pixels before; the group may take it up to kCapacity + kLanes - 1.
struct PixelGroup {
    int n;
    uint32_t zIndex, fIndex;
    bool sharedSlots;  // the frame's stamp slots are the depth buffer's, or need no stamps
};

// U and V step as integers; S, T, Q are not stepped (coordsAt).
template <bool kPersp>
inline __m128 nextCoords(__m128 coords, __m128 step) {
    if constexpr (kPersp) {
        return coords;
    } else {
        return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(coords), _mm_castps_si128(step)));
    }
}

// Appends the coordinates and colours of a group's pixels as one pixel after another does:
// every pixel is written at the end of the list, which moves on past the drawn ones only
// (bit k of drawn for pixel k). The attributes step past the group, Z excepted.
template <bool kPersp, bool kGouraud>
inline void appendCoordsAndColours(PixelBatch& batch, int64_t x, int n, unsigned drawn,
                                   PixelAttributes& at, const PixelAttributes& step) {
    int slot = batch.count;
    for (int k = 0; k < n; ++k) {
        _mm_store_ps(batch.coords + slot * 4, coordsAt<kPersp>(at, x + k));
        _mm_store_si128(reinterpret_cast<__m128i*>(batch.colour + slot * 4), at.colour);
        slot += static_cast<int>((drawn >> k) & 1);
        at.coords = nextCoords<kPersp>(at.coords, step.coords);
        if constexpr (kGouraud) {
            at.colour = _mm_add_epi32(at.colour, step.colour);
        }
    }
}

#endif

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER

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

    // Made also where AVX2 is not used (plain code): the Z steps of the eight lanes.
    explicit Avx2PixelGroups(uint64_t dz) {
        for (int k = 0; k < kWidth; ++k) {
            zOffsets_[k] = static_cast<uint64_t>(k) * dz;
        }
    }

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
                                   int64_t x, PixelAttributes& at,
                                   const PixelAttributes& step) const {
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
        const auto* offsets = reinterpret_cast<const __m256i*>(zOffsets_);
        const __m256i low = _mm256_srli_epi64(_mm256_add_epi64(z, _mm256_load_si256(offsets)), 16);
        const __m256i high =
            _mm256_srli_epi64(_mm256_add_epi64(z, _mm256_load_si256(offsets + 1)), 16);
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
        appendCoordsAndColours<kPersp, kGouraud>(batch, x, g.n, drawn, at, step);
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

    alignas(32) uint64_t zOffsets_[kWidth];  // 0 to 7 Z steps
};

#elif BLOCKBREAK_GS_SSE2

// Where groups are not built (SSE2 that is not x86's, as in a browser), no group is ever free
// to be listed at once: each of its pixels is listed on its own.
class Avx2PixelGroups {
  public:
    static constexpr int kWidth = 8;
    explicit Avx2PixelGroups(uint64_t) {}
    static bool noneWaiting(PendingPixels&, const PixelGroup&) { return false; }
    template <bool kPersp, bool kGouraud>
    void list(PendingPixels&, const uint32_t*, const PixelGroup&, int64_t, PixelAttributes&,
              const PixelAttributes&) const {}
};

#endif

}  // namespace console::gs
