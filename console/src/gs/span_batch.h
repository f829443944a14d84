// The batched pixel loop of the common textured state (see pixel_batch.h): its selection.
#pragma once

#include "gs/span.h"

namespace console::gs {

// For a state that isSimpleState() with a 32-bit texture wrapped by plain repetition and
// combined by modulate: the batched loop, shading with AVX2 where the processor has it and
// allowAvx2 is set, else with SSE2. nullptr for other states or without SSE2.
RowsFunction selectBatchedRows(const DrawState& st, bool allowAvx2 = true);

}  // namespace console::gs
