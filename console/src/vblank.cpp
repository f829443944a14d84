// Vertical-blank listeners: the list is built at start-up and read on the game's thread only.
#include "vblank.h"

#include <utility>
#include <vector>

namespace console {
namespace {

std::vector<VblankListener>& listeners() {
    static std::vector<VblankListener> list;
    return list;
}

}  // namespace

void addVblankListener(VblankListener listener) {
    listeners().push_back(std::move(listener));
}

void notifyVblank(uint64_t count) {
    for (auto& listener : listeners())
        listener(count);
}

}  // namespace console
