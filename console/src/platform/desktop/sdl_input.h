// Pad input from the window: keyboard keys and SDL game controllers mapped to the pads.
#pragma once

#include <SDL.h>

#include <map>
#include <optional>

#include "devices/controller_slots.h"
#include "devices/pad_input.h"
#include "platform/desktop/key_map.h"

namespace console::host {

// Maps the window's keyboard and game-controller events onto pad input: the keyboard drives
// pad 0, game controllers pads 0 and 1 in the order they are seen. Used on the window's thread
// only, so it needs no lock; where its input goes decides when the pads see it.
class SdlInput {
  public:
    explicit SdlInput(devices::PadInput& out, KeyMap keys = {})
        : out_(out), keys_(std::move(keys)), slots_(out) {}
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Every SDL event the window does not use itself (window, fullscreen and console-switch
    // keys); events of other kinds are ignored.
    void handle(const SDL_Event& event);
    // Closes the controllers it opened (before SDL's controller subsystem stops).
    void closeControllers();

  private:
    void key(const SDL_Keysym& key, bool down);
    void controllerAdded(int deviceIndex);
    void controllerRemoved(SDL_JoystickID id);
    void button(SDL_JoystickID id, SDL_GameControllerButton button, bool down);
    void axis(SDL_JoystickID id, SDL_GameControllerAxis axis, int value);

    devices::PadInput& out_;
    KeyMap keys_;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    devices::ControllerSlots slots_;
    std::map<SDL_JoystickID, SDL_GameController*> handles_;  // the controllers it opened
};

// The mapping (docs/settings/pads.md shows it to the player; the keyboard's is in KeyMap).
// The pad button a game-controller button holds, if any (the d-pad moves the stick instead).
std::optional<int> padButtonForControllerButton(SDL_GameControllerButton button);

}  // namespace console::host
