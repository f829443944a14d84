// Listing a group of neighbouring pixels of one row into a pixel batch at once: the depth test
// "greater", the check and marks of the waiting stamps, and the appending of the pixels that
// pass, as many pixels at a time as the target has 32-bit lanes (up to PixelBatch::kLanes).
// A group lists the same pixels with the same attributes and sets the same stamps as listing
// them one after another; only the points where the batch is shaded may differ, which changes
// no word of local memory. Written over Highway; a file compiled once per target includes this
// within its own pass (the guard below lets each pass in).

#if defined(BLOCKBREAK_GS_PIXEL_BATCH_LISTING_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef BLOCKBREAK_GS_PIXEL_BATCH_LISTING_INL_H_
#undef BLOCKBREAK_GS_PIXEL_BATCH_LISTING_INL_H_
#else
#define BLOCKBREAK_GS_PIXEL_BATCH_LISTING_INL_H_
#endif

#include <hwy/highway.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "gs/compress_order.h"
#include "gs/memory_layout.h"
#include "gs/pixel_batch.h"
#include "gs/row_walk-inl.h"
#include "gs/span_common.h"

HWY_BEFORE_NAMESPACE();
namespace console::gs::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// A row's attributes at its next pixel: Z in 16.16, U, V as integers in lanes 0 and 1 (or the
// row's S, T, Q planes, evaluated at each pixel) and the 16.16 colour. The steps from pixel to
// pixel are in the same form.
struct PixelAttributes {
    // Written out, as the compiler's own would not be built for the target's instructions.
    HWY_INLINE PixelAttributes() : coords(hn::Zero(D32())), colour(hn::Zero(D32())) {}

    uint64_t z = 0;
    V32 coords;
    V32 colour;
    StqPlane stq;
};

// Stores a pixel's texture coordinates (S, T, Q at column x, or the stepped U and V) and colour
// at slot `slot` of the batch.
template <bool kPersp>
HWY_INLINE void storePixel(PixelBatch& batch, int slot, const PixelAttributes& at, int64_t x) {
    if constexpr (kPersp) {
        at.stq.at(x, batch.coords + slot * 4);
    } else {
        hn::Store(hn::BitCast(hn::Full128<float>(), at.coords), hn::Full128<float>(),
                  batch.coords + slot * 4);
    }
    const hn::Full128<int32_t> di;
    hn::Store(hn::BitCast(di, at.colour), di, batch.colour + slot * 4);
}

