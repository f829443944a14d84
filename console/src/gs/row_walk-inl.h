// The walk over a primitive's rows that the one-pixel loop (span_one_pixel.cpp) and the batched
// loop (span_batch.cpp) share, written over Highway in fixed 128-bit vectors: the vertex colour
// as four 32-bit lanes. A file compiled once per Highway target
// includes this within its own pass (the guard below lets each pass in).

#if defined(BLOCKBREAK_GS_ROW_WALK_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef BLOCKBREAK_GS_ROW_WALK_INL_H_
#undef BLOCKBREAK_GS_ROW_WALK_INL_H_
#else
#define BLOCKBREAK_GS_ROW_WALK_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gs/raster.h"
#include "gs/rows.h"
#include "gs/span_common.h"

HWY_BEFORE_NAMESPACE();
namespace console::gs::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Four 32-bit lanes: a colour's channels in 16.16 fixed point.
using D32 = hn::Full128<uint32_t>;
using V32 = hn::Vec<D32>;

// Four lanes from four values, built in registers (a vector loaded from four values just
// stored would wait for the stores to reach memory).
HWY_INLINE V32 fourLanes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const D32 d32;
    return hn::InsertLane(hn::InsertLane(hn::InsertLane(hn::Set(d32, a), 1, b), 2, c), 3, d);
}

// The low 32 bits of one part of the four colour steppers, as four lanes: the colour loop
// uses only those, and the low 32 bits of row + dx * x depend only on the low 32 bits of each.
HWY_INLINE V32 colourLanes(const RowPlan& plan, uint64_t RowStepper::*part) {
    return fourLanes(static_cast<uint32_t>(plan.r.*part), static_cast<uint32_t>(plan.g.*part),
                     static_cast<uint32_t>(plan.b.*part), static_cast<uint32_t>(plan.a.*part));
}

// row + step * x in four 32-bit lanes, modulo 2^32.
HWY_INLINE V32 lanesAt(V32 row, V32 step, int64_t x) {
    return hn::Add(row, hn::Mul(step, hn::Set(D32(), static_cast<uint32_t>(x))));
}

// The S, T and Q planes on one row, evaluated at a column as FloatStepper::at() does (a
// multiply, then an add in double precision, then one rounding to float): S, T, Q and a zero
// side by side in the compiler's generic vectors, which AVX computes in one register and
// narrower instruction sets in two (Highway has no lanes of doubles in SIMD128).
struct StqPlane {
    using Doubles = double __attribute__((vector_size(32)));
    using Floats = float __attribute__((vector_size(16)));

    StqPlane() = default;
    StqPlane(const FloatStepper& s, const FloatStepper& t, const FloatStepper& q)
        : row{s.row, t.row, q.row, 0.0}, dx{s.dx, t.dx, q.dx, 0.0} {}

    // S, T, Q and a zero at column x into out[0..3].
    HWY_INLINE void at(int64_t x, float* out) const {
        const double vx = static_cast<double>(x);
        const Floats stq = __builtin_convertvector(row + dx * Doubles{vx, vx, vx, vx}, Floats);
        std::memcpy(out, &stq, sizeof stq);
    }

    Doubles row{}, dx{};
};

// The rows of a plan as the one-pixel and batched loops walk them, rather than through
// walkRows: the edges, the row steppers and the frame and depth rows' word indices live in
// registers, and the word indices step by the stride. Only the steppers the loop reads are
// stepped.
template <bool kGouraud, bool kPersp>
class RowWalk {
  public:
    RowWalk(const RowPlan& plan, const DrawState& st)
        : longEdge_(plan.longEdge),
          edge_(plan.rowBegin >= plan.switchRow ? plan.lowerEdge : plan.upperEdge),
          lowerEdge_(&plan.lowerEdge),
          longRight_(plan.longIsLeft ? 0 : -1),
          clipX0_(plan.clipX0),
          clipX1_(plan.clipX1),
          switchRow_(plan.switchRow),
          rowBegin_(plan.rowBegin),
          zPlane_(plan.z),
          uPlane_(plan.u),
          vPlane_(plan.v),
          colourRow_(colourLanes(plan, &RowStepper::row)),
          colourRowStep_(colourLanes(plan, &RowStepper::dy)),
          stq_{plan.s, plan.t, plan.q},
          stqDy_{plan.s.dy, plan.t.dy, plan.q.dy, 0.0},
          zRow_(static_cast<uint32_t>(
              pixelIndex(st.zbuf, 32, 0, static_cast<uint32_t>(plan.rowBegin)))),
          fRow_(static_cast<uint32_t>(
              pixelIndex(st.frame, 32, 0, static_cast<uint32_t>(plan.rowBegin)))),
          zStride_(st.zbuf.stride),
          fStride_(st.frame.stride) {}

    // The pixels [left, right) of `row` inside the scissor; false when there are none. The
    // sides are picked with a mask: a branch on longIsLeft is mispredicted whenever a
    // triangle faces the other way than the one before.
    HWY_INLINE bool span(int64_t row, int64_t& left, int64_t& right) {
        if (row == switchRow_ && row != rowBegin_) {
            edge_ = *lowerEdge_;
        }
        const int64_t longX = longEdge_.x(), shortX = edge_.x();
        const int64_t swap = (longX ^ shortX) & longRight_;
        left = std::max(longX ^ swap, clipX0_);
        right = std::min(shortX ^ swap, clipX1_);
        return left < right;
    }

    // The attributes at column x of the current row.
    uint64_t zAt(int64_t x) const { return zPlane_.at(x); }
    HWY_INLINE V32 colourAt(V32 dx, int64_t x) const { return lanesAt(colourRow_, dx, x); }
    // S, T, Q and a zero, as FloatStepper::at() gives them.
    StqPlane stqPlane() const { return stq_; }
    uint32_t uAt(int64_t x) const { return static_cast<uint32_t>(uPlane_.at(x)); }
    uint32_t vAt(int64_t x) const { return static_cast<uint32_t>(vPlane_.at(x)); }
    // Word indices of column 0 of the current row in the depth and frame buffers, not yet
    // wrapped at the end of memory, and the depth buffer's row stride.
    uint32_t zRow() const { return zRow_; }
    uint32_t fRow() const { return fRow_; }
    uint32_t zStride() const { return zStride_; }

    // On to the next row.
    HWY_INLINE void next() {
        longEdge_.next();
        edge_.next();
        zRow_ += zStride_;
        fRow_ += fStride_;
        zPlane_.next();
        if constexpr (kGouraud) {
            colourRow_ = hn::Add(colourRow_, colourRowStep_);
        }
        if constexpr (kPersp) {
            stq_.row += stqDy_;
        } else {
            uPlane_.next();
            vPlane_.next();
        }
    }

  private:
    EdgeWalker longEdge_, edge_;
    const EdgeWalker* lowerEdge_;
    int64_t longRight_;  // all ones when the long edge is on the right
    int64_t clipX0_, clipX1_, switchRow_, rowBegin_;
    RowStepper zPlane_, uPlane_, vPlane_;
    V32 colourRow_, colourRowStep_;
    StqPlane stq_;
    StqPlane::Doubles stqDy_;
    uint32_t zRow_, fRow_, zStride_, fStride_;
};

}  // namespace console::gs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // BLOCKBREAK_GS_ROW_WALK_INL_H_
