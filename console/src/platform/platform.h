// What a platform gives the console: one fixed list, which each platform's folder
// (platform/desktop: Linux with SDL2; platform/web: the browser) implements in full. The
// build compiles one folder (console/CMakeLists.txt) and puts its platform_parts.h on the
// include path.
//
//  - platform::Devices (platform_parts.h): the machine's pads, /dev/js0 and /dev/js1
//    (`pads`, a devices::PadDevice), and sound devices, /dev/dsp and /dev/dsp1 (`sound`),
//    with whatever the platform needs beside them; built from the machine's device settings.
//  - platform::kThreads (platform_parts.h): whether the machine may run threads of its own
//    (the GS's); the page is built without.
//  - platform::openFrontend(): the front end the display shows its frames on.
//  - the device seam (seam/): the game's open(), read(), ioctl(), close() (and whatever else
//    the platform must catch) on the device paths and their descriptors, routed to the
//    program's machine through link-time wrapping; the calls it wraps are listed beside the
//    folder's sources (CMakeLists.txt).
#pragma once

#include <memory>

#include "host/frontend.h"
#include "platform_parts.h"
#include "settings/settings.h"

namespace console::platform {

// The front end the display settings ask for, as the platform can give it; its input goes
// to the machine's pads through the display, and it may use the platform's other parts.
std::unique_ptr<host::Frontend> openFrontend(const settings::DisplaySettings& display,
                                             Devices& devices);

}  // namespace console::platform
