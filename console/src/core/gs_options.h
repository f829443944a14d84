// How the machine's GS runs, from the console's settings.
#pragma once

#include "gs/gs.h"
#include "settings/settings.h"

namespace console {

// BLOCKBREAK_GS_THREAD and BLOCKBREAK_GS_BANDS, with the platform's own say: a build without
// threads (the browser's) draws inline whatever the setting. Bands left to the machine: one
// fewer than its processors, up to 4, and 1 with fewer than three: on two processors the
// game's thread, the GS thread and a helper share them, and the helper makes the game slower
// and the GS take more CPU time.
gs::GsOptions gsOptionsFrom(const settings::Settings& chosen);

}  // namespace console
