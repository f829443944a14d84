// Vertical-blank listeners: parts of the console that advance with the display's fields (the
// pad script, frame capture) register here; the library's vertical-blank wait notifies them.
#pragma once

#include <cstdint>
#include <functional>

namespace console {

// Called on the game's thread, once per vertical blank, with the count of blanks so far.
using VblankListener = std::function<void(uint64_t count)>;

void addVblankListener(VblankListener listener);
void notifyVblank(uint64_t count);

}  // namespace console
