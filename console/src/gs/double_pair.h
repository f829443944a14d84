// A pair of doubles for the triangle set-up, which computes two attribute planes at a time.
#pragma once

#include <cstdint>

namespace console::gs::simd {

// Two doubles worked on side by side in the compiler's generic vectors (GCC's and Clang's
// vector extension): two lanes of an SSE2, NEON or SIMD128 register where the platform has
// them, two scalars elsewhere. Every operation is the scalar one per lane, so the bits are
// those of two scalars; as two plain doubles the set-up took more than twice as long on x86.
class DoublePair {
  public:
    DoublePair(double first, double second) : v_{first, second} {}
    static DoublePair both(double x) { return {x, x}; }
    friend DoublePair operator+(DoublePair x, DoublePair y) { return DoublePair(x.v_ + y.v_); }
    friend DoublePair operator-(DoublePair x, DoublePair y) { return DoublePair(x.v_ - y.v_); }
    friend DoublePair operator*(DoublePair x, DoublePair y) { return DoublePair(x.v_ * y.v_); }
    // A NaN lane becomes lo, as (x > lo ? x : lo) does.
    DoublePair clamp(double lo, double hi) const {
        const Lanes low{lo, lo}, high{hi, hi};
        Lanes v = v_ > low ? v_ : low;
        v = v < high ? v : high;
        return DoublePair(v);
    }
    double first() const { return v_[0]; }
    double second() const { return v_[1]; }
    // Truncation of both lanes (values already in range).
    int64_t firstInt() const { return static_cast<int64_t>(v_[0]); }
    int64_t secondInt() const { return static_cast<int64_t>(v_[1]); }

  private:
    using Lanes = double __attribute__((vector_size(16)));
    explicit DoublePair(Lanes v) : v_(v) {}
    Lanes v_;
};

}  // namespace console::gs::simd
