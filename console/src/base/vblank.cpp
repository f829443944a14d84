// Vertical-blank listeners and the idle blanks of empty polls.
#include "base/vblank.h"

#include <utility>

#include "base/vc.h"

namespace console {

void VblankListeners::add(VblankListener listener) {
    listeners_.push_back(std::move(listener));
}

void VblankListeners::notify(uint64_t count) {
    emptyPolls_ = 0;
    for (auto& listener : listeners_)
        listener(count);
}

void VblankListeners::setIdleBlankHandler(std::function<void()> handler) {
    idleBlank_ = std::move(handler);
}

void VblankListeners::notifyEmptyPoll() {
    if (!idleBlank_ || ++emptyPolls_ < kEmptyPollsPerIdleBlank)
        return;
    emptyPolls_ = 0;
    // Like the wait it stands for, the blank holds back console switches until it is over.
    vc::DeferSwitch hold;
    idleBlank_();
}

}  // namespace console
