// A pair of doubles for the triangle set-up, which computes two attribute planes at a time.
#pragma once

#include <cstdint>

namespace console::gs::simd {

// Two doubles worked on side by side, as plain scalars: the compiler keeps them in registers
// and pairs them where the instruction set has lanes of doubles.
class DoublePair {
  public:
    DoublePair(double first, double second) : a_(first), b_(second) {}
    static DoublePair both(double x) { return {x, x}; }
    friend DoublePair operator+(DoublePair x, DoublePair y) { return {x.a_ + y.a_, x.b_ + y.b_}; }
    friend DoublePair operator-(DoublePair x, DoublePair y) { return {x.a_ - y.a_, x.b_ - y.b_}; }
    friend DoublePair operator*(DoublePair x, DoublePair y) { return {x.a_ * y.a_, x.b_ * y.b_}; }
    // A NaN lane becomes lo, as (x > lo ? x : lo) does.
    DoublePair clamp(double lo, double hi) const {
        return {clampOne(a_, lo, hi), clampOne(b_, lo, hi)};
    }
    double first() const { return a_; }
    double second() const { return b_; }
    // Truncation of both lanes (values already in range).
    int64_t firstInt() const { return static_cast<int64_t>(a_); }
    int64_t secondInt() const { return static_cast<int64_t>(b_); }

  private:
    static double clampOne(double x, double lo, double hi) {
        x = x > lo ? x : lo;
        return x < hi ? x : hi;
    }
    double a_, b_;
};

}  // namespace console::gs::simd
