// Game controllers on the pads: pad slots and the d-pad's override of the stick.
#include "devices/controller_slots.h"

#include "devices/pad_controls.h"

namespace console::devices {

// Goes through find(), so asking about an unknown id claims a free pad for it.
int ControllerSlots::slotOf(int id) {
    const Controller* c = find(id);
    return c != nullptr ? c->pad : -1;
}

void ControllerSlots::remove(int id) {
    // Looks the id up directly instead of through find(), so removing an unknown id claims no pad.
    // The pad's controller source is released before the entry goes, leaving nothing held on a pad
    // that is now free.
    const auto found = controllers_.find(id);
    if (found == controllers_.end())
        return;
    out_.releaseAll(PadSource::controller, found->second.pad);
    controllers_.erase(found);
}

void ControllerSlots::dpad(int id, Dpad direction, bool down) {
    Controller* c = find(id);
    if (c == nullptr)
        return;
    switch (direction) {
        case Dpad::left:
            c->dpadLeft = down;
            break;
        case Dpad::right:
            c->dpadRight = down;
            break;
        case Dpad::up:
            c->dpadUp = down;
            break;
        case Dpad::down:
            c->dpadDown = down;
            break;
    }
    // Any d-pad change recomputes both axes, since the d-pad may now stop or start overriding
    // either one.
    updateStick(*c);
}

void ControllerSlots::stick(int id, int axis, int value) {
    Controller* c = find(id);
    if (c == nullptr || axis < 0 || axis > 1)
        return;
    (axis == 0 ? c->stickX : c->stickY) = value;
    updateStick(*c);
}

void ControllerSlots::trigger(int id, bool right, int travel) {
    Controller* c = find(id);
    if (c == nullptr)
        return;
    bool& held = right ? c->rightTrigger : c->leftTrigger;
    const bool now = controls::triggerHeld(held, travel);
    // The button is sent only when the held state flips, so repeated travel reports in one state
    // send nothing.
    if (now == held)
        return;
    held = now;
    out_.setButton(PadSource::controller, c->pad,
                   right ? controls::kRightTriggerButton : controls::kLeftTriggerButton, now);
}

void ControllerSlots::button(int id, int padButton, bool down) {
    if (const Controller* c = find(id))
        out_.setButton(PadSource::controller, c->pad, padButton, down);
}

ControllerSlots::Controller* ControllerSlots::find(int id) {
    const auto found = controllers_.find(id);
    if (found != controllers_.end())
        return &found->second;
    // Claims the lowest pad no existing controller drives. With every pad taken it returns null
    // and adds no entry, so a later call retries: after the controller on pad 0 is removed, the
    // next new id gets pad 0.
    for (int pad = 0; pad < kPads; ++pad) {
        bool taken = false;
        for (const auto& [other, entry] : controllers_)
            taken = taken || entry.pad == pad;
        if (!taken) {
            Controller& entry = controllers_[id];
            entry.pad = pad;
            return &entry;
        }
    }
    return nullptr;
}

// The d-pad, when held, overrides the analog stick.
void ControllerSlots::updateStick(const Controller& c) {
    const bool dpadX = c.dpadLeft || c.dpadRight;
    const bool dpadY = c.dpadUp || c.dpadDown;
    // Each axis is overridden on its own: holding left with the stick at (20000, -5000) sends the
    // d-pad's direction on x and -5000 on y.
    out_.setAxis(PadSource::controller, c.pad, 0,
                 dpadX ? controls::direction(c.dpadLeft, c.dpadRight) : c.stickX);
    out_.setAxis(PadSource::controller, c.pad, 1,
                 dpadY ? controls::direction(c.dpadUp, c.dpadDown) : c.stickY);
}

}  // namespace console::devices
