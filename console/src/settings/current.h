// The settings of the process: read from the environment (over the player's settings file,
// settings_file.h) once, at the first use, and only read after that. This is the one place the
// console reads BLOCKBREAK_* variables.
#pragma once

#include "settings/settings.h"

namespace console::settings {

// The settings in force. The first call reads the environment (and reports bad values); later
// calls only load a pointer, so the device code inside the console-switch signal handler may
// call it (the display, the GS and the devices call it long before the first switch).
const Settings& current();

// For tests and tools that change the environment between runs: reads it again and makes the
// result current. Settings given out before stay valid, but whatever was already built from
// them (the GS thread, an open display) keeps what it read. Not while another thread uses the
// devices.
const Settings& rereadEnvironment();

// Makes settings built by the caller current (tests); the same rules as rereadEnvironment().
const Settings& install(Settings settings);

}  // namespace console::settings
