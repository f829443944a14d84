// State the graphics library keeps for the process: the parameter record of the current video
// mode and the GS device descriptor (the console has one of each).
#pragma once

#include "ps2gs.h"

namespace console::api {

ps2_gs_gparam& currentParam();

}  // namespace console::api
