// Image transfers through the library: round trips per storage mode, the refused modes and
// rectangles, and a seeded fuzz of transfer descriptors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ps2gs.h"

namespace {

// Each byte depends on its index and the seed; two buffers with different seeds differ at every
// byte, so a pixel taken from the wrong buffer shows up.
std::vector<uint8_t> pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 13 + i / 7);
    return data;
}

// The bytes per pixel the library moves for each mode; load and store results are checked against
// it, e.g. a 37 x 11 rectangle in a 3-byte mode is 1221 bytes.
struct ModeCase {
    int psm;
    int bytesPerPixel;
};

class RoundTrip : public testing::TestWithParam<ModeCase> {};

// A rectangle inside a 64 x 16 buffer: loading it changes exactly its own pixels, and storing
// it gives back the same bytes.
TEST_P(RoundTrip, LoadThenStoreGivesTheRectangleBack) {
    const auto [psm, bpp] = GetParam();
    // The rectangle spans x 5..41 and y 3..13, inside the 64 x 16 buffer that a width of 1 gives,
    // at an odd offset and odd size.
    constexpr int kBlock = 1000, kW = 37, kH = 11, kX = 5, kY = 3;
    ps2_image img;
    auto before = pattern(64 * 16 * bpp, 1);
    ps2_gs_set_image(&img, kBlock, 1, psm, 0, 0, 64, 16, before.data());
    // The whole buffer is loaded first so every pixel around the rectangle has a known value.
    ASSERT_EQ(ps2_gs_load_image(&img), 64 * 16 * bpp);

    auto rect = pattern(kW * kH * bpp, 99);
    ps2_gs_set_image(&img, kBlock, 1, psm, kX, kY, kW, kH, rect.data());
    EXPECT_EQ(img.fbp, static_cast<uint32_t>(kBlock));
    EXPECT_EQ(img.w, static_cast<uint32_t>(kW));
    ASSERT_EQ(ps2_gs_load_image(&img), kW * kH * bpp);

    std::vector<uint8_t> back(rect.size());
    // Only the pointer changes; the same descriptor reads the same rectangle back.
    img.ptr = back.data();
    ASSERT_EQ(ps2_gs_store_image(&img), kW * kH * bpp);
    EXPECT_EQ(back, rect);

    std::vector<uint8_t> whole(before.size());
    ps2_gs_set_image(&img, kBlock, 1, psm, 0, 0, 64, 16, whole.data());
    ASSERT_EQ(ps2_gs_store_image(&img), static_cast<int>(whole.size()));
    // Pixels inside the rectangle must come from rect and all others from before, so the load
    // touched nothing outside its rectangle.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
            const uint8_t* expected =
                inside ? &rect[((y - kY) * kW + (x - kX)) * bpp] : &before[(y * 64 + x) * bpp];
            ASSERT_EQ(0, std::memcmp(&whole[(y * 64 + x) * bpp], expected, bpp))
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KnownModes, RoundTrip,
                         testing::Values(ModeCase{PS2_GS_PSMCT32, 4}, ModeCase{PS2_GS_PSMCT24, 3},
                                         ModeCase{PS2_GS_PSMCT16, 2}, ModeCase{PS2_GS_PSMZ32, 4},
                                         ModeCase{PS2_GS_PSMZ24, 3}, ModeCase{PS2_GS_PSMZ16, 2},
                                         ModeCase{PS2_GS_PSMZ16S, 2}));

TEST(Transfer, RefusesModesItDoesNotKnowAndLeavesMemoryAlone) {
    ps2_image img;
    auto known = pattern(64 * 4 * 4, 7);
    ps2_gs_set_image(&img, 2000, 1, PS2_GS_PSMCT32, 0, 0, 64, 4, known.data());
    ASSERT_GT(ps2_gs_load_image(&img), 0);
    // Each refused mode fails for both load and store with a "storage mode" message.
    for (int psm : {int{PS2_GS_PSMCT16S}, int{PS2_GS_PSMT8}, int{PS2_GS_PSMT4}, 3, 0x3b, 0xff}) {
        auto other = pattern(64 * 4 * 4, 50);
        ps2_gs_set_image(&img, 2000, 1, psm, 0, 0, 64, 4, other.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ps2_gs_load_image(&img), -1) << "psm " << psm;
        EXPECT_EQ(ps2_gs_store_image(&img), -1) << "psm " << psm;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("storage mode"), std::string::npos);
        EXPECT_EQ(other, pattern(64 * 4 * 4, 50)) << "a refused store wrote into main memory";
    }
    // Memory at block 2000 still holds the first pattern, so none of the refused loads wrote into
    // it.
    std::vector<uint8_t> back(known.size());
    ps2_gs_set_image(&img, 2000, 1, PS2_GS_PSMCT32, 0, 0, 64, 4, back.data());
    ASSERT_GT(ps2_gs_store_image(&img), 0);
    EXPECT_EQ(back, known);
}

