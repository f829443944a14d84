// What the pixel loops of span.cpp, span_one_pixel.cpp and span_batch.cpp share: the attributes at
// a pixel, their stepping, and the walk over a primitive's rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gs/raster.h"
#include "gs/rows.h"

namespace console::gs {

// Float to 16.16 fixed point without undefined behaviour for huge values or NaN (which
// becomes the lower limit): clamped first, branch-free.
inline int32_t fixedFrom(float f) {
    constexpr float kLimit = 1.0e9f;
    f = f > -kLimit ? f : -kLimit;
    f = f < kLimit ? f : kLimit;
    return static_cast<int32_t>(f);
}

// Targets of this many 32-bit lanes or fewer (SSE4, NEON, SIMD128) move values between lanes and
// memory one lane at a time: Highway 1.0.3 gathers there through memory and, in WebAssembly,
// shuffles lanes (Compress, TableLookupLanes) through memory a byte at a time, which cost more
// than four single lanes. The batched loop's listing and shading do so lane by lane there; the
// font's groups, which look their entries up with TableLookupLanes, are left out.
inline constexpr size_t kLaneByLane = 4;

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

}  // namespace console::gs
