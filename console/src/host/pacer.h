// Paces vertical blanks at the display's refresh rate on the host clock, or not at all.
#pragma once

#include <chrono>

namespace console::host {

class VblankPacer {
  public:
    explicit VblankPacer(bool paced) : paced_(paced) {}

    void setRate(double hz);
    bool paced() const { return paced_; }
    // Sleeps until the next vertical blank is due. A caller that fell far behind (a debugger
    // stop, a busy machine) starts a fresh schedule instead of racing to catch up.
    void wait();

  private:
    using Clock = std::chrono::steady_clock;
    bool paced_;
    Clock::duration period_ = std::chrono::microseconds(16667);
    Clock::time_point next_{};
};

}  // namespace console::host
