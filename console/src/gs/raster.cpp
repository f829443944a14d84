// Primitive set-up: which pixels a triangle, sprite, line or point covers (12.4 sub-pixel
// positions, pixel centres on integers, the top-left fill rule), and the attribute planes
// whose values the span loops step along each row.
#include "gs/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "gs/span.h"

namespace console::gs {

namespace {

// floor(n / d) and ceil(n / d) for d > 0.
inline int64_t floorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t n, int64_t d) {
    return -floorDiv(-n, d);
}

// First pixel (row or column) at or after a 12.4 position: ceil(p / 16).
inline int64_t firstPixel(int64_t p) {
    return ceilDiv(p, 16);
}

// Walks the exact ceiling of an edge's x, row by row. For the edge from (x0, y0) to (x1, y1)
// (12.4, y0 < y1) the x at pixel row y is x0 + (16y - y0) * dx / dy sixteenths; its ceiling
// in pixels is kept as a quotient and remainder, so shared edges of neighbouring triangles
// give the same pixel and nothing is lost to rounding.
class EdgeWalker {
  public:
    EdgeWalker(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t row) {
        const int64_t dx = x1 - x0;
        const int64_t dy = y1 - y0;
        den_ = 16 * dy;
        const int64_t num = int64_t{x0} * dy + (16 * row - y0) * dx;
        x_ = ceilDiv(num, den_);
        rem_ = x_ * den_ - num;  // in [0, den)
        const int64_t step = 16 * dx;
        stepX_ = floorDiv(step, den_);
        stepRem_ = step - stepX_ * den_;  // in [0, den)
    }
    int64_t x() const { return x_; }
    void next() {
        x_ += stepX_;
        rem_ -= stepRem_;
        if (rem_ < 0) {
            ++x_;
            rem_ += den_;
        }
    }

  private:
    int64_t den_ = 1;
    int64_t x_ = 0;
    int64_t rem_ = 0;
    int64_t stepX_ = 0;
    int64_t stepRem_ = 0;
};

// An attribute as a plane over the screen: value = base + dx * px + dy * py (pixels).
struct Plane {
    double base = 0, dx = 0, dy = 0;
    double at(double px, double py) const { return base + dx * px + dy * py; }
};

// Planes of every interpolated attribute.
struct Planes {
    Plane r, g, b, a, z, u, v, s, t, q, fog;
};

constexpr double kFixed = 65536.0;

// Fixed-point conversion that saturates instead of overflowing.
inline int32_t toFixed32(double v) {
    v *= kFixed;
    if (!(v > -2.0e9)) {
        return -2000000000;
    }
    return v < 2.0e9 ? static_cast<int32_t>(std::lround(v)) : 2000000000;
}
inline int64_t toFixed64(double v) {
    v *= kFixed;
    if (!(v > -1.0e18)) {
        return -1000000000000000000;
    }
    return v < 1.0e18 ? static_cast<int64_t>(std::llround(v)) : 1000000000000000000;
}

inline SpanAttrs attrsAt(const Planes& p, double px, double py) {
    SpanAttrs a;
    a.r = toFixed32(p.r.at(px, py));
    a.g = toFixed32(p.g.at(px, py));
    a.b = toFixed32(p.b.at(px, py));
    a.a = toFixed32(p.a.at(px, py));
    a.z = toFixed64(p.z.at(px, py));
    a.u = toFixed32(p.u.at(px, py));
    a.v = toFixed32(p.v.at(px, py));
    a.s = static_cast<float>(p.s.at(px, py));
    a.t = static_cast<float>(p.t.at(px, py));
    a.q = static_cast<float>(p.q.at(px, py));
    a.fog = toFixed32(p.fog.at(px, py));
    return a;
}

inline SpanAttrs attrSteps(const Planes& p) {
    SpanAttrs d;
    d.r = toFixed32(p.r.dx);
    d.g = toFixed32(p.g.dx);
    d.b = toFixed32(p.b.dx);
    d.a = toFixed32(p.a.dx);
    d.z = toFixed64(p.z.dx);
    d.u = toFixed32(p.u.dx);
    d.v = toFixed32(p.v.dx);
    d.s = static_cast<float>(p.s.dx);
    d.t = static_cast<float>(p.t.dx);
    d.q = static_cast<float>(p.q.dx);
    d.fog = toFixed32(p.fog.dx);
    return d;
}

// The values a vertex carries, in the order of Planes.
inline std::array<double, 11> vertexValues(const Vertex& v) {
    return {double(v.r), double(v.g), double(v.b), double(v.a), double(v.z),  v.u / 16.0,
            v.v / 16.0,  double(v.s), double(v.t), double(v.q), double(v.fog)};
}

inline Plane* planeList(Planes& p, int i) {
    Plane* list[] = {&p.r, &p.g, &p.b, &p.a, &p.z, &p.u, &p.v, &p.s, &p.t, &p.q, &p.fog};
    return list[i];
}

// Scissor of the state as half-open pixel bounds.
struct Bounds {
    int64_t x0, x1, y0, y1;
};
inline Bounds scissorBounds(const DrawState& st) {
    return {st.scissorX0, int64_t{st.scissorX1} + 1, st.scissorY0, int64_t{st.scissorY1} + 1};
}

}  // namespace

void drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                  uint32_t* mem) {
    // Twice the signed area in 1/256 pixel units; zero-area triangles draw nothing.
    const int64_t area =
        int64_t{v1.x - v0.x} * (v2.y - v0.y) - int64_t{v2.x - v0.x} * (v1.y - v0.y);
    if (area == 0) {
        return;
    }
    // Flat shading takes the colour of the vertex that completed the triangle.
    const SpanContext ctx = makeSpanContext(st, mem, v2);
    const SpanFunction spanFn = selectSpan(st);

    std::array<const Vertex*, 3> by = {&v0, &v1, &v2};
    std::sort(by.begin(), by.end(), [](const Vertex* a, const Vertex* b) { return a->y < b->y; });
    const Vertex& top = *by[0];
    const Vertex& mid = *by[1];
    const Vertex& bottom = *by[2];

    const Bounds clip = scissorBounds(st);
    const int64_t rowBegin = std::max(firstPixel(top.y), clip.y0);
    const int64_t rowEnd = std::min(firstPixel(bottom.y), clip.y1);
    if (rowBegin >= rowEnd) {
        return;
    }

    // Attribute planes through the three vertices, positions in pixels.
    Planes planes;
    {
        const double x0 = v0.x / 16.0, y0 = v0.y / 16.0;
        const double ex1 = v1.x / 16.0 - x0, ey1 = v1.y / 16.0 - y0;
        const double ex2 = v2.x / 16.0 - x0, ey2 = v2.y / 16.0 - y0;
        const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
        const auto a0 = vertexValues(v0), a1 = vertexValues(v1), a2 = vertexValues(v2);
        const bool gouraudOnly[11] = {true, true, true, true};
        for (int i = 0; i < 11; ++i) {
            if (gouraudOnly[i] && !st.gouraud) {
                continue;  // flat colour comes from the context
            }
            const double d1 = a1[i] - a0[i], d2 = a2[i] - a0[i];
            Plane& p = *planeList(planes, i);
            p.dx = (d1 * ey2 - d2 * ey1) * inv;
            p.dy = (d2 * ex1 - d1 * ex2) * inv;
            p.base = a0[i] - p.dx * x0 - p.dy * y0;
        }
    }
    const SpanAttrs step = attrSteps(planes);

    // The long edge runs from top to bottom; the short ones meet at mid. The cross product
    // says on which side the long edge lies.
    const int64_t cross =
        int64_t{mid.x - top.x} * (bottom.y - top.y) - int64_t{mid.y - top.y} * (bottom.x - top.x);
    const bool longIsLeft = cross > 0;

    EdgeWalker longEdge(top.x, top.y, bottom.x, bottom.y, rowBegin);
    const int64_t midRow = std::max(firstPixel(mid.y), rowBegin);
    auto shortEdge = [&](int64_t row) {
        return row < firstPixel(mid.y) ? EdgeWalker(top.x, top.y, mid.x, mid.y, row)
                                       : EdgeWalker(mid.x, mid.y, bottom.x, bottom.y, row);
    };
    EdgeWalker edge = shortEdge(rowBegin);
    for (int64_t row = rowBegin; row < rowEnd; ++row) {
        if (row == midRow && row != rowBegin) {
            edge = shortEdge(row);
        }
        int64_t left = longIsLeft ? longEdge.x() : edge.x();
        int64_t right = longIsLeft ? edge.x() : longEdge.x();
        left = std::max(left, clip.x0);
        right = std::min(right, clip.x1);
        if (left < right) {
            const SpanAttrs start = attrsAt(planes, double(left), double(row));
            spanFn(ctx, static_cast<int>(row), static_cast<int>(left), static_cast<int>(right),
                   start, step);
        }
        longEdge.next();
        edge.next();
    }
}

void drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1, uint32_t* mem) {
    // Colour, depth, fog and Q come from the second vertex; texture coordinates run linearly
    // from the first vertex's corner to the second's, whatever the corner order.
    const SpanContext ctx = makeSpanContext(st, mem, v1);
    const Bounds clip = scissorBounds(st);
    const int64_t x0 = std::max(firstPixel(std::min(v0.x, v1.x)), clip.x0);
    const int64_t x1 = std::min(firstPixel(std::max(v0.x, v1.x)), clip.x1);
    const int64_t y0 = std::max(firstPixel(std::min(v0.y, v1.y)), clip.y0);
    const int64_t y1 = std::min(firstPixel(std::max(v0.y, v1.y)), clip.y1);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    if (fillRect(ctx, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                 static_cast<int>(y1), v1.z)) {
        return;
    }

    Planes planes;
    planes.r.base = v1.r;
    planes.g.base = v1.g;
    planes.b.base = v1.b;
    planes.a.base = v1.a;
    planes.z.base = v1.z;
    planes.q.base = v1.q;
    planes.fog.base = v1.fog;
    const double px0 = v0.x / 16.0, py0 = v0.y / 16.0;
    const double spanX = (v1.x - v0.x) / 16.0, spanY = (v1.y - v0.y) / 16.0;
    auto along = [](double a0, double a1, double p0, double extent, bool horizontal) {
        Plane p;
        const double slope = (a1 - a0) / extent;
        (horizontal ? p.dx : p.dy) = slope;
        p.base = a0 - slope * p0;
        return p;
    };
    planes.u = along(v0.u / 16.0, v1.u / 16.0, px0, spanX, true);
    planes.v = along(v0.v / 16.0, v1.v / 16.0, py0, spanY, false);
    planes.s = along(v0.s, v1.s, px0, spanX, true);
    planes.t = along(v0.t, v1.t, py0, spanY, false);

    const SpanFunction spanFn = selectSpan(st);
    const SpanAttrs step = attrSteps(planes);
    for (int64_t row = y0; row < y1; ++row) {
        spanFn(ctx, static_cast<int>(row), static_cast<int>(x0), static_cast<int>(x1),
               attrsAt(planes, double(x0), double(row)), step);
    }
}

void drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1, uint32_t* mem) {
    // A simple line: one pixel per step along the longer axis, from the first vertex's pixel
    // up to (not including) the second's; attributes are interpolated along it.
    const SpanContext ctx = makeSpanContext(st, mem, v1);
    const SpanFunction spanFn = selectSpan(st);
    const Bounds clip = scissorBounds(st);
    const int64_t ax = (int64_t{v0.x} + 8) >> 4, ay = (int64_t{v0.y} + 8) >> 4;
    const int64_t bx = (int64_t{v1.x} + 8) >> 4, by = (int64_t{v1.y} + 8) >> 4;
    const int64_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    if (steps == 0) {
        return;
    }
    const auto a0 = vertexValues(v0), a1 = vertexValues(v1);
    const SpanAttrs none;
    for (int64_t i = 0; i < steps; ++i) {
        const double f = double(i) / double(steps);
        const int64_t px = ax + (bx - ax) * i / steps;
        const int64_t py = ay + (by - ay) * i / steps;
        if (px < clip.x0 || px >= clip.x1 || py < clip.y0 || py >= clip.y1) {
            continue;
        }
        Planes p;
        for (int k = 0; k < 11; ++k) {
            planeList(p, k)->base = a0[k] + (a1[k] - a0[k]) * f;
        }
        if (!st.gouraud) {
            p.r.base = v1.r;
            p.g.base = v1.g;
            p.b.base = v1.b;
            p.a.base = v1.a;
        }
        spanFn(ctx, static_cast<int>(py), static_cast<int>(px), static_cast<int>(px) + 1,
               attrsAt(p, 0, 0), none);
    }
}

void drawPoint(const DrawState& st, const Vertex& v, uint32_t* mem) {
    const SpanContext ctx = makeSpanContext(st, mem, v);
    const Bounds clip = scissorBounds(st);
    const int64_t px = (int64_t{v.x} + 8) >> 4, py = (int64_t{v.y} + 8) >> 4;
    if (px < clip.x0 || px >= clip.x1 || py < clip.y0 || py >= clip.y1) {
        return;
    }
    Planes p;
    const auto values = vertexValues(v);
    for (int k = 0; k < 11; ++k) {
        planeList(p, k)->base = values[k];
    }
    selectSpan(st)(ctx, static_cast<int>(py), static_cast<int>(px), static_cast<int>(px) + 1,
                   attrsAt(p, 0, 0), SpanAttrs{});
}

}  // namespace console::gs
