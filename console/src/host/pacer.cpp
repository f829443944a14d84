// Paces vertical blanks at the display's refresh rate on the host clock, or not at all.
#include "host/pacer.h"

#include <thread>

namespace console::host {

void VblankPacer::setRate(double hz) {
    if (hz <= 0.0)
        return;
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    next_ = {};
}

void VblankPacer::wait() {
    if (!paced_)
        return;
    const auto now = Clock::now();
    if (next_ == Clock::time_point{} || now > next_ + 4 * period_) {
        next_ = now + period_;
    } else {
        next_ += period_;
    }
    std::this_thread::sleep_until(next_);
}

}  // namespace console::host
