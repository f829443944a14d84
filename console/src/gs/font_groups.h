// The font loop's rows a group of pixels at a time (see drawFontRows in span.cpp): a glyph's
// rows are eight to sixteen pixels of one depth, and each pixel only tests its depth, reads its
// 4-bit index and writes what the index's entry says.
#pragma once

#include <cstdint>

#include "gs/raster.h"

namespace console::gs {

// A row of the font's loop whose depth is the same at every pixel (a sprite's).
struct FontRow {
    uint32_t* mem = nullptr;
    // The 16 entries: the frame word before the kept bits, the frame bits kept (all when the
    // pixel writes none) and the depth bits kept.
    const uint32_t* value = nullptr;
    const uint32_t* keep = nullptr;
    const uint32_t* depthKeep = nullptr;
    uint32_t texBase = 0;  // in 4-bit texels
    uint32_t texStride = 0;
    AxisWrap wrapU, wrapV;
    // Word indices of column 0 of the row in the depth and frame buffers, not yet wrapped.
    uint32_t zRow = 0, fRow = 0;
    bool zte = false, zWrite = false;
    int ztst = 1;
    uint32_t z = 0;         // the row's depth, clamped
    uint32_t u = 0, v = 0;  // 16.16 texel coordinates at the first pixel, and their steps
    uint32_t du = 0, dv = 0;
};

// Draws the row's pixels [x, right) in groups as wide as the processor's vectors (4 or 8
// pixels), as one pixel after another would, and returns where it stopped: at right, or at the
// first group whose words could meet (a texel among the words it writes, depth words that
// overlap its frame words, a run of words that wraps at the end of local memory), which is
// left to the one-pixel loop. Reads and writes no frame or depth word outside the group.
using FontGroupsFunction = int64_t (*)(const FontRow& row, int64_t x, int64_t right);

// The function for the widest instruction set the processor runs, or nullptr where its vectors
// have fewer than eight lanes (one pixel after another is faster there): asked once per
// primitive, so that a glyph's short rows do not each pay for the choice.
FontGroupsFunction fontGroups();

}  // namespace console::gs
