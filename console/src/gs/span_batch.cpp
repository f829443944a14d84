// Listing a triangle's pixels into a pixel batch: the rows are walked, each pixel's depth is
// tested and the pixels that pass are listed with their attributes; full batches and the
// rest at the end are shaded in the widest lanes the processor runs. Where the frame, depth or
// texture words of the primitive could overlap, shading several pixels before writing any would
// read what the one-pixel order reads later, and the state's next loop in the table draws
// instead (SpanContext::unbatched). Written once over Highway, which compiles it for every
// instruction set of the platform; the loops of a state are those of the widest the processor
// runs, chosen once per state.

// Highway compiles this file once per target: it includes it again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gs/span_batch.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "gs/pixel_batch.h"
#include "gs/pixel_batch_listing-inl.h"
#include "gs/span_batch.h"
#include "gs/span_common.h"
#include "gs/triangle_setup.h"

#ifndef BLOCKBREAK_GS_SPAN_BATCH_ONCE
#define BLOCKBREAK_GS_SPAN_BATCH_ONCE

namespace console::gs {

// A batched loop in its two forms.
struct BatchedLoop {
    RowsFunction rows = nullptr;
    TriangleFunction triangles = nullptr;
};

namespace {

// Whether the batch gives the one-pixel order's bits for this plan (defined once, below).
bool batchKeepsOrder(const SpanContext& c, const RowPlan& plan);

// Whether a Z step keeps Z linear over a group: from a first and last Z in the 24-bit
// buffer's range (below 2^40), no Z between them wraps or leaves it.
bool smallZStep(uint64_t dz) {
    constexpr uint64_t kLimit = uint64_t{1} << 40;
    return dz + kLimit < 2 * kLimit;
}

}  // namespace

}  // namespace console::gs

#endif

HWY_BEFORE_NAMESPACE();
namespace console::gs::HWY_NAMESPACE {
namespace {

// What the shading of the state's batches reads: set before a primitive's pixels are listed,
// as the batch may hold pixels of the state's earlier primitives only.
template <int kTex, bool kPersp, bool kGreater>
HWY_INLINE void setShading(const SpanContext& c, PendingPixels& pending) {
    const DrawState& st = *c.st;
    BatchShading& sh = pending.shading;
    sh.mem = c.mem;
    sh.texBase = st.tex.geometry.baseWord;
    sh.texStride = st.tex.geometry.stride;
    sh.maskU = st.tex.wrapU.andMask;
    sh.maskV = st.tex.wrapV.andMask;
    sh.scaleU = c.scaleU;
    sh.scaleV = c.scaleV;
    sh.tcc = st.tex.tcc;
    sh.alphaBit = st.fba ? 0x80000000u : 0u;
    sh.depthWrite = kGreater || c.zWrite;
    pending.shade = shadeBatch<kTex, kPersp>;
}

// The listing of a primitive's pixels one after another: the general form, which every
// pixel of a short row and every group with something unusual in it takes.
// kGreater: depth test "greater" with depth writes, the scene's depth mode.
template <bool kPersp, bool kGouraud, bool kGreater>
class PixelLister {
  public:
    PixelLister(const SpanContext& c, PendingPixels& pending, const PixelAttributes& step)
        : pending_(pending),
          mem_(c.mem),
          zte_(kGreater || c.st->zte),
          ztst_(kGreater ? 3 : c.st->ztst),
          markFrames_(!c.batchOrderKept),
          step_(step) {}

    // Frame words need stamps of their own unless the state's depth reads cannot meet them.
    bool marksFrames() const { return markFrames_; }
    bool testsDepth() const { return zte_; }