TEST(Transfer, RectanglesOutsideTheBufferOrMemory) {
    struct Case {
        const char* what;
        int fbp, fbw, x, y, w, h;
        int expected;
    };
    // Block 16383 is the last one: a 64 x 1 row of 256 bytes fits, a second row does not, and
    // block 16384 is refused; at width 1 the buffer is 64 pixels wide, so x 60 plus 5 overflows; a
    // zero-area rectangle moves 0 bytes without a message.
    const Case cases[] = {
        {"last block of memory", 16383, 1, 0, 0, 64, 1, 256},
        {"one row past memory", 16383, 1, 0, 0, 64, 2, -1},
        {"base past the register", 16384, 1, 0, 0, 1, 1, -1},
        {"wider than the buffer", 0, 1, 60, 0, 5, 1, -1},
        {"no buffer width", 0, 0, 0, 0, 1, 1, -1},
        {"below the last line", 0, 32, 0, 2047, 1, 2, -1},
        {"empty", 0, 1, 0, 0, 0, 5, 0},
    };
    // 512 bytes cover the largest rectangle in the cases, 64 x 2 at 4 bytes.
    std::vector<uint8_t> pixels(64 * 2 * 4);
    for (const Case& c : cases) {
        ps2_image img;
        ps2_gs_set_image(&img, c.fbp, c.fbw, PS2_GS_PSMCT32, c.x, c.y, c.w, c.h, pixels.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ps2_gs_load_image(&img), c.expected) << c.what;
        EXPECT_EQ(ps2_gs_store_image(&img), c.expected) << c.what;
        const std::string messages = testing::internal::GetCapturedStderr();
        // A message appears exactly when the transfer is refused; accepted ones, including the
        // empty one, are silent.
        EXPECT_EQ(messages.empty(), c.expected >= 0) << c.what << ": " << messages;
    }
    ps2_image img;
    // A null pixel pointer and a null descriptor are both refused.
    ps2_gs_set_image(&img, 0, 1, PS2_GS_PSMCT32, 0, 0, 1, 1, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ps2_gs_load_image(&img), -1);
    EXPECT_EQ(ps2_gs_store_image(&img), -1);
    EXPECT_EQ(ps2_gs_load_image(nullptr), -1);
    testing::internal::GetCapturedStderr();
}

// Random descriptors, some far out of range: every transfer is refused or moves exactly its
// rectangle, and what is loaded is stored back unchanged.
TEST(Transfer, FuzzedDescriptors) {
    // A fixed seed makes every round repeatable, and failures report the round number.
    std::mt19937 random(20240611);
    const int modes[] = {0, 1, 2, 10, 48, 49, 50, 58, 0x13, 0x14, 63};
    auto pick = [&](int limit) {
        return static_cast<int>(random() % static_cast<unsigned>(limit));
    };
    testing::internal::CaptureStderr();
    for (int round = 0; round < 1500; ++round) {
        const int psm = modes[pick(std::size(modes))];
        // A quarter of the bases reach up to 19999, past the last block; the rest lie within 600
        // blocks of the end, so many rectangles cross it.
        const int fbp = random() % 4 == 0 ? pick(20000) : 16384 - pick(600);
        const int fbw = pick(70);
        const int x = random() % 8 == 0 ? pick(2100) : pick(80);
        const int y = random() % 8 == 0 ? pick(2100) : pick(80);
        const int w = random() % 16 == 0 ? pick(2100) : pick(70);
        const int h = random() % 16 == 0 ? pick(300) : pick(40);
        // Four bytes per pixel is the most any mode moves, so the source holds enough for any
        // accepted mode.
        std::vector<uint8_t> pixels =
            pattern(static_cast<size_t>(w) * h * 4, static_cast<uint8_t>(round));
        ps2_image img;
        ps2_gs_set_image(&img, fbp, fbw, psm, x, y, w, h, pixels.data());
        const int loaded = ps2_gs_load_image(&img);
        if (loaded <= 0)
            continue;
        // The returned count gives the pixel size, e.g. 1221 bytes for 37 x 11 is 3; the next
        // check requires an exact multiple.
        const int bpp = loaded / (w * h);
        ASSERT_EQ(loaded, w * h * bpp);
        std::vector<uint8_t> back(static_cast<size_t>(loaded));
        img.ptr = back.data();
        ASSERT_EQ(ps2_gs_store_image(&img), loaded);
        // Only the loaded bytes are compared; with smaller pixels the tail of the source buffer is
        // never moved.
        ASSERT_EQ(0, std::memcmp(back.data(), pixels.data(), back.size())) << "round " << round;
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
