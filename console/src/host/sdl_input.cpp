// Pad input from the window: keyboard keys and SDL game controllers mapped to the pads.
#include "host/sdl_input.h"

namespace console::host {

void handleSdlInput(const SDL_Event&) {}

}  // namespace console::host
