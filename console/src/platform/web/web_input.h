// Pad input from the page: keyboard keys (by USB HID usage) drive pad 0, game controllers of
// the browser's Gamepad API (in its standard layout) pads 0 and 1 in the order they are seen,
// all through the controls table the desktop window uses.
#pragma once

#include "devices/controller_slots.h"
#include "devices/pad_input.h"

namespace console::web {

class WebInput {
  public:
    explicit WebInput(devices::PadInput& out) : out_(out), slots_(out) {}

    void key(int usage, bool down);
    // A standard-layout button of controller `index` (the Gamepad API's numbering), with its
    // travel 0..32767 (triggers are analog; other buttons are 0 or 32767).
    void controllerButton(int index, int button, int value);
    // Axis 0 (left stick x) or 1 (left stick y) of controller `index`, -32767..32767.
    void controllerAxis(int index, int axis, int value);
    void controllerGone(int index);

  private:
    devices::PadInput& out_;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    devices::ControllerSlots slots_;
};

}  // namespace console::web
