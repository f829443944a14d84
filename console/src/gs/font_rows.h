// The font loop's rows eight pixels at a time with AVX2 (see drawFontRows in span.cpp): a
// glyph's rows are eight to sixteen pixels of one depth, and each pixel only tests its depth,
// reads its 4-bit index and writes what the index's entry says.
#pragma once

#include <cstdint>

#include "gs/pixel_batch.h"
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

#if BLOCKBREAK_GS_SSE2 && BLOCKBREAK_GS_WIDER
// Draws the row's pixels [x, right) eight at a time, as one pixel after another would, and
// returns where it stopped: at right, or at the first eight whose words could meet (a texel
// among the words they write, depth words a few pixels off the frame words, the end of local
// memory), which are left to the one-pixel loop. Call only where hasAvx2() says so.
BLOCKBREAK_AVX2_CODE int64_t drawFontGroupsAvx2(const FontRow& row, int64_t x, int64_t right);
#endif

}  // namespace console::gs
