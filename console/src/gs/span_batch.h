// The batched pixel loop of the common textured state (see pixel_batch.h).
#pragma once

#include "gs/span.h"

namespace console::gs {

// For the common state with a 32-bit texture wrapped by plain repetition and combined by
// modulate: the batched loop in the widest lanes the processor runs (Highway's choice, made at
// each call), specialised by the state's flags. Its context has a PendingPixels and the rows
// that draw a primitive whose words could meet (SpanContext::unbatched).
RowsFunction batchedRows(const DrawState& st);
// The same loop with the triangle set-up in it (see PreparedDraw::triangles).
TriangleFunction batchedTriangles(const DrawState& st);

// Whether every primitive of the state keeps the order the batched loop needs, checked once
// for the whole scissor rectangle: the texture lies apart from the rows the state can write,
// and its depth words are its frame words or lie apart from them too. A pixel then never
// reads a word that another waiting pixel is to write as its frame word, and the batched loop
// stamps depth words only.
bool stateKeepsBatchOrder(const SpanContext& c);

}  // namespace console::gs