    // Lists pixel x of the row whose words start at zRow and fRow; at steps to the next.
    HWY_INLINE void list(PixelAttributes& at, uint32_t zRow, uint32_t fRow, int64_t x) {
        PixelBatch& batch = pending_.batch;
        const uint32_t ux = static_cast<uint32_t>(x);
        const uint32_t zIndex = (zRow + ux) & kWordMask;
        const uint32_t fIndex = (fRow + ux) & kWordMask;
        const uint32_t zValue = zte_ ? clampDepth(at.z, 0xFFFFFFu) : 0u;
        // A listed pixel of an earlier primitive may be about to write this depth.
        if (zte_ && pending_.mayBeWaiting(zIndex)) {
            pending_.flush();
        }
        const bool drawn = !zte_ || depthPasses(ztst_, zValue, mem_[zIndex] & 0xFFFFFFu);
        // Listed whether drawn or not; only a drawn pixel keeps its place.
        const int n = batch.count;
        storePixel<kPersp>(batch, n, at, x);
        batch.frameIndex[n] = fIndex;
        batch.depthIndex[n] = zIndex;
        batch.depth[n] = zValue;
        batch.count = n + (drawn ? 1 : 0);
        if (zte_) {
            pending_.mark(zIndex, drawn);
            if (markFrames_) {
                pending_.mark(fIndex, drawn);
            }
        }
        if (batch.count >= PixelBatch::kCapacity) {
            pending_.flush();
        }
        at.z += step_.z;
        stepPixel<kPersp, kGouraud>(at, step_);
    }

    HWY_INLINE void listEach(PixelAttributes& at, uint32_t zRow, uint32_t fRow, int64_t left,
                             int64_t right) {
        for (int64_t x = left; x < right; ++x) {
            list(at, zRow, fRow, x);
        }
    }

