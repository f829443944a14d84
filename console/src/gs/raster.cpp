// Primitive set-up: which pixels a triangle, sprite, line or point covers (12.4 sub-pixel
// positions, pixel centres on integers, the top-left fill rule) and the attribute planes the
// pixel loops step along each row. Every primitive becomes a RowPlan for span.cpp.
#include "gs/raster.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "gs/rows.h"
#include "gs/span.h"
#include "gs/triangle_setup.h"

namespace console::gs {

namespace {

// Fixed point (16 fraction bits) that saturates instead of overflowing. A half is added
// before truncation: exact for the non-negative values that matter, and one instruction.
inline uint64_t toFixed(double v) {
    constexpr double kLimit = 1.0e18;
    v = v * 65536.0 + 0.5;
    v = v > -kLimit ? v : -kLimit;  // NaN becomes the lower limit
    v = v < kLimit ? v : kLimit;
    return static_cast<uint64_t>(static_cast<int64_t>(v));
}

// An attribute as a plane over the screen (pixels): value = row + dx * x at the current
// row, row advancing by dy.
inline RowStepper fixedStepper(double atOrigin, double dx, double dy) {
    return {toFixed(atOrigin), toFixed(dx), toFixed(dy)};
}

// A plan of one pixel row with constant attributes taken from the vertex (lines, points).
RowPlan pointPlan(const Bounds& clip, int64_t px, int64_t py, const Vertex& v, bool gouraud,
                  const Vertex& flat) {
    RowPlan plan;
    plan.rowBegin = py;
    plan.rowEnd = py + 1;
    plan.clipX0 = clip.x0;
    plan.clipX1 = clip.x1;
    plan.longEdge = EdgeWalker::vertical(px);
    plan.upperEdge = EdgeWalker::vertical(px + 1);
    const Vertex& c = gouraud ? v : flat;
    plan.r.row = toFixed(c.r);
    plan.g.row = toFixed(c.g);
    plan.b.row = toFixed(c.b);
    plan.a.row = toFixed(c.a);
    plan.z.row = toFixed(v.z);
    plan.u.row = toFixed(v.u / 16.0);
    plan.v.row = toFixed(v.v / 16.0);
    plan.s.row = v.s;
    plan.t.row = v.t;
    plan.q.row = v.q;
    plan.fog.row = toFixed(v.fog);
    return plan;
}

}  // namespace

void drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                  uint32_t* mem) {
    PreparedDraw prepared = prepareDraw(st, mem);
    drawTriangle(prepared, v0, v1, v2);
}

void drawPlannedTriangle(PreparedDraw& prepared, const Vertex& v0, const Vertex& v1,
                         const Vertex& v2) {
    RowPlan& plan = prepared.plan;
    if (!setUpTriangle(*prepared.ctx.st, v0, v1, v2, plan)) {
        return;
    }
    setFlatColour(prepared.ctx, v2);
    prepared.draw(plan);
}

void drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1, uint32_t* mem) {
    PreparedDraw prepared = prepareDraw(st, mem);
    drawSprite(prepared, v0, v1);
}

