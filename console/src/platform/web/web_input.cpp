// Pad input from the page through the shared controls table.
#include "platform/web/web_input.h"

#include "devices/pad_controls.h"

namespace console::web {
namespace {

namespace controls = devices::controls;
using controls::ControllerButton;
using devices::PadSource;

// The Gamepad API's standard layout: its button numbers by place.
enum StandardButton {
    // Numbers 10, 11 and those above 15 have no entry here, so controllerButton ignores those
    // buttons.
    kSouth = 0,
    kEast = 1,
    kWest = 2,
    kNorth = 3,
    kLeftShoulder = 4,
    kRightShoulder = 5,
    kLeftTrigger = 6,
    kRightTrigger = 7,
    kBack = 8,
    kStart = 9,
    kDpadUp = 12,
    kDpadDown = 13,
    kDpadLeft = 14,
    kDpadRight = 15,
};

// Only face, shoulder, back and start buttons reach this; d-pad and triggers are handled before
// it. Any other number returns false and leaves place untouched.
bool placeOf(int button, ControllerButton& place) {
    switch (button) {
        case kSouth:
            place = ControllerButton::south;
            return true;
        case kEast:
            place = ControllerButton::east;
            return true;
        case kWest:
            place = ControllerButton::west;
            return true;
        case kNorth:
            place = ControllerButton::north;
            return true;
        case kLeftShoulder:
            place = ControllerButton::leftShoulder;
            return true;
        case kRightShoulder:
            place = ControllerButton::rightShoulder;
            return true;
        case kBack:
            place = ControllerButton::back;
            return true;
        case kStart:
            place = ControllerButton::start;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Arrow keys update four held flags, and both keyboard axes of pad 0 are recomputed from all four,
// so one key's release does not drop the other direction. Every other key becomes a pad button if
// the controls table maps it, and is dropped otherwise.
void WebInput::key(int usage, bool down) {
    switch (usage) {
        case controls::kKeyLeft:
            left_ = down;
            break;
        case controls::kKeyRight:
            right_ = down;
            break;
        case controls::kKeyUp:
            up_ = down;
            break;
        case controls::kKeyDown:
            down_ = down;
            break;
        default:
            if (const auto button = controls::padButtonForKeyUsage(usage))
                out_.setButton(PadSource::keyboard, 0, *button, down);
            return;
    }
    out_.setAxis(PadSource::keyboard, 0, 0, controls::direction(left_, right_));
    out_.setAxis(PadSource::keyboard, 0, 1, controls::direction(up_, down_));
}

// Controllers without a slot are ignored. D-pad buttons and triggers are routed to their own slot
// calls and return early; only the remaining buttons fall through to the place lookup.
void WebInput::controllerButton(int index, int button, int value) {
    using Dpad = devices::ControllerSlots::Dpad;
    if (slots_.slotOf(index) < 0)
        return;
    // A digital press counts as down above half the stick range. Triggers get the raw value
    // instead, so they stay analog.
    const bool down = value > controls::kStickMax / 2;
    switch (button) {
        case kDpadUp:
            slots_.dpad(index, Dpad::up, down);
            return;
        case kDpadDown:
            slots_.dpad(index, Dpad::down, down);
            return;
        case kDpadLeft:
            slots_.dpad(index, Dpad::left, down);
            return;
        case kDpadRight:
            slots_.dpad(index, Dpad::right, down);
            return;
        case kLeftTrigger:
        case kRightTrigger:
            slots_.trigger(index, button == kRightTrigger, value);
            return;
        default:
            break;
    }
    ControllerButton place;
    if (!placeOf(button, place))
        return;
    if (const auto padButton = controls::padButtonForController(place))
        slots_.button(index, *padButton, down);
}

// The value goes on unchanged; ControllerSlots decides what to do with the axis number and range.
void WebInput::controllerAxis(int index, int axis, int value) {
    slots_.stick(index, axis, value);
}

// Drops the controller's slot, after which its buttons and axes are ignored until it has a slot
// again.
void WebInput::controllerGone(int index) {
    slots_.remove(index);
}

}  // namespace console::web