  private:
    PendingPixels& pending_;
    uint32_t* const mem_;
    const bool zte_;
    const int ztst_;
    const bool markFrames_;
    const PixelAttributes& step_;
};

// The next row's depth words around this row's columns (most edges move a few pixels from row
// to row), fetched while this row is listed. Only rows listed in groups prefetch.
HWY_INLINE void prefetchRow(const uint32_t* mem, uint32_t zRow, int64_t left, int64_t right) {
    for (int64_t x = left - 8; x < right + 8; x += 16) {
        hwy::Prefetch(mem + ((zRow + static_cast<uint32_t>(x)) & kWordMask));
    }
}

// A long row of the depth mode "greater", listed a group of lanes at a time where nothing
// unusual happens within a group, one pixel after another otherwise (the same result).
template <bool kPersp, bool kGouraud>
HWY_INLINE void listGroups(PixelLister<kPersp, kGouraud, true>& lister, PendingPixels& pending,
                           const uint32_t* mem, const PixelGroups& groups, bool groupsFit,
                           PixelAttributes& at, const PixelAttributes& step, uint32_t zRow,
                           uint32_t fRow, int64_t left, int64_t right) {
    // A group checks all its depth words' stamps before it marks any. A pixel's frame mark
    // could reach a later pixel's depth slot in the same group only through the slots' wrap at
    // 4096, never by the same word: within a primitive the frame and depth words are the same
    // or apart (batchKeepsOrder).
    const bool sharedSlots = !lister.marksFrames() || ((fRow - zRow) & 4095) == 0;
    const int64_t width = PixelGroups::width();
    for (int64_t x = left; x < right;) {
        const uint32_t ux = static_cast<uint32_t>(x);
        PixelGroup g;
        g.zIndex = (zRow + ux) & kWordMask;
        g.fIndex = (fRow + ux) & kWordMask;
        g.sharedSlots = sharedSlots;
        // A group stops at the end of the stamp slots, and so at the end of local memory, a
        // multiple of 4096 words.
        static_assert(kLocalMemoryWords % 4096 == 0);
        int64_t n = std::min(right - x, width);
        n = std::min<int64_t>(n, 4096 - std::max(g.zIndex & 4095, g.fIndex & 4095));
        g.n = static_cast<int>(n);
        const int64_t missing = width - n;
        g.rowBefore = x - left >= missing && (g.zIndex & 4095) >= missing;
        const uint64_t zLast = at.z + static_cast<uint64_t>(n - 1) * step.z;
        const bool listable = !PixelGroups::kNarrow || n == width;
        if (groupsFit && listable && ((at.z | zLast) >> 40) == 0 &&
            PixelGroups::noneWaiting(pending, g)) [[likely]] {
            groups.template list<kPersp, kGouraud>(pending, mem, g, x, at, step);
            at.z += static_cast<uint64_t>(n) * step.z;
            if (pending.batch.count >= PixelBatch::kCapacity) {
                pending.flush();
            }
        } else {
            lister.listEach(at, zRow, fRow, x, x + n);
        }
        x += n;
    }
}

// The rows of a plan, listed into the batch of the context (every batched state has one). In
// the depth mode "greater" the pixels of a long row are listed a group of lanes at a time
// (listGroups); one pixel after another otherwise. A plan whose words could meet goes to the
// state's loop without a batch.
template <int kTex, bool kPersp, bool kGouraud, bool kGreater>
HWY_INLINE void listRows(const SpanContext& c, RowPlan& plan) {
    PendingPixels& pending = *c.pending;
    if (!c.batchOrderKept && !batchKeepsOrder(c, plan)) {
        pending.flush();
        c.unbatched(c, plan);
        return;
    }
    setShading<kTex, kPersp, kGreater>(c, pending);

    const SpanAttrs d = pixelSteps(plan);
    PixelAttributes step;
    step.z = d.z;
    step.colour = colourLanes(plan, &RowStepper::dx);
    if constexpr (!kPersp) {
        // U and V as integers, stepped with integer adds.
        step.coords = fourLanes(d.u, d.v, 0, 0);
    }
    const V32 flatColour = hn::ShiftLeft<16>(
        fourLanes(static_cast<uint32_t>(c.flatR), static_cast<uint32_t>(c.flatG),
                  static_cast<uint32_t>(c.flatB), static_cast<uint32_t>(c.flatA)));
    const PixelGroups groups(d.z);
    const bool groupsFit = smallZStep(d.z);
    PixelLister<kPersp, kGouraud, kGreater> lister(c, pending, step);

    RowWalk<kGouraud, kPersp> rows(plan, *c.st);
    for (int64_t row = plan.rowBegin; row < plan.rowEnd; ++row, rows.next()) {
        int64_t left, right;
        if (!rows.span(row, left, right)) {
            continue;
        }
        const uint32_t zRow = rows.zRow(), fRow = rows.fRow();
        PixelAttributes at;
        at.z = lister.testsDepth() ? rows.zAt(left) : 0;
        if constexpr (kPersp) {
            at.stq = rows.stqPlane();
        } else {
            at.coords = fourLanes(rows.uAt(left), rows.vAt(left), 0, 0);
        }
        at.colour = flatColour;
        if constexpr (kGouraud) {
            at.colour = rows.colourAt(step.colour, left);
        }
        // A row shorter than a group is listed one pixel after another.
        if constexpr (kGreater) {
            if (right - left >= PixelGroups::width()) {
                prefetchRow(c.mem, zRow + rows.zStride(), left, right);
                listGroups<kPersp, kGouraud>(lister, pending, c.mem, groups, groupsFit, at, step,
                                             zRow, fRow, left, right);
                continue;
            }
        }
        lister.listEach(at, zRow, fRow, left, right);
    }
}

// The loop's two forms, each with everything inlined into it.
template <int kTex, bool kPersp, bool kGouraud, bool kGreater>
[[gnu::flatten]] void drawRowsBatched(const SpanContext& c, RowPlan& plan) {
    listRows<kTex, kPersp, kGouraud, kGreater>(c, plan);
}

// A triangle set up and listed in one call, without the plan's way through
// PreparedDraw::draw().
template <int kTex, bool kPersp, bool kGouraud, bool kGreater>
[[gnu::flatten]] void drawTriangleBatched(SpanContext& c, RowPlan& plan, const Vertex& v0,
                                          const Vertex& v1, const Vertex& v2) {
    if (setUpTriangle(*c.st, v0, v1, v2, plan)) {
        setFlatColour(c, v2);
        listRows<kTex, kPersp, kGouraud, kGreater>(c, plan);
    }
}

template <int kTex, bool kPersp, bool kGreater>
BatchedLoop byShading(bool gouraud) {
    if (gouraud) {
        return {drawRowsBatched<kTex, kPersp, true, kGreater>,
                drawTriangleBatched<kTex, kPersp, true, kGreater>};
    }
    return {drawRowsBatched<kTex, kPersp, false, kGreater>,
            drawTriangleBatched<kTex, kPersp, false, kGreater>};
}

template <int kTex, bool kPersp>
BatchedLoop byDepth(const DrawState& st) {
    const bool greater = st.zte && st.ztst == 3 && !st.zmsk;
    return greater ? byShading<kTex, kPersp, true>(st.gouraud)
                   : byShading<kTex, kPersp, false>(st.gouraud);
}

}  // namespace

// This target's batched loop for a state.
BatchedLoop BatchedLoopFor(const DrawState& st) {
    const bool bilinear = st.tex.bilinear;
    if (st.fst) {
        return bilinear ? byDepth<2, false>(st) : byDepth<1, false>(st);
    }
    return bilinear ? byDepth<2, true>(st) : byDepth<1, true>(st);
}

}  // namespace console::gs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace console::gs {

