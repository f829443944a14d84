// Chooses the front end the settings ask for: the SDL window, or headless.
#pragma once

#include <memory>

#include "host/frontend.h"
#include "settings/settings.h"

namespace console::host {

// Window when asked for, or by default when DISPLAY or WAYLAND_DISPLAY is set and SDL can open
// a window there; headless otherwise (also, with a message, when an asked-for window fails).
std::unique_ptr<Frontend> openFrontend(const settings::DisplaySettings& display);

}  // namespace console::host
