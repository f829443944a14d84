// The double buffer: where ps2_gs_set_dbuff puts the buffers per mode and storage mode, what
// its records hold, and that a swap shows the buffer drawn (or loaded) before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/dbuff_layout.h"
#include "api_fixture.h"
#include "core/console.h"
#include "gs/gs.h"
#include "ps2gs.h"

namespace {

using apitest::drawSprite;
using apitest::opaque;
using apitest::shownPicture;

constexpr int I = PS2_GS_INTERLACE, N = PS2_GS_NOINTERLACE;

struct LayoutCase {
    const char* name;
    int inter, omode, ffmode, resolution;
    int psm, ztest, zpsm;
    int fb1, zbp, next;  // pages
};

class DbuffLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(DbuffLayout, PagesAndRecords) {
    const LayoutCase& c = GetParam();
    ASSERT_EQ(ps2_gs_reset(0, c.inter, c.omode, c.ffmode, c.resolution, PS2_GS_60Hz), 0);
    const ps2_gs_gparam* gp = ps2_gs_get_gparam();
    ps2_gs_dbuff db;
    std::memset(&db, 0xAB, sizeof db);
    EXPECT_EQ(ps2_gs_set_dbuff(&db, c.psm, gp->width, gp->height, c.ztest, c.zpsm, 1), c.next);

