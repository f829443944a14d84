// The rasterizer's pixel loops as one table: each entry names a loop, the drawing states it
// claims and its functions for a primitive's rows, for whole triangles and for rectangles.
// loops.cpp holds the table; the loops themselves live in span.cpp (the general loop, its
// specialisations, the font's loop and the fill), span_one_pixel.cpp (the one-pixel loop in
// 16-bit lanes) and span_batch.cpp (the batched loop).
#pragma once

#include <span>

#include "gs/raster.h"
#include "gs/span.h"

namespace console::gs {

// One pixel loop: it has rows (and perhaps its own triangles), or rectangles, or both. Where a
// state's loop has no triangles, a triangle is set up and drawn by its rows; where no loop
// that claims the state has rectangles, a rectangle is drawn by the rows.
struct PixelLoop {
    const char* name;
    // Whether this processor runs the loop's instructions (asked of it once); nullptr: every
    // processor does. A loop claims no state where it does not run.
    bool (*runsHere)();
    // The states the loop draws.
    bool (*claims)(const DrawState& st);
    // The loop's functions for a state it claims, specialised by the state's flags; any of
    // them may be missing (nullptr).
    RowsFunction (*rows)(const DrawState& st);
    TriangleFunction (*triangles)(const DrawState& st);
    RectsFunction rects;
    // Its pixels wait in a PendingPixels (pixel_batch.h) across the primitives of a state.
    bool batched;
};

// Every loop, the first to claim a state first; the general loop is the last and claims
// every state.
std::span<const PixelLoop> pixelLoops();
const PixelLoop& generalLoop();
// Whether the loop runs here and claims the state.
bool drawsState(const PixelLoop& loop, const DrawState& st);

// What draws a state: the rows and triangles of the first entry that claims the state and has
// rows, the rectangles of the first that claims it and has rectangles.
struct ChosenLoops {
    RowsFunction rows = nullptr;
    TriangleFunction triangles = nullptr;  // nullptr: set up, then rows
    RectsFunction rects = nullptr;         // nullptr: the rectangle's rows
    // For a batched loop: it keeps pixels waiting, and where a primitive's words could meet
    // it hands the primitive to these rows, those of the next entry that claims the state and
    // keeps no pixels waiting.
    bool batched = false;
    RowsFunction unbatched = nullptr;
};

// The choice, made once per drawing state by walking the table.
ChosenLoops chooseLoops(const DrawState& st);

// The functions of one entry for a state it claims, and the general loop's for what it lacks
// (the tests compare each entry with the general loop this way).
ChosenLoops loopsOf(const PixelLoop& loop, const DrawState& st);

}  // namespace console::gs
