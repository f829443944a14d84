// The settings of the process: read from the environment (over the player's settings file,
// settings_file.h) once, at the first use, and only read after that. This is the one place the
// console reads BLOCKBREAK_* variables; the program's entry to its machine looks them up here,
// and every other part is handed its slice by the machine.
#pragma once

#include "settings/settings.h"

namespace console::settings {

// The settings in force. The first call reads the environment (and reports bad values); later
// calls only read what it kept.
const Settings& current();

// Reads the environment, over the player's settings file, as they are now: what current()
// keeps from its first call. Nothing is kept from this read.
Settings readEnvironment();

}  // namespace console::settings
