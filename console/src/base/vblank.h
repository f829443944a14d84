// Vertical-blank listeners: parts of the console that advance with the display's fields (the
// pad script, the input recording) register with their machine's listeners; the display
// notifies them at every vertical blank, and so do the blanks that pass while the game polls
// its pads without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace console {

// Called on the game's thread, once per vertical blank, with the count of blanks so far.
using VblankListener = std::function<void(uint64_t count)>;

// Blanks the game does not wait for. The title screen polls the pads in a loop and waits for
// no vertical blank, while the display goes on showing its fields. The pad device reports
// every poll that finds nothing; each kEmptyPollsPerIdleBlank of them since the last vertical
// blank stand for one more, which the handler runs (the display paces, shows and counts it
// like the blanks the game waits for, and tells the listeners). Polls are the game's own
// events, so a run counts the same blanks at any speed. A frame of a round polls once per
// pad, far fewer than this.
inline constexpr int kEmptyPollsPerIdleBlank = 16;

// The listeners of one machine. Built at start-up and used on the game's thread only.
class VblankListeners {
  public:
    void add(VblankListener listener);
    void notify(uint64_t count);

    // The display's idle blank; none (the default) leaves empty polls uncounted.
    void setIdleBlankHandler(std::function<void()> handler);
    void notifyEmptyPoll();

  private:
    std::vector<VblankListener> listeners_;
    std::function<void()> idleBlank_;
    int emptyPolls_ = 0;
};

}  // namespace console
