// Pad input from the window: keyboard keys and SDL game controllers mapped to the pads.
#pragma once

#include <SDL.h>

#include <optional>

namespace console::host {

// Called by the window front end on its own thread for every SDL event it does not use
// itself (window, fullscreen and console-switch keys). Updates the pads.
void handleSdlInput(const SDL_Event& event);

// The mapping, one table each (docs/settings/pads.md shows them to the player).
// The pad button a key holds, if any (the arrow keys move the stick instead).
std::optional<int> padButtonForKey(SDL_Scancode key);
// The pad button a game-controller button holds, if any (the d-pad moves the stick instead).
std::optional<int> padButtonForControllerButton(SDL_GameControllerButton button);

}  // namespace console::host
