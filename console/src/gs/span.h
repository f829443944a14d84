// Drawing one horizontal run of pixels: the per-pixel pipeline of depth test, texture,
// colour combine, fog, alpha test, destination alpha test, blending and the frame and depth
// writes. One specialised loop per texture mode and shading, the rest decided by state
// flags that stay the same for a whole primitive.
#pragma once

#include <cstdint>

#include "gs/raster.h"

namespace console::gs {

// Attribute values at a pixel, and their steps from one pixel to the next, in fixed point:
// colours, fog and UV with 16 fraction bits, depth with 16 fraction bits in 64 bits.
struct SpanAttrs {
    int32_t r = 0, g = 0, b = 0, a = 0;
    int64_t z = 0;
    int32_t u = 0, v = 0;
    float s = 0, t = 0, q = 0;
    int32_t fog = 0;
};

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
};

using SpanFunction = void (*)(const SpanContext& c, int y, int x0, int x1, SpanAttrs a,
                              const SpanAttrs& d);

// Sets up the context of a primitive whose flat colour is that of vertex v.
SpanContext makeSpanContext(const DrawState& st, uint32_t* mem, const Vertex& v);

// The loop that fits the state; the same for every span of a primitive.
SpanFunction selectSpan(const DrawState& st);

// Fills a rectangle with one colour and depth when nothing but the writes themselves matter
// (no texture, blend, tests or masks). Returns false when the state needs the full pipeline.
bool fillRect(const SpanContext& c, int x0, int y0, int x1, int y1, uint32_t z);

}  // namespace console::gs
