// The batched pixel loop of the common textured state (see pixel_batch.h).
#pragma once

#include "gs/span.h"

namespace console::gs {

// The widest lanes a batched loop uses: SSE2; AVX2 for listing and shading; AVX2 for listing
// and AVX-512 for shading. Use only lanes that the processor has (hasAvx2(), hasAvx512()).
enum class Lanes { Sse2, Avx2, Avx512 };

// For the common state with a 32-bit texture wrapped by plain repetition and combined by
// modulate: the batched loop with the given lanes, specialised by the state's flags; nullptr
// where the compiler targets no SSE2. Its context has a PendingPixels and the rows that draw
// a primitive whose words could meet (SpanContext::unbatched).
RowsFunction batchedRows(const DrawState& st, Lanes lanes);
// The same loop with the triangle set-up in it (see PreparedDraw::triangles).
TriangleFunction batchedTriangles(const DrawState& st, Lanes lanes);

// Whether every primitive of the state keeps the order the batched loop needs, checked once
// for the whole scissor rectangle: the texture lies apart from the rows the state can write,
// and its depth words are its frame words or lie apart from them too. A pixel then never
// reads a word that another waiting pixel is to write as its frame word, and the batched loop
// stamps depth words only.
bool stateKeepsBatchOrder(const SpanContext& c);

}  // namespace console::gs
