// Pad input gathered on a front end's thread and handed to the pads on the game's thread, in
// the order it came, so the pads change only where the game waits for the display.
#pragma once

#include <mutex>
#include <vector>

#include "devices/pad_input.h"

namespace console::host {

class PadInputQueue final : public devices::PadInput {
  public:
    // From the front end's thread.
    void setButton(devices::PadSource source, int pad, int button, bool down) override;
    void setAxis(devices::PadSource source, int pad, int axis, int value) override;
    void releaseAll(devices::PadSource source, int pad) override;

    // From the game's thread: everything queued so far, applied to `pads`.
    void deliverTo(devices::PadInput& pads);

  private:
    struct Change {
        enum class Kind { button, axis, releaseAll } kind;
        devices::PadSource source;
        int pad;
        int number;
        int value;
    };
    void push(const Change& change);

    std::mutex mutex_;
    std::vector<Change> queued_;
    std::vector<Change> delivering_;  // the game thread's copy; kept to reuse its storage
};

}  // namespace console::host
