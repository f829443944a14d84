// What the pixel loops of span.cpp and span_sse2.cpp share: the attributes at a pixel, their
// stepping, and the walk over a primitive's rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gs/raster.h"
#include "gs/rows.h"
#include "gs/simd.h"

namespace console::gs {

// Float to 16.16 fixed point without undefined behaviour for huge values or NaN (which
// becomes the lower limit): clamped first, branch-free.
inline int32_t fixedFrom(float f) {
    constexpr float kLimit = 1.0e9f;
    f = f > -kLimit ? f : -kLimit;
    f = f < kLimit ? f : kLimit;
    return static_cast<int32_t>(f);
}

// A pixel's depth from its 16.16 stepper value, clamped to the buffer's largest value.
inline uint32_t clampDepth(uint64_t zFixed, uint32_t zmax) {
    const int64_t zi = static_cast<int64_t>(zFixed) >> 16;
    return zi < 0 ? 0u : (zi > int64_t{zmax} ? zmax : static_cast<uint32_t>(zi));
}

// The depth test: 0 never, 1 always, 2 greater or equal, 3 greater.
inline bool depthPasses(int ztst, uint32_t z, uint32_t old) {
    return ztst == 1 || (ztst == 2 && z >= old) || (ztst == 3 && z > old);
}

// Attribute values at a pixel, or their steps to the next pixel (see RowStepper).
struct SpanAttrs {
    uint32_t r = 0, g = 0, b = 0, a = 0;
    uint64_t z = 0;
    uint32_t u = 0, v = 0;
    float s = 0, t = 0, q = 0;  // not stepped: each pixel's are its planes' values (stqAt)
    uint32_t fog = 0;
};

// S, T and Q at column x of the plan's current row. Each pixel's are evaluated on their own,
// never stepped from the pixel before, so that pixels in lanes give the same bits as one pixel
// after another.
inline void stqAt(const RowPlan& plan, int64_t x, SpanAttrs& a) {
    a.s = plan.s.at(x);
    a.t = plan.t.at(x);
    a.q = plan.q.at(x);
}

inline SpanAttrs pixelSteps(const RowPlan& plan) {
    SpanAttrs d;
    d.r = static_cast<uint32_t>(plan.r.dx);
    d.g = static_cast<uint32_t>(plan.g.dx);
    d.b = static_cast<uint32_t>(plan.b.dx);
    d.a = static_cast<uint32_t>(plan.a.dx);
    d.z = plan.z.dx;
    d.u = static_cast<uint32_t>(plan.u.dx);
    d.v = static_cast<uint32_t>(plan.v.dx);
    d.fog = static_cast<uint32_t>(plan.fog.dx);
    return d;
}

// Steps the attributes a loop uses from one pixel to the next (S, T and Q excepted: stqAt).
inline void advance(SpanAttrs& a, const SpanAttrs& d, bool colour, bool z, bool uv, bool fog) {
    if (colour) {
        a.r += d.r;
        a.g += d.g;
        a.b += d.b;
        a.a += d.a;
    }
    if (z) {
        a.z += d.z;
    }
    if (uv) {
        a.u += d.u;
        a.v += d.v;
    }
    if (fog) {
        a.fog += d.fog;
    }
}

// Walks the rows of a plan: for each row with pixels, calls run(row, left, right, start) with
// the attributes at its first pixel (S, T and Q are left to stqAt). Only the attributes in use
// are computed and stepped; the plan's S, T and Q planes are on the current row during run.
template <bool kColour, bool kUv, bool kStq, class Run>
inline void walkRows(RowPlan& plan, bool z, bool fog, Run&& run) {
    EdgeWalker edge = plan.rowBegin >= plan.switchRow ? plan.lowerEdge : plan.upperEdge;
    for (int64_t row = plan.rowBegin; row < plan.rowEnd; ++row) {
        if (row == plan.switchRow && row != plan.rowBegin) {
            edge = plan.lowerEdge;
        }
        const int64_t left = std::max(plan.longIsLeft ? plan.longEdge.x() : edge.x(), plan.clipX0);
        const int64_t right = std::min(plan.longIsLeft ? edge.x() : plan.longEdge.x(), plan.clipX1);
        if (left < right) {
            SpanAttrs a;
            if constexpr (kColour) {
                a.r = static_cast<uint32_t>(plan.r.at(left));
                a.g = static_cast<uint32_t>(plan.g.at(left));
                a.b = static_cast<uint32_t>(plan.b.at(left));
                a.a = static_cast<uint32_t>(plan.a.at(left));
            }
            if (z) {
                a.z = plan.z.at(left);
            }
            if constexpr (kUv) {
                a.u = static_cast<uint32_t>(plan.u.at(left));
                a.v = static_cast<uint32_t>(plan.v.at(left));
            }
            if (fog) {
                a.fog = static_cast<uint32_t>(plan.fog.at(left));
            }
            run(row, left, right, a);
        }
        plan.longEdge.next();
        edge.next();
        if constexpr (kColour) {
            plan.r.next();
            plan.g.next();
            plan.b.next();
            plan.a.next();
        }
        if (z) {
            plan.z.next();
        }
        if constexpr (kUv) {
            plan.u.next();
            plan.v.next();
        }
        if constexpr (kStq) {
            plan.s.next();
            plan.t.next();
            plan.q.next();
        }
        if (fog) {
            plan.fog.next();
        }
    }
}

#if BLOCKBREAK_GS_SSE2

// row + step * x in four 32-bit lanes (SSE2 multiplies only even lanes at a time).
inline __m128i lanesAt(__m128i row, __m128i step, int64_t x) {
    const __m128i vx = _mm_set1_epi32(static_cast<int>(x));
    const __m128i even = _mm_mul_epu32(step, vx);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(step, 32), vx);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(row, product);
}

