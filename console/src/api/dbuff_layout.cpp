// Where the double buffer's two frame buffers and its depth buffer lie in graphics memory.
#include "api/dbuff_layout.h"

#include <algorithm>

namespace console::api {

int bufferPages(int psm, int w, int h) {
    const int columns = (w + 63) / 64;
    const int rows = isSixteenBit(psm) ? (h + 63) / 64 : (h + 31) / 32;
    return columns * rows;
}

int libraryDepthPage(const ps2_gs_gparam& gp, int psm, int w, int h) {
    const int pages = bufferPages(psm, w, h);
    const bool fieldDrawing = gp.interlace_mode == PS2_GS_INTERLACE && gp.ff_mode == PS2_GS_FIELD &&
                              (gp.out_mode == PS2_GS_NTSC || gp.out_mode == PS2_GS_PAL ||
                               (gp.out_mode == PS2_GS_DTV && gp.resolution == 1));
    return fieldDrawing ? pages : 2 * pages;
}

DbuffLayout computeDbuffLayout(const ps2_gs_gparam& gp, int psm, int w, int h, int ztest,
                               int zpsm) {
    DbuffLayout layout;
    layout.fbw = (w + 63) / 64;
    layout.framePages = bufferPages(psm, w, h);
    const int z = libraryDepthPage(gp, psm, w, h);
    layout.fbp[0] = 0;
    // Z * 16 blocks, in pages; an odd Z rounds up so the buffer starts on a page.
    layout.fbp[1] = (z + 1) / 2;
    const int framesEnd = std::max(layout.framePages, layout.fbp[1] + layout.framePages);
    layout.overlapping = layout.fbp[1] < layout.framePages;
    layout.zbp = std::max(z, framesEnd);
    layout.nextPage = ztest != 0 ? layout.zbp + bufferPages(zpsm, w, h) : framesEnd;
    return layout;
}

}  // namespace console::api
