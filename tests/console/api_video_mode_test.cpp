// The video modes of ps2_gs_reset: sizes, pixel ratio and scan per mode, and refused codes.
#include <gtest/gtest.h>

#include "base/video_mode.h"
#include "ps2gs.h"

namespace {

// One row of the table: the five codes passed to ps2_gs_reset, then what the reset must report
// (buffer width and height, pixel ratio) and what the mode lookup derives (refresh in hertz,
// interlaced scan or not).
struct ModeCase {
    int inter, omode, ffmode, resolution, rate;
    int width, height;
    float ratio;
    double hz;
    bool interlacedScan;
};

class ResetModes : public testing::TestWithParam<ModeCase> {};

// Checks both sides of one mode. After a successful reset, the gparam block echoes the five codes
// and keeps the drawing centre at 2048,2048 in every mode. videoModeFor, given the same codes,
// then supplies the rate and the scan.
TEST_P(ResetModes, ParametersFollowTheMode) {
    const ModeCase& c = GetParam();
    ASSERT_EQ(ps2_gs_reset(0, c.inter, c.omode, c.ffmode, c.resolution, c.rate), 0);
    const ps2_gs_gparam* gp = ps2_gs_get_gparam();
    EXPECT_EQ(gp->width, c.width);
    EXPECT_EQ(gp->height, c.height);
    EXPECT_EQ(gp->center_x, 2048);
    EXPECT_EQ(gp->center_y, 2048);
    EXPECT_NEAR(gp->pixel_ratio, c.ratio, 0.001);
    EXPECT_EQ(gp->interlace_mode, c.inter);
    EXPECT_EQ(gp->out_mode, c.omode);
    EXPECT_EQ(gp->ff_mode, c.ffmode);
    EXPECT_EQ(gp->resolution, c.resolution);
    EXPECT_EQ(gp->refresh_rate, c.rate);

    // Every code set the reset accepts must also be found by the lookup, or the dereferences below
    // would fail.
    const auto mode = console::videoModeFor(c.inter, c.omode, c.ffmode, c.resolution, c.rate);
    ASSERT_TRUE(mode);
    EXPECT_NEAR(mode->refreshHz, c.hz, 0.01);
    EXPECT_EQ(mode->interlacedScan, c.interlacedScan);
    // The picture as shown: the buffer's size corrected by the pixel shape.
    EXPECT_NEAR(mode->displayAspect, static_cast<double>(c.width) / c.height * c.ratio, 0.001);
}

// Short names keep each table row on one line.
constexpr int I = PS2_GS_INTERLACE, N = PS2_GS_NOINTERLACE;
constexpr int FIELD = PS2_GS_FIELD, FRAME = PS2_GS_FRAME;
constexpr int HZ60 = PS2_GS_60Hz, HZ75 = PS2_GS_75Hz;

// The aspect check ties size and ratio together. NTSC gives 640/224 × 0.4667 ≈ 1.333 and PAL gives
// 640/256 × 0.5333 ≈ 1.333, both 4:3. 1080i fields give 1920/540 × 0.5 ≈ 1.778, which is 16:9. In
// the NTSC FRAME row, resolution 3 and the 75 Hz code are echoed back but still give 59.94 Hz.
INSTANTIATE_TEST_SUITE_P(
    AllModes, ResetModes,
    testing::Values(
        // VESA: square pixels at every resolution and rate; the interlace code changes nothing.
        ModeCase{N, PS2_GS_VESA, FRAME, PS2_GS_640x480, HZ60, 640, 480, 1.0f, 60, false},
        ModeCase{N, PS2_GS_VESA, FRAME, PS2_GS_800x600, HZ75, 800, 600, 1.0f, 75, false},
        ModeCase{I, PS2_GS_VESA, FIELD, PS2_GS_1024x768, HZ60, 1024, 768, 1.0f, 60, false},
        ModeCase{N, PS2_GS_VESA, FRAME, PS2_GS_1280x1024, HZ75, 1280, 1024, 1.0f, 75, false},
        // NTSC and PAL: one field's lines on a 4:3 screen, pixels about twice as tall as wide.
        ModeCase{N, PS2_GS_NTSC, FRAME, 0, HZ60, 640, 224, 0.4667f, 59.94, false},
        ModeCase{I, PS2_GS_NTSC, FIELD, 0, HZ60, 640, 224, 0.4667f, 59.94, true},
        ModeCase{I, PS2_GS_NTSC, FRAME, 3, HZ75, 640, 224, 0.4667f, 59.94, true},
        ModeCase{N, PS2_GS_PAL, FIELD, 0, HZ60, 640, 256, 0.5333f, 50, false},
        ModeCase{I, PS2_GS_PAL, FIELD, 0, HZ60, 640, 256, 0.5333f, 50, true},
        // DTV: 480p, 1080i (half height when drawing fields) and 720p.
        ModeCase{N, PS2_GS_DTV, FRAME, 0, HZ60, 720, 480, 0.8889f, 59.94, false},
        ModeCase{I, PS2_GS_DTV, FIELD, 1, HZ60, 1920, 540, 0.5f, 59.94, true},
        ModeCase{I, PS2_GS_DTV, FRAME, 1, HZ60, 1920, 1080, 1.0f, 59.94, true},
        ModeCase{N, PS2_GS_DTV, FRAME, 2, HZ60, 1280, 720, 1.0f, 59.94, false}));

// The 800x600 reset sets a known state. The loop then shows that every refusal leaves both width
// and resolution at those values.
TEST(Reset, RefusesCodesWithoutAModeAndKeepsTheCurrentOne) {
    ASSERT_EQ(
        ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_800x600, PS2_GS_60Hz),
        0);
    struct Bad {
        int mode, inter, omode, ffmode, resolution, rate;
    };
    // Each case changes one code of an otherwise valid VESA set. The last case asks DTV for
    // resolution 3, past the codes 0 to 2 the table uses.
    for (const Bad& b :
         {Bad{1, 0, PS2_GS_VESA, FRAME, 0, HZ60},  // only mode 0 exists
          Bad{0, 2, PS2_GS_VESA, FRAME, 0, HZ60}, Bad{0, 0, 4, FRAME, 0, HZ60},
          Bad{0, 0, PS2_GS_VESA, 1, 0, HZ60}, Bad{0, 0, PS2_GS_VESA, FRAME, 4, HZ60},
          Bad{0, 0, PS2_GS_VESA, FRAME, 0, 0x300}, Bad{0, 0, PS2_GS_DTV, FRAME, 3, HZ60}}) {
        // Capture starts anew for each case, so each refusal's own message must name ps2_gs_reset.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ps2_gs_reset(b.mode, b.inter, b.omode, b.ffmode, b.resolution, b.rate), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ps2_gs_reset"), std::string::npos);
        EXPECT_EQ(ps2_gs_get_gparam()->width, 800);
        EXPECT_EQ(ps2_gs_get_gparam()->resolution, PS2_GS_800x600);
    }
}

}  // namespace