// The low 32 bits of one part of the four colour steppers, as four lanes: the colour loop
// uses only those, and the low 32 bits of row + dx * x depend only on the low 32 bits of each.
inline __m128i colourLanes(const RowPlan& plan, uint64_t RowStepper::*part) {
    return _mm_set_epi32(static_cast<int>(plan.a.*part), static_cast<int>(plan.b.*part),
                         static_cast<int>(plan.g.*part), static_cast<int>(plan.r.*part));
}

// The S, T and Q planes on one row: stqAt() for S, T and Q in the lanes of a float vector
// (two lanes of doubles each evaluated and rounded to float as FloatStepper::at() does).
struct StqPlane {
    __m128d stRow, qRow, stDx, qDx;
    // S, T, Q and a zero at column x.
    __m128 at(int64_t x) const {
        const __m128d vx = _mm_set1_pd(static_cast<double>(x));
        return _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(stRow, _mm_mul_pd(stDx, vx))),
                             _mm_cvtpd_ps(_mm_add_pd(qRow, _mm_mul_pd(qDx, vx))));
    }
};

// The rows of a plan as the SSE2 and batched loops walk them, rather than through walkRows:
// the edges, the row steppers and the frame and depth rows' word indices live in registers,
// and the word indices step by the stride. Only the steppers the loop reads are stepped.
template <bool kGouraud, bool kPersp>
class SimdRowWalk {
  public:
    SimdRowWalk(const RowPlan& plan, const DrawState& st)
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
          stRow_(_mm_set_pd(plan.t.row, plan.s.row)),
          qRow_(_mm_set_pd(0.0, plan.q.row)),
          stDx_(_mm_set_pd(plan.t.dx, plan.s.dx)),
          qDx_(_mm_set_pd(0.0, plan.q.dx)),
          stDy_(_mm_set_pd(plan.t.dy, plan.s.dy)),
          qDy_(_mm_set_pd(0.0, plan.q.dy)),
          zRow_(static_cast<uint32_t>(
              pixelIndex(st.zbuf, 32, 0, static_cast<uint32_t>(plan.rowBegin)))),
          fRow_(static_cast<uint32_t>(
              pixelIndex(st.frame, 32, 0, static_cast<uint32_t>(plan.rowBegin)))),
          zStride_(st.zbuf.stride),
          fStride_(st.frame.stride) {}

    // The pixels [left, right) of `row` inside the scissor; false when there are none. The
    // sides are picked with a mask: a branch on longIsLeft is mispredicted whenever a
    // triangle faces the other way than the one before.
    bool span(int64_t row, int64_t& left, int64_t& right) {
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
    __m128i colourAt(__m128i dx, int64_t x) const { return lanesAt(colourRow_, dx, x); }
    // S, T, Q and a zero, as FloatStepper::at() gives them.
    StqPlane stqPlane() const { return {stRow_, qRow_, stDx_, qDx_}; }
    __m128 stqAt(int64_t x) const { return stqPlane().at(x); }
    uint32_t uAt(int64_t x) const { return static_cast<uint32_t>(uPlane_.at(x)); }
    uint32_t vAt(int64_t x) const { return static_cast<uint32_t>(vPlane_.at(x)); }
    // Word indices of column 0 of the current row in the depth and frame buffers, not yet
    // wrapped at the end of memory, and the depth buffer's row stride.
    uint32_t zRow() const { return zRow_; }
    uint32_t fRow() const { return fRow_; }
    uint32_t zStride() const { return zStride_; }

    // On to the next row.
    void next() {
        longEdge_.next();
        edge_.next();
        zRow_ += zStride_;
        fRow_ += fStride_;
        zPlane_.next();
        if constexpr (kGouraud) {
            colourRow_ = _mm_add_epi32(colourRow_, colourRowStep_);
        }
        if constexpr (kPersp) {
            stRow_ = _mm_add_pd(stRow_, stDy_);
            qRow_ = _mm_add_pd(qRow_, qDy_);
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
    __m128i colourRow_, colourRowStep_;
    __m128d stRow_, qRow_, stDx_, qDx_, stDy_, qDy_;
    uint32_t zRow_, fRow_, zStride_, fStride_;
};

#endif

}  // namespace console::gs
