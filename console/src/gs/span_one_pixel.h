// The one-pixel loop: textured primitives in the common state with a 32-bit texture combined
// by modulate.
#pragma once

#include "gs/span.h"

namespace console::gs {

// The loop in the widest lanes the processor runs (Highway's choice, made at each call),
// specialised by the state's flags.
RowsFunction onePixelRows(const DrawState& st);

}  // namespace console::gs
