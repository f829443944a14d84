// The one-pixel SSE2 loop: textured primitives in the common state with a 32-bit texture
// combined by modulate.
#pragma once

#include "gs/span.h"

namespace console::gs {

// The loop specialised by the state's flags; nullptr where the compiler targets no SSE2.
RowsFunction onePixelSse2Rows(const DrawState& st);

}  // namespace console::gs
