// Drawing the rows of a primitive: the per-pixel pipeline of depth test, texture,
// colour combine, fog, alpha test, destination alpha test, blending and the frame and depth
// writes. One specialised loop per texture mode and shading, the rest decided by state
// flags that stay the same for a whole primitive. Which loop draws which state is the table
// in loops.cpp; this is the prepared state that a choice from it gives.
#pragma once

#include <cstdint>
#include <memory>

#include "gs/raster.h"
#include "gs/rows.h"

namespace console::gs {

class Bands;
class PendingPixels;

struct SpanContext;

// Draws every row of a plan. The plan is consumed (its walkers are stepped).
using RowsFunction = void (*)(const SpanContext& c, RowPlan& plan);

// Sets a triangle up in plan and draws it in one go (its flat colour is that of v2).
using TriangleFunction = void (*)(SpanContext& c, RowPlan& plan, const Vertex& v0, const Vertex& v1,
                                  const Vertex& v2);

// Fills the rectangle [x0, x1) x [y0, y1) with the primitive's flat colour and depth z.
using RectsFunction = void (*)(const SpanContext& c, int x0, int y0, int x1, int y1, uint32_t z);

// What a primitive's spans share, worked out once per primitive from the DrawState.
struct SpanContext {
    const DrawState* st = nullptr;
    uint32_t* mem = nullptr;
    uint8_t flatR = 0, flatG = 0, flatB = 0, flatA = 0;  // colour when not Gouraud
    uint32_t zmax = 0;
    bool zWrite = false;
    bool frame16 = false;          // the frame buffer stores 16-bit pixels
    uint32_t keepMask = 0;         // frame bits that keep their old value
    uint32_t rgbOnlyKeep = 0;      // extra bits kept when AFAIL says RGB only
    float scaleU = 0, scaleV = 0;  // STQ: texture size times 65536
    // Where the batched loop keeps pixels across primitives (every batched state has one).
    PendingPixels* pending = nullptr;
    // The rows the batched loop hands a primitive whose words could meet (see ChosenLoops).
    RowsFunction unbatched = nullptr;
    // Every primitive inside the state's scissor keeps the batched loop's order (see
    // stateKeepsBatchOrder()).
    bool batchOrderKept = false;
};

// The flat colour of a primitive: that of the vertex that completed it (a triangle's third,
// a sprite's second).
inline void setFlatColour(SpanContext& c, const Vertex& v) {
    c.flatR = v.r;
    c.flatG = v.g;
    c.flatB = v.b;
    c.flatA = v.a;
}

// Sets up the context of a primitive whose flat colour is that of vertex v.
SpanContext makeSpanContext(const DrawState& st, uint32_t* mem, const Vertex& v);

// A state's pixel loop and span context, worked out once and kept until a register that
// affects drawing changes: most primitives of a frame share one state. The context's flat
// colour is filled in per primitive. The triangles of the state share one row plan: it is
// cleared once here, and each triangle sets every part its loop reads (the attributes the
// state does not use stay zero), so no triangle pays for clearing it.
//
// The batched loop's waiting pixels (pixel_batch.h) are written by flushPending() and at the
// latest when the PreparedDraw ends.
struct PreparedDraw {
    PreparedDraw();
    PreparedDraw(PreparedDraw&&) noexcept;
    PreparedDraw& operator=(PreparedDraw&&) noexcept;
    ~PreparedDraw();

    void flushPending();

    // Draws the rows of a primitive's plan (consumed), split into bands where the state is.
    void draw(RowPlan& plan);
    // Fills a rectangle where the state's loop has a function for rectangles; false where
    // its rows must draw it.
    bool fill(int x0, int y0, int x1, int y1, uint32_t z);

    SpanContext ctx;
    RowsFunction rows = nullptr;
    // Where set, triangles take it instead of draw(): the batched loop sets up its own
    // triangles (in plan) and lists them in the same call.
    TriangleFunction triangles = nullptr;
    RectsFunction rects = nullptr;
    RowPlan plan;
    std::unique_ptr<PendingPixels> pending;
    Bands* bands = nullptr;  // splits the state's primitives into bands, or none
};
// The loops are those chooseLoops() (loops.h) gives. With bands, the state's primitives are
// split across their threads where it can be.
PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem, Bands* bands = nullptr);
// The same taking a spare PendingPixels (flushed; or none) instead of a new one: its stamps
// stay valid, and clearing them for every state cost more than the state's change.
PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem, Bands* bands,
                         std::unique_ptr<PendingPixels>&& spare);
// The same with the loops given (the tests choose an entry of the table themselves).
struct ChosenLoops;
PreparedDraw prepareDraw(const DrawState& st, uint32_t* mem, const ChosenLoops& loops,
                         Bands* bands = nullptr);

// drawTriangle() and drawSprite() with the state already prepared. A state with its own
// triangle function is called straight from the vertex loop, one call per triangle.
void drawPlannedTriangle(PreparedDraw& prepared, const Vertex& v0, const Vertex& v1,
                         const Vertex& v2);
inline void drawTriangle(PreparedDraw& prepared, const Vertex& v0, const Vertex& v1,
                         const Vertex& v2) {
    if (prepared.triangles != nullptr) {
        prepared.triangles(prepared.ctx, prepared.plan, v0, v1, v2);
    } else {
        drawPlannedTriangle(prepared, v0, v1, v2);
    }
}
void drawSprite(PreparedDraw& prepared, const Vertex& v0, const Vertex& v1);

// The loops of span.cpp, each specialised by the state's flags (which states each one draws
// is the table's business, in loops.cpp):
// the general loop, for any state;
RowsFunction generalRows(const DrawState& st);
// the same with the flags of the common state taken as constants: a 32-bit frame without
// FBMSK, a 24-bit depth buffer or none, no fog, alpha test, destination alpha test or
// blending;
RowsFunction simpleStateRows(const DrawState& st);
// the same for 4-bit texels through a 32-bit colour table in the common state with the alpha
// test left free (the font's state);
RowsFunction colourTableRows(const DrawState& st);
// the font's loop for that state, flat, nearest, with UV coordinates: the texture function and
// the alpha test are worked out once per primitive for the 16 entries, and rows of one depth
// go a vector's width of pixels at a time where they can (font_groups.h).
RowsFunction fontRows(const DrawState& st);

// Fills a rectangle with one colour and depth, for a state in which nothing but the writes
// themselves matter (no texture, blending, fog, alpha or destination alpha test, depth test
// "always" or none), in any frame and depth format and with FBMSK.
void fillRect(const SpanContext& c, int x0, int y0, int x1, int y1, uint32_t z);

}  // namespace console::gs
