// Video modes of the display: the drawable size, pixel shape, refresh rate and scan of every
// combination of the reset's mode codes.
//
// The sizes follow the image library's picture geometry so that a picture it writes into a
// display buffer fills the screen: NTSC is always 640x224 and PAL 640x256 (one field's lines,
// shown stretched to the full height of a 4:3 screen), VESA has square pixels at its own
// resolution, DTV is 480p, 1080i or 720p. DTV 480p shows 720 columns where the image library
// writes 768: ps2gs_layout.h says why both hold.
#include "base/video_mode.h"

#include "ps2gs.h"

namespace console {
namespace {

constexpr double kNtscFieldRate = 60000.0 / 1001.0;

// The factor on vertical distances for a w x h buffer shown at the given aspect: the width of
// a pixel as shown over its height, so a circle drawn with it stays round on the screen.
float ratioFor(int w, int h, double aspect) {
    return static_cast<float>(aspect * h / w);
}

VideoMode make(int w, int h, double aspect, double hz, bool interlaced) {
    return VideoMode{w, h, ratioFor(w, h, aspect), hz, interlaced, aspect};
}

}  // namespace

std::optional<VideoMode> videoModeFor(int inter, int omode, int ffmode, int resolution,
                                      int refreshRate) {
    if (inter != PS2_GS_NOINTERLACE && inter != PS2_GS_INTERLACE)
        return std::nullopt;
    if (ffmode != PS2_GS_FIELD && ffmode != PS2_GS_FRAME)
        return std::nullopt;
    const bool interlaced = inter == PS2_GS_INTERLACE;
    switch (omode) {
        case PS2_GS_VESA: {
            double hz;
            if (refreshRate == PS2_GS_60Hz) {
                hz = 60.0;
            } else if (refreshRate == PS2_GS_75Hz) {
                hz = 75.0;
            } else {
                return std::nullopt;
            }
            // VESA is always progressive with square pixels; the interlace code is kept in
            // the parameters but does not change the scan.
            switch (resolution) {
                case PS2_GS_640x480:
                    return make(640, 480, 640.0 / 480.0, hz, false);
                case PS2_GS_800x600:
                    return make(800, 600, 800.0 / 600.0, hz, false);
                case PS2_GS_1024x768:
                    return make(1024, 768, 1024.0 / 768.0, hz, false);
                case PS2_GS_1280x1024:
                    return make(1280, 1024, 1280.0 / 1024.0, hz, false);
                default:
                    return std::nullopt;
            }
        }
        case PS2_GS_NTSC:
            return make(640, 224, 4.0 / 3.0, kNtscFieldRate, interlaced);
        case PS2_GS_PAL:
            return make(640, 256, 4.0 / 3.0, 50.0, interlaced);
        case PS2_GS_DTV:
            switch (resolution) {
                case 0:
                    return make(720, 480, 4.0 / 3.0, kNtscFieldRate, false);
                case 1:  // 1080i: field mode draws one field's 540 lines, frame mode all 1080
                    return make(1920, ffmode == PS2_GS_FIELD ? 540 : 1080, 16.0 / 9.0,
                                kNtscFieldRate, true);
                case 2:
                    return make(1280, 720, 16.0 / 9.0, kNtscFieldRate, false);
                default:
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

}  // namespace console
