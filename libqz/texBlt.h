// The area-weighted scaler that fits a picture to a rectangle of another size and pixel type.
#ifndef TEXBLT_H
#define TEXBLT_H

#include "gfxpixel.h"

// Accumulators of one destination pixel: channel sums and the weight sum. The sums are 64-bit
// so that a large picture shrunk to a few pixels cannot overflow them; below 2^31 they add up
// exactly as 32-bit sums would.
struct LQZ_ACCUM {
    int64_t r, g, b;
    float w;
};

// Adds the source pixel (x, y) with weight w. Samples outside the picture are dropped: they
// add neither colour nor weight, so the edges are averaged over what lies inside. Each product
// is truncated before it is added, as the output of the original scaler shows.
template <class SRC>
static inline void FUNC_GET(LQZ_ACCUM* acc, const SRC* src, long sw, long sh, long sstride, long x,
                            long y, float w) {
    if (x < 0 || x >= sw || y < 0 || y >= sh) {
        return;
    }
    const SRC* p = (const SRC*)((const unsigned char*)src + y * sstride + x * (long)sizeof(SRC));
    acc->w += w;
    acc->r += (int64_t)((float)p->GetR() * w);
    acc->g += (int64_t)((float)p->GetG() * w);
    acc->b += (int64_t)((float)p->GetB() * w);
}

// Weight of cell c under the footprint [lo, hi]: the part of the cell inside it. The low edge
// is tested first, so a footprint inside one cell weighs it 1 - (lo - c). Because the cell
// index comes from truncation toward zero, a low edge between -1 and 0 gives cell 0 a weight
// above 1, and an edge exactly on an integer gives the cell there weight 0.
static inline float lqzCellWeight(long c, long first, long last, float lo, float hi) {
    if (c == first) {
        return 1.0f - (lo - (float)c);
    }
    if (c == last) {
        return hi - (float)c;
    }
    return 1.0f;
}

// Walks the source cells under the footprint [lo_x, hi_x] x [lo_y, hi_y].
template <class SRC>
static inline void FUNC_CATCH(LQZ_ACCUM* acc, const SRC* src, long sw, long sh, long sstride,
                              float lo_x, float hi_x, float lo_y, float hi_y) {
    const long y0 = (long)lo_y, y1 = (long)hi_y;
    const long x0 = (long)lo_x, x1 = (long)hi_x;
    for (long y = y0; y <= y1; y++) {
        const float wy = lqzCellWeight(y, y0, y1, lo_y, hi_y);
        for (long x = x0; x <= x1; x++) {
            const float wx = lqzCellWeight(x, x0, x1, lo_x, hi_x);
            FUNC_GET(acc, src, sw, sh, sstride, x, y, wy * wx);
        }
    }
}

// Resamples the sw x sh source to the dw x dh destination with a box filter in single
// precision. The footprint of destination pixel (j, i) is centred on (j * sx, i * sy), not on
// the pixel's middle, so the result is shifted half a destination pixel to the top left.
// Strides are in bytes. A destination pixel with no source sample under it (only possible for
// an empty source) is written black. Returns 0.
template <class SRC, class DST>
long t_StretchBltAA2(const SRC* src, long sw, long sh, long sstride, DST* dst, long dw, long dh,
                     long dstride) {
    const float sx = (float)sw / (float)dw;
    const float sy = (float)sh / (float)dh;
    for (long i = 0; i < dh; i++) {
        DST* d = (DST*)((unsigned char*)dst + i * dstride);
        const float cy = (float)i * (float)sh / (float)dh;
        const float lo_y = cy - sy / 2.0f, hi_y = cy + sy / 2.0f;
        for (long j = 0; j < dw; j++) {
            LQZ_ACCUM acc = {0, 0, 0, 0.0f};
            const float cx = (float)j * (float)sw / (float)dw;
            FUNC_CATCH(&acc, src, sw, sh, sstride, cx - sx / 2.0f, cx + sx / 2.0f, lo_y, hi_y);
            if (acc.w > 0.0f) {
                d->SetRGB((int)((float)acc.r / acc.w), (int)((float)acc.g / acc.w),
                          (int)((float)acc.b / acc.w));
            } else {
                d->SetRGB(0, 0, 0);
            }
            d++;
        }
    }
    return 0;
}

#endif  // TEXBLT_H
