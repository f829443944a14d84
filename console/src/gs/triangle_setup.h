// Triangle set-up: the rows a triangle covers (exact edges, the top-left rule) and the
// attribute planes the pixel loops step, as a RowPlan. Inline, so that a pixel loop can set
// up its own triangles in the same call that draws them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "gs/double_pair.h"
#include "gs/raster.h"
#include "gs/rows.h"

namespace console::gs {

// Which attributes a primitive interpolates; the others are left at zero.
struct Needs {
    bool colour, z, uv, stq, fog;
    explicit Needs(const DrawState& st)
        : colour(st.gouraud),
          z(st.zte),
          uv(st.textured && st.fst),
          stq(st.textured && !st.fst),
          fog(st.fogging) {}
};

// Scissor of the state as half-open pixel bounds.
struct Bounds {
    int64_t x0, x1, y0, y1;
};
inline Bounds scissorBounds(const DrawState& st) {
    return {st.scissorX0, int64_t{st.scissorX1} + 1, st.scissorY0, int64_t{st.scissorY1} + 1};
}

// The rows a triangle covers inside the scissor and the edges that bound them. False when
// no row is drawn.
inline bool setUpEdges(const Vertex& v0, const Vertex& v1, const Vertex& v2, const Bounds& clip,
                       RowPlan& plan) {
    const Vertex* top = &v0;
    const Vertex* mid = &v1;
    const Vertex* bottom = &v2;
    if (mid->y < top->y) {
        std::swap(mid, top);
    }
    if (bottom->y < mid->y) {
        std::swap(bottom, mid);
        if (mid->y < top->y) {
            std::swap(mid, top);
        }
    }

    plan.rowBegin = std::max(firstPixel(top->y), clip.y0);
    plan.rowEnd = std::min(firstPixel(bottom->y), clip.y1);
    if (plan.rowBegin >= plan.rowEnd) {
        return false;
    }
    plan.clipX0 = clip.x0;
    plan.clipX1 = clip.x1;

    // The long edge runs from top to bottom; the short ones meet at mid. The cross product
    // says on which side the long edge lies. A short edge is set up only if a drawn row uses
    // it, which also keeps horizontal edges out.
    const int64_t cross = int64_t{mid->x - top->x} * (bottom->y - top->y) -
                          int64_t{mid->y - top->y} * (bottom->x - top->x);
    plan.longIsLeft = cross > 0;
    plan.longEdge.start(top->x, top->y, bottom->x, bottom->y, plan.rowBegin);
    plan.switchRow = firstPixel(mid->y);
    if (plan.rowBegin < plan.switchRow) {
        plan.upperEdge.start(top->x, top->y, mid->x, mid->y, plan.rowBegin);
    }
    if (plan.switchRow < plan.rowEnd) {
        plan.lowerEdge.start(mid->x, mid->y, bottom->x, bottom->y,
                             std::max(plan.switchRow, plan.rowBegin));
    }
    return true;
}

// Attribute planes through the three vertices of a triangle (positions in pixels), as values
// at column 0 of row firstRow plus steps, two attributes at a time. The attributes a state
// does not use stay zero.
inline void setUpPlanes(const Needs& needs, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                        double firstRow, RowPlan& plan) {
    using simd::DoublePair;
    const double x0 = v0.x / 16.0, y0 = v0.y / 16.0;
    const double ex1 = v1.x / 16.0 - x0, ey1 = v1.y / 16.0 - y0;
    const double ex2 = v2.x / 16.0 - x0, ey2 = v2.y / 16.0 - y0;
    const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
    const DoublePair vEx1 = DoublePair::both(ex1), vEx2 = DoublePair::both(ex2);
    const DoublePair vEy1 = DoublePair::both(ey1), vEy2 = DoublePair::both(ey2);
    const DoublePair vInv = DoublePair::both(inv), vX0 = DoublePair::both(x0);
    const DoublePair rowOffset = DoublePair::both(firstRow - y0);
    // Two planes through (a0, a1, a2): steps along x and y and the value at column 0.
    struct Planes {
        DoublePair origin, dx, dy;
    };
    auto planes = [&](DoublePair a0, DoublePair a1, DoublePair a2) {
        const DoublePair d1 = a1 - a0, d2 = a2 - a0;
        const DoublePair dx = (d1 * vEy2 - d2 * vEy1) * vInv;
        const DoublePair dy = (d2 * vEx1 - d1 * vEx2) * vInv;
        return Planes{(a0 - dx * vX0) + dy * rowOffset, dx, dy};
    };
    // toFixed() of both lanes.
    auto toFixed2 = [](DoublePair v, uint64_t& a, uint64_t& b) {
        v = (v * DoublePair::both(65536.0) + DoublePair::both(0.5)).clamp(-1.0e18, 1.0e18);
        a = static_cast<uint64_t>(v.firstInt());
        b = static_cast<uint64_t>(v.secondInt());
    };
    auto fixedPair = [&](double a0, double b0, double a1, double b1, double a2, double b2,
                         RowStepper& a, RowStepper& b) {
        const Planes p = planes({a0, b0}, {a1, b1}, {a2, b2});
        toFixed2(p.origin, a.row, b.row);
        toFixed2(p.dx, a.dx, b.dx);
        toFixed2(p.dy, a.dy, b.dy);
    };
    auto floatPair = [&](double a0, double b0, double a1, double b1, double a2, double b2,
                         FloatStepper& a, FloatStepper& b) {
        const Planes p = planes({a0, b0}, {a1, b1}, {a2, b2});
        a = {p.origin.first(), p.dx.first(), p.dy.first()};
        b = {p.origin.second(), p.dx.second(), p.dy.second()};
    };
    // Unused partners of a pair land in a scratch stepper.
    RowStepper unusedFixed;
    if (needs.colour) {
        fixedPair(v0.r, v0.g, v1.r, v1.g, v2.r, v2.g, plan.r, plan.g);
        fixedPair(v0.b, v0.a, v1.b, v1.a, v2.b, v2.a, plan.b, plan.a);
    }
    if (needs.z || needs.fog) {
        fixedPair(v0.z, v0.fog, v1.z, v1.fog, v2.z, v2.fog, needs.z ? plan.z : unusedFixed,
                  needs.fog ? plan.fog : unusedFixed);
    }
    if (needs.uv) {
        fixedPair(v0.u / 16.0, v0.v / 16.0, v1.u / 16.0, v1.v / 16.0, v2.u / 16.0, v2.v / 16.0,
                  plan.u, plan.v);
    }
    if (needs.stq) {
        FloatStepper unusedFloat;
        floatPair(v0.s, v0.t, v1.s, v1.t, v2.s, v2.t, plan.s, plan.t);
        floatPair(v0.q, 0.0, v1.q, 0.0, v2.q, 0.0, plan.q, unusedFloat);
    }
}

// The plan of a triangle: false when it draws nothing (zero area, no pixel column or row
// inside the scissor). The attributes the state does not use are left as they are.
inline bool setUpTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                          RowPlan& plan) {
    // Twice the signed area in 1/256 pixel units; zero-area triangles draw nothing.
    const int64_t area =
        int64_t{v1.x - v0.x} * (v2.y - v0.y) - int64_t{v2.x - v0.x} * (v1.y - v0.y);
    if (area == 0) {
        return false;
    }
    // Each row's pixels lie between the ceilings of its edges' x, which lie between the
    // ceilings of the leftmost and rightmost vertex: a triangle that spans no pixel column
    // inside the scissor (most slivers and specks of a distant model) draws nothing, and
    // skips the edge and plane set-up.
    const Bounds clip = scissorBounds(st);
    const int64_t firstColumn = std::max(firstPixel(std::min({v0.x, v1.x, v2.x})), clip.x0);
    const int64_t endColumn = std::min(firstPixel(std::max({v0.x, v1.x, v2.x})), clip.x1);
    if (firstColumn >= endColumn) {
        return false;
    }
    if (!setUpEdges(v0, v1, v2, clip, plan)) {
        return false;
    }
    setUpPlanes(Needs(st), v0, v1, v2, static_cast<double>(plan.rowBegin), plan);
    return true;
}

}  // namespace console::gs
