// What the rasterizer hands to the pixel loops for one primitive: the rows to draw, the
// exact left and right edge of each row, and every attribute as a plane stepped in fixed
// point from row to row and pixel to pixel. Triangles, sprites, lines and points all become
// such a plan.
#pragma once

#include <cstdint>

namespace console::gs {

// floor(n / d) and ceil(n / d) for d > 0.
inline int64_t floorDiv(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t n, int64_t d) {
    return -floorDiv(-n, d);
}

// floor(n / d) with its remainder n - q * d (in [0, d)), for d > 0.
// The quotient comes from a double division, which costs a fraction of a 64-bit integer
// division; it is at most one too many (rounding up to an integer, truncation of negative
// values), and the remainder puts that right, so the result is exact. Values too large for a double
// to hold exactly take the integer division.
struct FloorDivision {
    int64_t quotient, remainder;
};
inline FloorDivision floorDivide(int64_t n, int64_t d) {
    constexpr int64_t kExact = int64_t{1} << 52;
    if (n >= kExact || n <= -kExact || d >= kExact) {
        const int64_t q = floorDiv(n, d);
        return {q, n - q * d};
    }
    int64_t q = static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(d));
    int64_t r = n - q * d;
    // The truncated quotient is floor or floor + 1; the second is mended without a branch,
    // the loops are only a safety net.
    const int64_t over = r >> 63;  // all ones when q is one too many
    q += over;
    r += d & over;
    while (r < 0) {
        --q;
        r += d;
    }
    while (r >= d) {
        ++q;
        r -= d;
    }
    return {q, r};
}

// First pixel (row or column) at or after a 12.4 position: ceil(p / 16).
inline int64_t firstPixel(int64_t p) {
    // ceil(p / 16) = floor((p + 15) / 16), and the shift of a signed value floors.
    return (p + 15) >> 4;
}

// Walks the exact ceiling of an edge's x, row by row. For the edge from (x0, y0) to (x1, y1)
// (12.4, y0 < y1) the x at pixel row y is x0 + (16y - y0) * dx / dy sixteenths; its ceiling
// in pixels is kept as a quotient and remainder, so shared edges of neighbouring triangles
// give the same pixel and nothing is lost to rounding.
class EdgeWalker {
  public:
    EdgeWalker() = default;
    // Sets the walker up for the edge from (x0, y0) to (x1, y1), at pixel row `row`. In
    // place: a walker built elsewhere and copied in is read back with wider loads than the
    // stores that wrote it, which stalls the processor on every triangle.
    void start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t row) {
        const int64_t dx = x1 - x0;
        const int64_t dy = y1 - y0;
        den_ = 16 * dy;
        const int64_t num = int64_t{x0} * dy + (16 * row - y0) * dx;
        // ceil(num / den) = -floor(-num / den); the remainder of the latter is x * den - num.
        const FloorDivision start = floorDivide(-num, den_);
        x_ = -start.quotient;
        rem_ = start.remainder;  // in [0, den)
        const FloorDivision step = floorDivide(16 * dx, den_);
        stepX_ = step.quotient;
        stepRem_ = step.remainder;  // in [0, den)
    }
    // A vertical edge at pixel column x.
    static EdgeWalker vertical(int64_t x) {
        EdgeWalker e;
        e.x_ = x;
        return e;
    }
    int64_t x() const { return x_; }
    // Branch-free: whether the remainder wraps is as good as random from row to row, and a
    // mispredicted branch there cost more than the whole step.
    void next() {
        rem_ -= stepRem_;
        const int64_t wrapped = rem_ >> 63;  // all ones when the remainder went negative
        x_ += stepX_ - wrapped;
        rem_ += den_ & wrapped;
    }

  private:
    int64_t den_ = 1;
    int64_t x_ = 0;
    int64_t rem_ = 0;
    int64_t stepX_ = 0;
    int64_t stepRem_ = 0;
};

// An attribute in fixed point (16 fraction bits): its value at pixel column 0 of the current
// row and its steps. Unsigned arithmetic wraps instead of overflowing on the absurd gradients
// of slivers; for real primitives the values stay in range.
struct RowStepper {
    uint64_t row = 0, dx = 0, dy = 0;
    uint64_t at(int64_t x) const { return row + dx * static_cast<uint64_t>(x); }
    void next() { row += dy; }
};

// The same in floating point, for S, T and Q.
struct FloatStepper {
    double row = 0, dx = 0, dy = 0;
    float at(int64_t x) const { return static_cast<float>(row + dx * static_cast<double>(x)); }
    void next() { row += dy; }
};

struct RowPlan {
    int64_t rowBegin = 0, rowEnd = 0;  // rows drawn, already inside the scissor
    int64_t clipX0 = 0, clipX1 = 0;    // scissor columns, half open
    // The left or right side is the long edge for all rows; the other side is the upper edge
    // until switchRow, the lower edge from it on.
    bool longIsLeft = true;
    EdgeWalker longEdge, upperEdge, lowerEdge;
    int64_t switchRow = INT64_MAX;
    RowStepper r, g, b, a, z, u, v, fog;
    FloatStepper s, t, q;
};

}  // namespace console::gs
