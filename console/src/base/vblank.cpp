// Vertical-blank listeners and the idle blanks of empty polls. The lists and the poll count
// are built at start-up and used on the game's thread only.
#include "base/vblank.h"

#include <utility>
#include <vector>

#include "base/vc.h"

namespace console {
namespace {

std::vector<VblankListener>& listeners() {
    static std::vector<VblankListener> list;
    return list;
}

std::function<void()>& idleBlankHandler() {
    static std::function<void()> handler;
    return handler;
}

int gEmptyPolls = 0;

}  // namespace

void addVblankListener(VblankListener listener) {
    listeners().push_back(std::move(listener));
}

void notifyVblank(uint64_t count) {
    gEmptyPolls = 0;
    for (auto& listener : listeners())
        listener(count);
}

void setIdleBlankHandler(std::function<void()> handler) {
    idleBlankHandler() = std::move(handler);
}

void notifyEmptyPoll() {
    auto& handler = idleBlankHandler();
    if (!handler || ++gEmptyPolls < kEmptyPollsPerIdleBlank)
        return;
    gEmptyPolls = 0;
    // Like the wait it stands for, the blank holds back console switches until it is over.
    vc::DeferSwitch hold;
    handler();
}

}  // namespace console
