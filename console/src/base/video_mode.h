// Video modes of the display: the drawable size, pixel shape, refresh rate and scan of every
// combination of the reset's mode codes.
#pragma once

#include <optional>

namespace console {

struct VideoMode {
    int width = 0;  // drawable size of one frame buffer, in pixels
    int height = 0;
    float pixelRatio = 1.0f;           // factor on vertical distances that makes shapes look right
    double refreshHz = 60.0;           // vertical blanks per second (fields in interlaced scan)
    bool interlacedScan = false;       // the field bit alternates at every vertical blank
    double displayAspect = 4.0 / 3.0;  // width over height of the picture as the screen shows it
};

// The mode of the reset codes (inter, omode, ffmode, resolution, refresh rate), or nothing for
// codes the display does not have.
std::optional<VideoMode> videoModeFor(int inter, int omode, int ffmode, int resolution,
                                      int refreshRate);

}  // namespace console
