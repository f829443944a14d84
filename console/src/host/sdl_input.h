// Pad input from the window: keyboard keys and SDL game controllers mapped to the pads.
#pragma once

#include <SDL.h>

namespace console::host {

// Called by the window front end on its own thread for every SDL event it does not use
// itself (window, fullscreen and console-switch keys). Updates the pads.
void handleSdlInput(const SDL_Event& event);

}  // namespace console::host