namespace {

// Whether the batch gives the one-pixel order's bits for this plan: within a batch every
// pixel's depth is read before any pixel is written, and texels are read before the writes
// of the pixels before them. So the texture must not overlap the rows the plan writes, and
// the depth rows must be the frame rows themselves (each pixel then writes its colour and
// then its depth into the same word, as one pixel at a time does) or apart from them.
bool batchKeepsOrder(const SpanContext& c, const RowPlan& plan) {
    const DrawState& st = *c.st;
    const uint64_t rows = static_cast<uint64_t>(plan.rowEnd - plan.rowBegin);
    const uint64_t stride = st.frame.stride;  // the depth buffer has the frame's width
    const uint64_t width = static_cast<uint64_t>(plan.clipX1 - plan.clipX0);
    const uint64_t written = (rows - 1) * stride + width;
    const uint64_t texels =
        uint64_t{st.tex.wrapV.andMask} * st.tex.geometry.stride + st.tex.wrapU.andMask + 1;
    // Rows narrower than the drawn width would share words between rows.
    if (stride < width || written >= kLocalMemoryWords || texels >= kLocalMemoryWords) {
        return false;
    }
    const uint32_t first = static_cast<uint32_t>(plan.rowBegin);
    const uint32_t x0 = static_cast<uint32_t>(plan.clipX0);
    const uint32_t frame = static_cast<uint32_t>(pixelIndex(st.frame, 32, x0, first)) & kWordMask;
    const uint32_t tex = st.tex.geometry.baseWord;
    if (!wordRangesDisjoint(frame, written, tex, texels)) {
        return false;
    }
    if (!st.zte) {
        return true;
    }
    const uint32_t depth = static_cast<uint32_t>(pixelIndex(st.zbuf, 32, x0, first)) & kWordMask;
    return wordRangesDisjoint(depth, written, tex, texels) &&
           (depth == frame || wordRangesDisjoint(depth, written, frame, written));
}

}  // namespace

HWY_EXPORT(BatchedLoopFor);

bool stateKeepsBatchOrder(const SpanContext& c) {
    const DrawState& st = *c.st;
    RowPlan whole;
    whole.rowBegin = st.scissorY0;
    whole.rowEnd = int64_t{st.scissorY1} + 1;
    whole.clipX0 = st.scissorX0;
    whole.clipX1 = int64_t{st.scissorX1} + 1;
    return whole.rowBegin < whole.rowEnd && whole.clipX0 < whole.clipX1 &&
           batchKeepsOrder(c, whole);
}

RowsFunction batchedRows(const DrawState& st) {
    return HWY_DYNAMIC_DISPATCH(BatchedLoopFor)(st).rows;
}

TriangleFunction batchedTriangles(const DrawState& st) {
    return HWY_DYNAMIC_DISPATCH(BatchedLoopFor)(st).triangles;
}

}  // namespace console::gs

#endif
