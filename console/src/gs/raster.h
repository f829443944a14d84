// The rasterizer core: vertices and a resolved drawing state in, pixels in local memory out.
// It knows nothing of registers or packets; draw_state.cpp turns the registers into a
// DrawState, and the tests can build one directly.
#pragma once

#include <climits>
#include <cstdint>

#include "gs/memory_layout.h"

namespace console::gs {

// One vertex as the GS latched it.
struct Vertex {
    int32_t x = 0;  // 12.4 window coordinates: the primitive coordinate minus XYOFFSET
    int32_t y = 0;
    uint32_t z = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    float s = 0, t = 0, q = 1.0f;  // STQ (FST = 0)
    uint32_t u = 0, v = 0;         // UV in 10.4 texels (FST = 1)
    uint8_t fog = 0;
};

// How a texture coordinate outside the texture is brought back in: clamped to [lo, hi], then
// (c & andMask) | orMask. Clamp modes set the mask to all ones; repeat modes set the limits
// to the whole range, so one branch-free formula serves every mode.
struct AxisWrap {
    int32_t lo = INT32_MIN, hi = INT32_MAX;
    uint32_t andMask = ~0u, orMask = 0;

    int32_t apply(int32_t c) const {
        c = c < lo ? lo : c;
        c = c > hi ? hi : c;
        return static_cast<int32_t>((static_cast<uint32_t>(c) & andMask) | orMask);
    }
    // Wrapped by plain repetition alone (REPEAT): apply() is then c & andMask.
    bool plainRepeat() const { return lo == INT32_MIN && hi == INT32_MAX && orMask == 0; }
};

struct TextureState {
    BufferGeometry geometry;
    uint32_t psm = PS2_GS_PSMCT32;
    int logWidth = 0, logHeight = 0;
    int width = 1, height = 1;
    bool tcc = false;  // texture alpha used (else the vertex alpha)
    int tfx = 0;       // 0 modulate, 1 decal, 2 highlight, 3 highlight2
    bool bilinear = false;
    AxisWrap wrapU, wrapV;
    // Colour table for T4/T8: raw entries of format clutPsm (CT32 or CT16), starting at the
    // slot CSA picks.
    const uint32_t* clut = nullptr;
    uint32_t clutPsm = PS2_GS_PSMCT32;
    // Alpha of 24- and 16-bit texels.
    uint8_t ta0 = 0, ta1 = 0;
    bool aem = false;
};

struct DrawState {
    // Primitive attributes.
    bool gouraud = false;
    bool textured = false;
    bool fogging = false;
    bool blending = false;
    bool fst = false;  // UV texture coordinates instead of STQ

    // Frame buffer.
    BufferGeometry frame;
    uint32_t framePsm = PS2_GS_PSMCT32;
    uint32_t fbmsk = 0;  // 1 bits keep the old value
    bool fba = false;

    // Depth buffer and test.
    bool zte = false;
    int ztst = 1;  // 0 never, 1 always, 2 >=, 3 >
    BufferGeometry zbuf;
    uint32_t zpsm = PS2_GS_PSMZ32;
    bool zmsk = false;

    // Scissor, inclusive window pixels.
    int scissorX0 = 0, scissorX1 = 0, scissorY0 = 0, scissorY1 = 0;

    // Alpha and destination alpha tests.
    bool ate = false;
    int atst = 1;
    uint8_t aref = 0;
    int afail = 0;  // 0 keep, 1 frame only, 2 depth only, 3 RGB only
    bool date = false;
    bool datm = false;

    // Blending: ((A - B) * C >> 7) + D.
    int blendA = 0, blendB = 0, blendC = 0, blendD = 0;
    uint8_t blendFix = 0;
    bool pabe = false;
    bool colclamp = true;

    uint8_t fogR = 0, fogG = 0, fogB = 0;

    TextureState tex;
};

void drawPoint(const DrawState& st, const Vertex& v, uint32_t* mem);
void drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1, uint32_t* mem);
void drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                  uint32_t* mem);
void drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1, uint32_t* mem);

}  // namespace console::gs