void drawSprite(PreparedDraw& prepared, const Vertex& v0, const Vertex& v1) {
    // Colour, depth, fog and Q come from the second vertex; texture coordinates run linearly
    // from the first vertex's corner to the second's, whatever the corner order.
    const DrawState& st = *prepared.ctx.st;
    setFlatColour(prepared.ctx, v1);
    const Bounds clip = scissorBounds(st);
    const int64_t x0 = std::max(firstPixel(std::min(v0.x, v1.x)), clip.x0);
    const int64_t x1 = std::min(firstPixel(std::max(v0.x, v1.x)), clip.x1);
    const int64_t y0 = std::max(firstPixel(std::min(v0.y, v1.y)), clip.y0);
    const int64_t y1 = std::min(firstPixel(std::max(v0.y, v1.y)), clip.y1);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    if (prepared.fill(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                      static_cast<int>(y1), v1.z)) {
        return;
    }

    RowPlan plan;
    plan.rowBegin = y0;
    plan.rowEnd = y1;
    plan.clipX0 = x0;
    plan.clipX1 = x1;
    plan.longEdge = EdgeWalker::vertical(x0);
    plan.upperEdge = EdgeWalker::vertical(x1);
    plan.r.row = toFixed(v1.r);
    plan.g.row = toFixed(v1.g);
    plan.b.row = toFixed(v1.b);
    plan.a.row = toFixed(v1.a);
    plan.z.row = toFixed(v1.z);
    plan.fog.row = toFixed(v1.fog);
    plan.q.row = v1.q;
    // Along x for U and S, along y for V and T: value at column 0 (or at the first row).
    const double px0 = v0.x / 16.0, py0 = v0.y / 16.0;
    const double spanX = (v1.x - v0.x) / 16.0, spanY = (v1.y - v0.y) / 16.0;
    const double rowOffset = static_cast<double>(y0) - py0;
    auto alongX = [&](double a0, double a1, double& origin, double& dx) {
        dx = (a1 - a0) / spanX;
        origin = a0 - dx * px0;
    };
    auto alongY = [&](double a0, double a1, double& origin, double& dy) {
        dy = (a1 - a0) / spanY;
        origin = a0 + dy * rowOffset;
    };
    double origin, slope;
    alongX(v0.u / 16.0, v1.u / 16.0, origin, slope);
    plan.u = fixedStepper(origin, slope, 0);
    alongY(v0.v / 16.0, v1.v / 16.0, origin, slope);
    plan.v = fixedStepper(origin, 0, slope);
    alongX(v0.s, v1.s, plan.s.row, plan.s.dx);
    alongY(v0.t, v1.t, plan.t.row, plan.t.dy);
    prepared.draw(plan);
}

void drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1, uint32_t* mem) {
    // A simple line: one pixel per step along the longer axis, from the first vertex's pixel
    // up to (not including) the second's; attributes are interpolated along it.
    PreparedDraw prepared = prepareDraw(st, mem);
    setFlatColour(prepared.ctx, v1);
    const Bounds clip = scissorBounds(st);
    const int64_t ax = (int64_t{v0.x} + 8) >> 4, ay = (int64_t{v0.y} + 8) >> 4;
    const int64_t bx = (int64_t{v1.x} + 8) >> 4, by = (int64_t{v1.y} + 8) >> 4;
    const int64_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    for (int64_t i = 0; i < steps; ++i) {
        const int64_t px = ax + (bx - ax) * i / steps;
        const int64_t py = ay + (by - ay) * i / steps;
        if (py < clip.y0 || py >= clip.y1) {
            continue;
        }
        const float f = static_cast<float>(i) / static_cast<float>(steps);
        auto mix = [f](double a, double b) { return a + (b - a) * f; };
        Vertex v = v0;
        v.r = static_cast<uint8_t>(mix(v0.r, v1.r));
        v.g = static_cast<uint8_t>(mix(v0.g, v1.g));
        v.b = static_cast<uint8_t>(mix(v0.b, v1.b));
        v.a = static_cast<uint8_t>(mix(v0.a, v1.a));
        v.z = static_cast<uint32_t>(mix(v0.z, v1.z));
        v.u = static_cast<uint32_t>(mix(v0.u, v1.u));
        v.v = static_cast<uint32_t>(mix(v0.v, v1.v));
        v.s = static_cast<float>(mix(v0.s, v1.s));
        v.t = static_cast<float>(mix(v0.t, v1.t));
        v.q = static_cast<float>(mix(v0.q, v1.q));
        v.fog = static_cast<uint8_t>(mix(v0.fog, v1.fog));
        RowPlan plan = pointPlan(clip, px, py, v, st.gouraud, v1);
        prepared.rows(prepared.ctx, plan);
    }
}

void drawPoint(const DrawState& st, const Vertex& v, uint32_t* mem) {
    const Bounds clip = scissorBounds(st);
    const int64_t px = (int64_t{v.x} + 8) >> 4, py = (int64_t{v.y} + 8) >> 4;
    if (py < clip.y0 || py >= clip.y1) {
        return;
    }
    PreparedDraw prepared = prepareDraw(st, mem);
    setFlatColour(prepared.ctx, v);
    RowPlan plan = pointPlan(clip, px, py, v, true, v);
    prepared.rows(prepared.ctx, plan);
}

}  // namespace console::gs
