// Pad input gathered on a front end's thread and handed to the pads on the game's thread.
#include "host/pad_input_queue.h"

namespace console::host {

void PadInputQueue::setButton(devices::PadSource source, int pad, int button, bool down) {
    push({Change::Kind::button, source, pad, button, down ? 1 : 0});
}

void PadInputQueue::setAxis(devices::PadSource source, int pad, int axis, int value) {
    push({Change::Kind::axis, source, pad, axis, value});
}

void PadInputQueue::releaseAll(devices::PadSource source, int pad) {
    push({Change::Kind::releaseAll, source, pad, 0, 0});
}

void PadInputQueue::push(const Change& change) {
    std::lock_guard lock(mutex_);
    queued_.push_back(change);
}

void PadInputQueue::deliverTo(devices::PadInput& pads) {
    {
        std::lock_guard lock(mutex_);
        if (queued_.empty())
            return;
        delivering_.swap(queued_);
    }
    for (const Change& change : delivering_) {
        switch (change.kind) {
            case Change::Kind::button:
                pads.setButton(change.source, change.pad, change.number, change.value != 0);
                break;
            case Change::Kind::axis:
                pads.setAxis(change.source, change.pad, change.number, change.value);
                break;
            case Change::Kind::releaseAll:
                pads.releaseAll(change.source, change.pad);
                break;
        }
    }
    delivering_.clear();
}

}  // namespace console::host