// On to the next pixel: the colour (Gouraud) and U, V step; S, T, Q are evaluated at each
// pixel instead; Z is the caller's.
template <bool kPersp, bool kGouraud>
HWY_INLINE void stepPixel(PixelAttributes& at, const PixelAttributes& step) {
    if constexpr (!kPersp) {
        at.coords = hn::Add(at.coords, step.coords);
    }
    if constexpr (kGouraud) {
        at.colour = hn::Add(at.colour, step.colour);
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
    // Of a partial group: the words before it, as many as the lanes it lacks, are its row's own
    // and within its 4096 words (read with it in one load).
    bool rowBefore;
};

// Appends the coordinates and colours of a group's pixels as one pixel after another does:
// every pixel is written at the end of the list, which moves on past the drawn ones only
// (bit k of drawn for pixel k). The attributes step past the group, Z excepted.
template <bool kPersp, bool kGouraud>
HWY_INLINE void appendCoordsAndColours(PixelBatch& batch, int64_t x, int n, unsigned drawn,
                                       PixelAttributes& at, const PixelAttributes& step) {
    int slot = batch.count;
    for (int k = 0; k < n; ++k) {
        storePixel<kPersp>(batch, slot, at, x + k);
        slot += static_cast<int>((drawn >> k) & 1);
        stepPixel<kPersp, kGouraud>(at, step);
    }
}

// Groups of as many pixels as the target's vectors have 32-bit lanes, PixelBatch::kLanes at
// most (4 with SSE4, NEON and SIMD128, 8 with AVX2 and AVX-512); the drawn pixels' indices and
// depths are compressed to the front of the lanes and stored at once.
class PixelGroups {
  public:
    using DU = hn::CappedTag<uint32_t, PixelBatch::kLanes>;
    using DI = hn::RebindToSigned<DU>;
    using D16 = hn::Rebind<uint16_t, DU>;  // a stamp per lane
    using D64 = hn::Repartition<uint64_t, DU>;

    explicit PixelGroups(uint64_t dz) {
        for (int k = 0; k < width(); ++k) {
            zOffsets_[k] = static_cast<uint64_t>(k) * dz;
        }
    }

    static int width() { return static_cast<int>(hn::Lanes(DU())); }

    // Narrow targets (kLaneByLane) list whole groups only and append their drawn pixels lane by
    // lane.
    static constexpr bool kNarrow = hn::MaxLanes(DU()) <= kLaneByLane;

    // Whether no listed pixel may write the depth words of the group (the stamps past n do not
    // count: they are read from the spare slots or other words' slots).
    HWY_INLINE static bool noneWaiting(PendingPixels& pending, const PixelGroup& g) {
        const D16 d16;
        const auto stamps = hn::LoadU(d16, pending.stampsFrom(g.zIndex));
        const auto waiting = hn::Eq(stamps, hn::Set(d16, pending.currentStamp()));
        return hn::AllFalse(d16, hn::And(waiting, hn::FirstN(d16, static_cast<size_t>(g.n))));
    }

    // Lists the group's pixels (none waiting): depth-tests them, marks the stamps of those
    // drawn and appends them. The attributes step past the group.
    template <bool kPersp, bool kGouraud>
    HWY_INLINE void list(PendingPixels& pending, const uint32_t* mem, const PixelGroup& g,
                         int64_t x, PixelAttributes& at, const PixelAttributes& step) const {
        const DU du;
        const DI di;
        const D64 d64;
        const int lanes = width();
        PixelBatch& batch = pending.batch;
        // Words past the group are not read: they may belong to another row (another band's)
        // or lie past the end of local memory.
        hn::Vec<DU> oldDepth;
        if (g.n == lanes) [[likely]] {
            oldDepth = hn::LoadU(du, mem + g.zIndex);
        } else if (g.rowBefore) {
            // The group's words at the end of a whole group's load, moved to the front.
            const int missing = lanes - g.n;
            const auto before = hn::LoadU(du, mem + g.zIndex - static_cast<uint32_t>(missing));
            const auto from =
                hn::Min(hn::Add(hn::Iota(di, 0), hn::Set(di, missing)), hn::Set(di, lanes - 1));
            oldDepth = hn::TableLookupLanes(before, hn::IndicesFromVec(du, from));
        } else {
            alignas(64) uint32_t words[PixelBatch::kLanes] = {};
            for (int k = 0; k < g.n; ++k) {
                words[k] = mem[g.zIndex + static_cast<uint32_t>(k)];
            }
            oldDepth = hn::Load(du, words);
        }
        oldDepth = hn::And(oldDepth, hn::Set(du, 0xFFFFFFu));
        // Z of the pixels in 64-bit lanes, then their depths (in range, so Z >> 16): the low
        // words of the first and second half of the pixels, put in order.
        const auto z = hn::Set(d64, at.z);
        const auto low = hn::ShiftRight<16>(hn::Add(z, hn::Load(d64, zOffsets_)));
        const auto high = hn::ShiftRight<16>(hn::Add(z, hn::Load(d64, zOffsets_ + hn::Lanes(d64))));
        const auto depth = hn::ConcatEven(du, hn::BitCast(du, high), hn::BitCast(du, low));
        const auto drawnMask = hn::And(hn::Gt(hn::BitCast(di, depth), hn::BitCast(di, oldDepth)),
                                       hn::FirstN(di, static_cast<size_t>(g.n)));
        uint8_t bits[8] = {};
        hn::StoreMaskBits(di, drawnMask, bits);
        const unsigned drawn = static_cast<unsigned>(bits[0]) | static_cast<unsigned>(bits[1]) << 8;

        // The stamps of the drawn pixels' depth words, then of their frame words.
        const D16 d16;
        const hn::RebindToSigned<D16> d16i;
        const auto mark16 =
            hn::MaskFromVec(hn::BitCast(d16, hn::DemoteTo(d16i, hn::VecFromMask(di, drawnMask))));
        const auto current = hn::Set(d16, pending.currentStamp());
        markStamps(pending.stampsFrom(g.zIndex), mark16, current);
        if (!g.sharedSlots) {
            markStamps(pending.stampsFrom(g.fIndex), mark16, current);
        }

        const int n = batch.count;
        if constexpr (kNarrow) {
            appendLaneByLane(batch, g, depth, drawn,
                             std::make_index_sequence<hn::MaxLanes(DU())>());
        } else {
            // The drawn pixels' indices and depths to the front, stored whole: the lanes past
            // them land in the spare slots or are written over later. The order that moves the
            // drawn lanes to the front comes from a table (rather than Compress, see
            // compress_order.h); the word indices run on from the group's first by lane, so
            // moved to the front they are the first index plus the order.
            static_assert(hn::MaxLanes(DU()) <= kCompressOrder[0].size());
            const hn::Rebind<uint8_t, DU> d8;
            const auto order = hn::PromoteTo(du, hn::LoadU(d8, kCompressOrder[drawn].data()));
            hn::StoreU(hn::Add(hn::Set(du, g.fIndex), order), du, batch.frameIndex + n);
            hn::StoreU(hn::Add(hn::Set(du, g.zIndex), order), du, batch.depthIndex + n);
            hn::StoreU(hn::TableLookupLanes(depth, hn::IndicesFromVec(du, order)), du,
                       batch.depth + n);
        }
        appendCoordsAndColours<kPersp, kGouraud>(batch, x, g.n, drawn, at, step);
        batch.count = n + std::popcount(drawn);
    }

  private:
    // The drawn pixels' indices and depths appended one lane after another, each at the end of
    // the list, which moves on past the drawn ones only (as the attributes are appended).
    template <size_t... kLane>
    HWY_INLINE static void appendLaneByLane(PixelBatch& batch, const PixelGroup& g,
                                            hn::Vec<DU> depth, unsigned drawn,
                                            std::index_sequence<kLane...>) {
        int slot = batch.count;
        ((batch.frameIndex[slot] = g.fIndex + kLane, batch.depthIndex[slot] = g.zIndex + kLane,
          batch.depth[slot] = hn::ExtractLane(depth, kLane),
          slot += static_cast<int>((drawn >> kLane) & 1)),
         ...);
    }

    // The group's stamps set to the current batch's number where mark is set.
    template <class M, class V>
    HWY_INLINE static void markStamps(uint16_t* slots, M mark, V current) {
        const D16 d16;
        hn::StoreU(hn::IfThenElse(mark, current, hn::LoadU(d16, slots)), d16, slots);
    }

    alignas(64) uint64_t zOffsets_[PixelBatch::kLanes];  // 0 to kLanes - 1 Z steps
};

}  // namespace console::gs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // BLOCKBREAK_GS_PIXEL_BATCH_LISTING_INL_H_
