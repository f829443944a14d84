// The SSE2 pixel loop for the scene's most common state.
#pragma once

#include "gs/span.h"

namespace console::gs {

// For a state that isSimpleState(): the SSE2 loop when the texture is 32-bit and combined by
// modulate, else nullptr (also when the compiler targets no SSE2).
// The batched loop (span_batch.h) where it serves, else the one-pixel SSE2 loop.
RowsFunction selectVectorRows(const DrawState& st);

// The one-pixel SSE2 loop alone, or nullptr.
RowsFunction selectPixelVectorRows(const DrawState& st);

}  // namespace console::gs