    const uint64_t fbw = static_cast<uint64_t>((gp->width + 63) / 64);
    EXPECT_EQ(db.disp[0].dispfb.FBP, 0u);
    EXPECT_EQ(db.disp[1].dispfb.FBP, static_cast<uint64_t>(c.fb1));
    // Half k shows buffer k and draws into the other one.
    EXPECT_EQ(db.draw0.frame1.FBP, static_cast<uint64_t>(c.fb1));
    EXPECT_EQ(db.draw1.frame1.FBP, 0u);
    for (const ps2_gs_drawenv* draw : {&db.draw0, &db.draw1}) {
        EXPECT_EQ(draw->frame1.FBW, fbw);
        EXPECT_EQ(draw->frame1.PSM, static_cast<uint64_t>(c.psm));
        EXPECT_EQ(draw->zbuf1.ZBP, static_cast<uint64_t>(c.zbp));
        EXPECT_EQ(draw->zbuf1.PSM, static_cast<uint64_t>(c.zpsm & 0xF));
        EXPECT_EQ(draw->zbuf1.ZMSK, c.ztest ? 0u : 1u);
        EXPECT_EQ(draw->test1.ZTE, 1u);
        EXPECT_EQ(draw->test1.ZTST, static_cast<uint64_t>(c.ztest ? c.ztest : 1));
    }
    for (const ps2_gs_dispenv& env : db.disp) {
        EXPECT_EQ(env.dispfb.FBW, fbw);
        EXPECT_EQ(env.dispfb.PSM, static_cast<uint64_t>(c.psm));
        EXPECT_EQ(env.display.DW + 1, static_cast<uint64_t>(gp->width));
        EXPECT_EQ(env.display.DH + 1, static_cast<uint64_t>(gp->height));
    }
    // The image library puts "display buffer 1" at Z * 16 blocks by its own rule.
    const int z = console::api::libraryDepthPage(*gp, c.psm, gp->width, gp->height);
    EXPECT_EQ(z * 16, c.fb1 * 32) << "buffer 1 is not where the image library writes it";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DbuffLayout,
    testing::Values(
        // 640x480 32-bit: 10 x 15 = 150 pages a buffer.
        LayoutCase{"vesa_32_z24", N, PS2_GS_VESA, PS2_GS_FRAME, 0, 0, 3, 49, 150, 300, 450},
        LayoutCase{"vesa_32_no_depth", N, PS2_GS_VESA, PS2_GS_FRAME, 0, 0, 0, 49, 150, 300, 300},
        // 16-bit modes hold 64x64 pixels a page: 10 x 8 = 80.
        LayoutCase{"vesa_16_z16", N, PS2_GS_VESA, PS2_GS_FRAME, 0, 2, 3, 58, 80, 160, 240},
        LayoutCase{"vesa_16s_z24", N, PS2_GS_VESA, PS2_GS_FRAME, 0, 10, 3, 49, 80, 160, 310},
        // NTSC 640x224: 10 x 7 = 70 pages; frame mode and progressive lay out the same.
        LayoutCase{"ntsc_progressive", N, PS2_GS_NTSC, PS2_GS_FRAME, 0, 0, 3, 49, 70, 140, 210},
        LayoutCase{"ntsc_frame", I, PS2_GS_NTSC, PS2_GS_FRAME, 0, 1, 3, 49, 70, 140, 210},
        // Interlaced field modes: buffer 1 half a buffer up (overlapping buffer 0), the depth
        // buffer past buffer 1.
        LayoutCase{"ntsc_field", I, PS2_GS_NTSC, PS2_GS_FIELD, 0, 0, 3, 49, 35, 105, 175},
        LayoutCase{"pal_field_16", I, PS2_GS_PAL, PS2_GS_FIELD, 0, 2, 3, 58, 20, 60, 100},
        LayoutCase{"pal_field_no_depth", I, PS2_GS_PAL, PS2_GS_FIELD, 0, 0, 0, 49, 40, 120, 120}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(Dbuff, TooLargeForGraphicsMemoryIsReported) {
    ASSERT_EQ(ps2_gs_reset(0, N, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_1024x768, PS2_GS_60Hz), 0);
    ps2_gs_dbuff db;
    testing::internal::CaptureStderr();
    // 16 x 24 = 384 pages a buffer: both buffers and the depth buffer need 1152.
    EXPECT_EQ(ps2_gs_set_dbuff(&db, 0, 1024, 768, 3, 49, 1), 1152);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("needs 1152 pages"), std::string::npos);
}

TEST(Dbuff, RefusesWhatIsNoDoubleBuffer) {
    ps2_gs_dbuff db;
    struct Bad {
        int psm, w, h, ztest, zpsm;
    };
    for (const Bad& b : {Bad{0x13, 64, 32, 0, 49}, Bad{0, 0, 32, 0, 49}, Bad{0, 64, 4096, 0, 49},
                         Bad{0, 64, 32, 4, 49}, Bad{0, 64, 32, 3, 0}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ps2_gs_set_dbuff(&db, b.psm, b.w, b.h, b.ztest, b.zpsm, 1), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ps2_gs_set_dbuff"),
                  std::string::npos);
    }
}

TEST(Dbuff, DrawingEnvironmentCentresThePictureAndClearsIt) {
    ASSERT_EQ(ps2_gs_reset(0, N, PS2_GS_VESA, PS2_GS_FRAME, 0, PS2_GS_60Hz), 0);
    ps2_gs_dbuff db;
    ps2_gs_set_dbuff(&db, 0, 640, 480, 3, 49, 1);
    EXPECT_EQ(db.draw0.scissor1.SCAX1, 639u);
    EXPECT_EQ(db.draw0.scissor1.SCAY1, 479u);
    EXPECT_EQ(db.draw0.xyoffset1.OFX, (2048u - 320) * 16);
    EXPECT_EQ(db.draw0.xyoffset1.OFY, (2048u - 240) * 16);
    EXPECT_EQ(db.giftag0.NLOOP, 14u);
    EXPECT_EQ(db.giftag1.EOP, 1u);

    ps2_gs_set_half_offset(&db.draw1, 1);  // half a pixel down
    EXPECT_EQ(db.draw1.xyoffset1.OFY, (2048u - 240) * 16 - 8);
    ps2_gs_set_half_offset(&db.draw1, 0);
    EXPECT_EQ(db.draw1.xyoffset1.OFY, (2048u - 240) * 16);

    ps2_gs_set_dbuff(&db, 0, 640, 480, 3, 49, 0);
    EXPECT_EQ(db.giftag0.NLOOP, 8u) << "without clear only the environment is sent";
}

// A small double buffer in the default mode, with the display on.
class Swap : public testing::Test {
  protected:
    static constexpr int kW = 64, kH = 32;
    void SetUp() override {
        ASSERT_EQ(ps2_gs_reset(0, N, PS2_GS_VESA, PS2_GS_FRAME, 0, PS2_GS_60Hz), 0);
        ASSERT_GT(ps2_gs_set_dbuff(&db, PS2_GS_PSMCT32, kW, kH, 3, PS2_GS_PSMZ24, 1), 0);
        ps2_gs_start_display(1);
        // As the game starts: half 1's environment and clear make buffer 0 the target.
        ASSERT_EQ(ps2_gs_put_drawenv(&db.giftag1), 0);
    }
    ps2_gs_dbuff db;
};

TEST_F(Swap, ShowsTheBufferDrawnBeforeItAndClearsTheOther) {
    const uint32_t red = 0x800000FF, green = 0x8000FF00, black = opaque(0);
    ASSERT_EQ(drawSprite(kW, kH, 0, 0, kW / 2, kH, red), 0);
    ps2_gs_swap_dbuff(&db, 0);
    auto shown = shownPicture();
    ASSERT_EQ(shown.width, kW);
    ASSERT_EQ(shown.height, kH);
    EXPECT_EQ(console::gs::theGs().display().fbp, 0u);
    EXPECT_EQ(shown.pixels[0], opaque(red));
    EXPECT_EQ(shown.pixels[kW - 1], black);

    ASSERT_EQ(drawSprite(kW, kH, kW / 2, 0, kW, kH, green), 0);
    ps2_gs_swap_dbuff(&db, 1);
    shown = shownPicture();
    EXPECT_EQ(console::gs::theGs().display().fbp, db.disp[1].dispfb.FBP);
    EXPECT_EQ(shown.pixels[0], black) << "buffer 1 was cleared when it became the target";
    EXPECT_EQ(shown.pixels[kW - 1], opaque(green));

    // Swapping to half 1 made buffer 0 the target and cleared it.
    ps2_gs_swap_dbuff(&db, 2);
    shown = shownPicture();
    EXPECT_EQ(shown.pixels[0], black);
    EXPECT_EQ(shown.pixels[kW * kH - 1], black);
}

TEST_F(Swap, VerticalBlankPresentsTheShownBufferOrBlackWhileOff) {
    apitest::RecordedDisplay display;
    ASSERT_EQ(drawSprite(kW, kH, 0, 0, kW, kH, 0x80FF0000), 0);
    ps2_gs_swap_dbuff(&db, 0);
    ps2_gs_sync_v(0);
    ps2_gs_start_display(0);
    ps2_gs_sync_v(0);
    ASSERT_EQ(display.frames->size(), 2u);
    const auto& on = *display.frames->at(0).picture;
    EXPECT_EQ(on.width, kW);
    EXPECT_EQ(on.pixels[kW * kH / 2], opaque(0xFF0000));
    const auto& off = *display.frames->at(1).picture;
    EXPECT_EQ(off.width, 640) << "switched off, the output is black at the mode's size";
    EXPECT_EQ(off.pixels[0], opaque(0));
    EXPECT_EQ(display.frames->at(1).vblank, display.frames->at(0).vblank + 1);
}

TEST(SwapFieldMode, OverlappingTargetDoesNotReachTheShownFrame) {
    ASSERT_EQ(ps2_gs_reset(0, I, PS2_GS_NTSC, PS2_GS_FIELD, 0, PS2_GS_60Hz), 0);
    ps2_gs_dbuff db;
    ps2_gs_set_dbuff(&db, PS2_GS_PSMCT32, 640, 224, 3, PS2_GS_PSMZ24, 1);
    ps2_gs_start_display(1);
    apitest::RecordedDisplay display;
    ps2_gs_put_drawenv(&db.giftag1);
    drawSprite(640, 224, 0, 0, 640, 224, 0x800000FF);
    ps2_gs_swap_dbuff(&db, 0);
    // The target, buffer 1, shares its first half with the shown buffer's second half.
    drawSprite(640, 224, 0, 0, 640, 224, 0x8000FF00);
    const int field1 = ps2_gs_sync_v(0);
    const int field2 = ps2_gs_sync_v(0);
    EXPECT_NE(field1, field2) << "interlaced: the field bit alternates";
    ASSERT_EQ(display.frames->size(), 2u);
    for (const auto& frame : *display.frames) {
        EXPECT_EQ(frame.picture->pixels.back(), opaque(0xFF)) << "vblank " << frame.vblank;
        EXPECT_NEAR(frame.aspect, 4.0 / 3.0, 1e-9);
    }
}

TEST(SyncV, ProgressiveScanAlwaysReportsOne) {
    ASSERT_EQ(ps2_gs_reset(0, N, PS2_GS_NTSC, PS2_GS_FRAME, 0, PS2_GS_60Hz), 0);
    EXPECT_EQ(ps2_gs_sync_v(0), 1);
    EXPECT_EQ(ps2_gs_sync_v(0), 1);
}

// A picture the image library loads at "display buffer 0" or "display buffer 1" (block 0, or
// Z * 16 blocks by its rule) is what the swap to that buffer shows.
struct LibraryCase {
    const char* name;
    int inter, omode, ffmode, psm;
    uint32_t buffer1Block;
};

class LibraryPictures : public testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryPictures, SwapShowsThem) {
    const LibraryCase& c = GetParam();
    ASSERT_EQ(ps2_gs_reset(0, c.inter, c.omode, c.ffmode, 0, PS2_GS_60Hz), 0);
    const int w = ps2_gs_get_gparam()->width, h = ps2_gs_get_gparam()->height;
    ps2_gs_dbuff db;
    ps2_gs_set_dbuff(&db, c.psm, w, h, 3, PS2_GS_PSMZ24, 1);
    ps2_gs_start_display(1);
    const int bytesPerPixel = c.psm == PS2_GS_PSMCT32 ? 4 : 2;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * bytesPerPixel);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7 + i / 640);

    apitest::RecordedDisplay display;
    for (uint32_t buffer : {1u, 0u}) {
        const uint32_t block = buffer ? c.buffer1Block : 0;
        ps2_image img;
        ps2_gs_set_image(&img, static_cast<int>(block), (w + 63) / 64, c.psm, 0, 0, w, h,
                         picture.data());
        ASSERT_EQ(ps2_gs_load_image(&img), static_cast<int>(picture.size()));
        console::gs::DisplaySource loaded;
        loaded.fbp = block / 32;
        loaded.fbw = static_cast<uint32_t>((w + 63) / 64);
        loaded.psm = static_cast<uint32_t>(c.psm);
        loaded.width = w;
        loaded.height = h;
        const auto expected = console::gs::theGs().readPicture(loaded);

        ps2_gs_swap_dbuff(&db, static_cast<int>(buffer));
        ps2_gs_sync_v(0);
        EXPECT_EQ(console::gs::theGs().display().fbp * 32, block);
        ASSERT_FALSE(display.frames->empty());
        EXPECT_EQ(display.frames->back().picture->pixels, expected.pixels) << "buffer " << buffer;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LibraryPictures,
    testing::Values(LibraryCase{"vesa_32", N, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_PSMCT32, 4800},
                    LibraryCase{"ntsc_field_32", I, PS2_GS_NTSC, PS2_GS_FIELD, PS2_GS_PSMCT32,
                                1120},
                    LibraryCase{"pal_16", N, PS2_GS_PAL, PS2_GS_FRAME, PS2_GS_PSMCT16, 1280}),
    [](const testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

}  // namespace
