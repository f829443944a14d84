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
// The same loop with the triangle set-up in it (see PreparedDraw::triangles).
TriangleFunction selectBatchedTriangles(const DrawState& st, Lanes widest = Lanes::Avx512);

// Whether every primitive of the state keeps the order the batched loop needs, checked once
// for the whole scissor rectangle: the texture lies apart from the rows the state can write,
// and its depth words are its frame words or lie apart from them too. A pixel then never
// reads a word that another waiting pixel is to write as its frame word, and the batched loop
// stamps depth words only.
bool stateKeepsBatchOrder(const SpanContext& c);

}  // namespace console::gs
