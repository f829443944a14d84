// The batched pixel loop of the common textured state (see pixel_batch.h): its selection.
#pragma once

#include "gs/span.h"

namespace console::gs {

// The widest lanes a batched loop may use: SSE2; AVX2 for listing and shading; AVX2 for
// listing and AVX-512 for shading.
enum class Lanes { Sse2, Avx2, Avx512 };

// For a state that isSimpleState() with a 32-bit texture wrapped by plain repetition and
// combined by modulate: the batched loop, with the widest lanes up to widest that the
// processor has. nullptr for other states or without SSE2.
RowsFunction selectBatchedRows(const DrawState& st, Lanes widest = Lanes::Avx512);

}  // namespace console::gs
