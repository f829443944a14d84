// Fitting a picture of a given aspect into a window: the largest centred rectangle of that
// aspect, with black bars on the sides or at the top and bottom.
#pragma once

#include <cmath>

namespace console::host {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

inline Rect letterbox(int outWidth, int outHeight, double aspect) {
    if (outWidth <= 0 || outHeight <= 0 || !(aspect > 0.0))
        return {};
    int w = outWidth;
    int h = static_cast<int>(std::lround(outWidth / aspect));
    if (h > outHeight) {
        h = outHeight;
        w = static_cast<int>(std::lround(outHeight * aspect));
    }
    return {(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

}  // namespace console::host
