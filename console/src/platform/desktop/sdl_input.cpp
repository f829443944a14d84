// Pad input from the window: the keyboard drives pad 0, game controllers pads 0 and 1 in the
// order they are seen.
#include "platform/desktop/sdl_input.h"

#include <array>
#include <map>

#include "devices/pad_controls.h"

namespace console::host {
namespace {

using devices::PadSource;

namespace controls = devices::controls;
using controls::direction;

// SDL's scancodes are the USB HID keyboard usages the controls table names keys by.
static_assert(SDL_SCANCODE_A == controls::kKeyA && SDL_SCANCODE_RETURN == controls::kKeyReturn &&
              SDL_SCANCODE_LEFT == controls::kKeyLeft &&
              SDL_SCANCODE_KP_ENTER == controls::kKeyKeypadEnter);

// SDL names a controller's face buttons by their place in its own layout.
std::optional<controls::ControllerButton> placeOf(SDL_GameControllerButton button) {
    using Place = controls::ControllerButton;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return Place::south;
        case SDL_CONTROLLER_BUTTON_B:
            return Place::east;
        case SDL_CONTROLLER_BUTTON_X:
            return Place::west;
        case SDL_CONTROLLER_BUTTON_Y:
            return Place::north;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return Place::leftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return Place::rightShoulder;
        case SDL_CONTROLLER_BUTTON_BACK:
            return Place::back;
        case SDL_CONTROLLER_BUTTON_START:
            return Place::start;
        default:
            return std::nullopt;
    }
}

}  // namespace

SdlInput::~SdlInput() {
    closeControllers();
}

// Each handle is set to null but its entry stays in handles_, so a later call, such as the
// destructor's after the session's, closes nothing a second time.
void SdlInput::closeControllers() {
    for (auto& [id, handle] : handles_) {
        if (handle != nullptr)
            SDL_GameControllerClose(handle);
        handle = nullptr;
    }
}

// keys_.controlsOf returns a bitmask whose bit c stands for PadControl c, so one key can hold
// several controls at once; zero means the key holds none and the event is dropped.
void SdlInput::key(const SDL_Keysym& key, bool down) {
    const uint32_t held = keys_.controlsOf(key.scancode, key.sym);
    if (held == 0)
        return;
    bool moved = false;
    for (int c = 0; c < static_cast<int>(settings::kPadControlNames.size()); ++c) {
        if ((held & (uint32_t{1} << c)) == 0)
            continue;
        const auto control = static_cast<settings::PadControl>(c);
        // Controls that map to a pad button go straight to pad 0; the rest are directions, which
        // only update the four held flags here.
        if (const auto button = padButtonOf(control)) {
            out_.setButton(PadSource::keyboard, 0, *button, down);
            continue;
        }
        moved = true;
        switch (control) {
            case settings::PadControl::left:
                left_ = down;
                break;
            case settings::PadControl::right:
                right_ = down;
                break;
            case settings::PadControl::up:
                up_ = down;
                break;
            // Any direction control other than left, right or up lands here as down.
            default:
                down_ = down;
                break;
        }
    }
    // Both axes are rebuilt from all four held flags, not just the one that changed, so releasing
    // right while left is still held moves the stick back to the left.
    if (!moved)
        return;
    out_.setAxis(PadSource::keyboard, 0, 0, direction(left_, right_));
    out_.setAxis(PadSource::keyboard, 0, 1, direction(up_, down_));
}

// SDL's added event carries a device index; the instance id taken from the opened controller is
// what every later event and the slots use.
void SdlInput::controllerAdded(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // A controller that slots_ gives no slot (a negative number) is closed again at once, and
    // nothing about it is kept.
    if (slots_.slotOf(id) < 0) {
        SDL_GameControllerClose(controller);
        return;
    }
    // A second added event for the same id replaces the stored handle, closing the earlier one so
    // at most one handle per id stays open.
    SDL_GameController*& handle = handles_[id];
    if (handle != nullptr)
        SDL_GameControllerClose(handle);
    handle = controller;
}

void SdlInput::controllerRemoved(SDL_JoystickID id) {
    const auto found = handles_.find(id);
    if (found != handles_.end()) {
        if (found->second != nullptr)
            SDL_GameControllerClose(found->second);
        handles_.erase(found);
    }
    // The slot is freed even when this object never opened a handle for that id.
    slots_.remove(id);
}

void SdlInput::button(SDL_JoystickID id, SDL_GameControllerButton button, bool down) {
    using Dpad = devices::ControllerSlots::Dpad;
    if (slots_.slotOf(id) < 0)
        return;
    // The d-pad drives the pad's stick through the slots; the face, shoulder, back and start
    // buttons go through the controls table, and any other button is ignored.
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            slots_.dpad(id, Dpad::left, down);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            slots_.dpad(id, Dpad::right, down);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            slots_.dpad(id, Dpad::up, down);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            slots_.dpad(id, Dpad::down, down);
            break;
        default:
            if (const auto padButton = padButtonForControllerButton(button))
                slots_.button(id, *padButton, down);
            break;
    }
}

void SdlInput::axis(SDL_JoystickID id, SDL_GameControllerAxis axis, int value) {
    if (slots_.slotOf(id) < 0)
        return;
    // Only the left stick and both triggers are used; the right stick and other axes are dropped.
    // The value is SDL's raw axis reading.
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            slots_.stick(id, 0, value);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            slots_.stick(id, 1, value);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            slots_.trigger(id, axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT, value);
            break;
        default:
            break;
    }
}

// Empty when SDL's button has no place in the controls table, or when that place holds no pad
// button.
std::optional<int> padButtonForControllerButton(SDL_GameControllerButton button) {
    const auto place = placeOf(button);
    return place ? controls::padButtonForController(*place) : std::nullopt;
}

void SdlInput::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat events are skipped, so a held key reaches the pads once on press and
            // once on release.
            if (event.key.repeat == 0) {
                key(event.key.keysym, event.type == SDL_KEYDOWN);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            controllerAdded(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Unlike the added event, the removed event's which is the instance id, matching the
            // keys of handles_.
            controllerRemoved(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            button(event.cbutton.which, static_cast<SDL_GameControllerButton>(event.cbutton.button),
                   event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            axis(event.caxis.which, static_cast<SDL_GameControllerAxis>(event.caxis.axis),
                 event.caxis.value);
            break;
        default:
            break;
    }
}

}  // namespace console::host
