// The storage-mode table: which pixel type holds a rectangle of each GS storage mode.
#include "gfxpixel.h"

// Extra elements: enough that a transfer buffer still holds the whole rectangle after its
// start has moved up to 128 bytes in to reach a 128-byte boundary.
static const LQZ_PSMINFO g_psmTable[] = {
    {0, LQZ_PIX_V32RGBA, 4, 33},       // PSMCT32
    {1, LQZ_PIX_V24RGB, 3, 43},        // PSMCT24
    {2, LQZ_PIX_V16RGBA5551, 2, 65},   // PSMCT16
    {10, LQZ_PIX_V16RGBA5551, 2, 65},  // PSMCT16S
    {48, LQZ_PIX_Z32, 4, 33},          // PSMZ32
    {49, LQZ_PIX_Z24, 3, 43},          // PSMZ24
    {50, LQZ_PIX_Z16, 2, 65},          // PSMZ16
    {58, LQZ_PIX_Z16, 2, 65},          // PSMZ16S
};

const LQZ_PSMINFO* lqzFindPsm(long psm) {
    for (const LQZ_PSMINFO& row : g_psmTable) {
        if (row.psm == psm) {
            return &row;
        }
    }
    return NULL;
}
