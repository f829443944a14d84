// Game controllers on the pads, as every front end sees them: a controller seen for the first
// time takes the first pad no other controller drives (none when both are taken), and its
// d-pad, stick, triggers and buttons move that pad through the controls table, the d-pad
// overriding the stick while held. Front ends name controllers by their own ids.
#pragma once

#include <map>

#include "devices/pad_input.h"

namespace console::devices {

class ControllerSlots {
  public:
    enum class Dpad { left, right, up, down };

    explicit ControllerSlots(PadInput& out) : out_(out) {}

    // The pad controller `id` drives, taking a free one for a new controller; -1 when none is
    // free (the controller is then ignored).
    int slotOf(int id);
    // The controller is gone: what it held on its pad is let go and its pad is free again.
    void remove(int id);

    void dpad(int id, Dpad direction, bool down);
    // Axis 0 (x) or 1 (y) of the left stick, -32768..32767; other axes are ignored.
    void stick(int id, int axis, int value);
    // The left or right trigger's travel, 0..32767: pad button L2 or R2.
    void trigger(int id, bool right, int travel);
    // A pad button held by one of the controller's other buttons.
    void button(int id, int padButton, bool down);

  private:
    struct Controller {
        int pad = 0;
        bool dpadLeft = false, dpadRight = false, dpadUp = false, dpadDown = false;
        int stickX = 0, stickY = 0;
        bool leftTrigger = false, rightTrigger = false;
    };

    Controller* find(int id);
    void updateStick(const Controller& c);

    PadInput& out_;
    std::map<int, Controller> controllers_;
};

}  // namespace console::devices
