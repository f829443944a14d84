// Pad input from the window: the keyboard drives pad 0, game controllers pads 0 and 1 in the
// order they are seen.
#include "host/sdl_input.h"

#include <array>
#include <map>

#include "devices/pads.h"
#include "host/pad_controls.h"

namespace console::host {
namespace {

using devices::PadSource;

namespace controls = host::controls;
using controls::direction;
using controls::kLeftTriggerButton;
using controls::kRightTriggerButton;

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

void SdlInput::closeControllers() {
    for (auto& [id, entry] : controllers_) {
        if (entry.handle != nullptr)
            SDL_GameControllerClose(entry.handle);
        entry.handle = nullptr;
    }
}

void SdlInput::key(const SDL_Keysym& key, bool down) {
    const uint32_t held = keys_.controlsOf(key.scancode, key.sym);
    if (held == 0)
        return;
    bool moved = false;
    for (int c = 0; c < static_cast<int>(settings::kPadControlNames.size()); ++c) {
        if ((held & (uint32_t{1} << c)) == 0)
            continue;
        const auto control = static_cast<settings::PadControl>(c);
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
            default:
                down_ = down;
                break;
        }
    }
    if (!moved)
        return;
    out_.setAxis(PadSource::keyboard, 0, 0, direction(left_, right_));
    out_.setAxis(PadSource::keyboard, 0, 1, direction(up_, down_));
}

void SdlInput::controllerAdded(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    Controller* entry = find(id);
    if (entry == nullptr) {
        SDL_GameControllerClose(controller);
        return;
    }
    if (entry->handle != nullptr)
        SDL_GameControllerClose(entry->handle);
    entry->handle = controller;
}

void SdlInput::controllerRemoved(SDL_JoystickID id) {
    const auto found = controllers_.find(id);
    if (found == controllers_.end())
        return;
    if (found->second.handle != nullptr)
        SDL_GameControllerClose(found->second.handle);
    out_.releaseAll(PadSource::controller, found->second.pad);
    controllers_.erase(found);
}

void SdlInput::button(SDL_JoystickID id, SDL_GameControllerButton button, bool down) {
    Controller* entry = find(id);
    if (entry == nullptr)
        return;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            entry->dpadLeft = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            entry->dpadRight = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            entry->dpadUp = down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            entry->dpadDown = down;
            break;
        default:
            if (const auto padButton = padButtonForControllerButton(button))
                out_.setButton(PadSource::controller, entry->pad, *padButton, down);
            return;
    }
    updateStick(*entry);
}

void SdlInput::axis(SDL_JoystickID id, SDL_GameControllerAxis axis, int value) {
    Controller* entry = find(id);
    if (entry == nullptr)
        return;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            entry->stickX = value;
            updateStick(*entry);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            entry->stickY = value;
            updateStick(*entry);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            trigger(*entry, entry->leftTrigger, kLeftTriggerButton, value);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            trigger(*entry, entry->rightTrigger, kRightTriggerButton, value);
            break;
        default:
            break;
    }
}

// The controller's entry; a controller seen for the first time takes the first pad no other
// controller drives, or none when both are taken.
SdlInput::Controller* SdlInput::find(SDL_JoystickID id) {
    const auto found = controllers_.find(id);
    if (found != controllers_.end())
        return &found->second;
    for (int pad = 0; pad < devices::kPads; ++pad) {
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
void SdlInput::updateStick(const Controller& c) {
    const bool dpadX = c.dpadLeft || c.dpadRight;
    const bool dpadY = c.dpadUp || c.dpadDown;
    out_.setAxis(PadSource::controller, c.pad, 0,
                 dpadX ? direction(c.dpadLeft, c.dpadRight) : c.stickX);
    out_.setAxis(PadSource::controller, c.pad, 1,
                 dpadY ? direction(c.dpadUp, c.dpadDown) : c.stickY);
}

void SdlInput::trigger(const Controller& c, bool& held, int padButton, int value) {
    const bool now = controls::triggerHeld(held, value);
    if (now == held)
        return;
    held = now;
    out_.setButton(PadSource::controller, c.pad, padButton, now);
}

std::optional<int> padButtonForControllerButton(SDL_GameControllerButton button) {
    const auto place = placeOf(button);
    return place ? controls::padButtonForController(*place) : std::nullopt;
}

void SdlInput::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.repeat == 0) {
                key(event.key.keysym, event.type == SDL_KEYDOWN);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            controllerAdded(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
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
