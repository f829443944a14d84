// The area-weighted scaler: exact outputs of small pictures, pixel types and strides.
#include "texBlt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ScaleCase {
    const char* what;
    long sw, sh;
    std::vector<int> red;  // source, top row first
    long dw, dh;
    std::vector<int> expect;
};

TEST(StretchBltAA2, SmallPicturesComeOutToTheDigit) {
    const ScaleCase cases[] = {
        // Same size is still filtered: column 0 keeps its value (weight 1.5 x 1.5), column
        // j averages j - 1 and j, and 187 / 1.5 truncates to 124.
        {"row of three, same size", 3, 1, {100, 200, 50}, 3, 1, {100, 150, 124}},
        {"halve a row", 4, 1, {10, 20, 30, 40}, 2, 1, {10, 25}},
        {"double a row", 2, 1, {10, 20}, 4, 1, {9, 9, 13, 19}},
        {"2x2 same size", 2, 2, {100, 200, 0, 40}, 2, 2, {100, 150, 50, 85}},
        {"column of three, same size", 1, 3, {100, 200, 50}, 1, 3, {100, 150, 124}},
        {"shrink to one pixel", 2, 2, {100, 200, 0, 40}, 1, 1, {100}},
    };
    for (const ScaleCase& c : cases) {
        std::vector<V24RGB> src(c.sw * c.sh);
        for (size_t i = 0; i < src.size(); i++) {
            src[i].SetRGB(c.red[i], 0, 255);
        }
        std::vector<V24RGB> dst(c.dw * c.dh, V24RGB{1, 1, 1});
        EXPECT_EQ(
            t_StretchBltAA2(src.data(), c.sw, c.sh, c.sw * 3, dst.data(), c.dw, c.dh, c.dw * 3), 0);
        for (size_t i = 0; i < dst.size(); i++) {
            EXPECT_EQ(dst[i].GetR(), c.expect[i]) << c.what << ", pixel " << i;
            EXPECT_EQ(dst[i].GetG(), 0) << c.what << ", pixel " << i;
        }
    }
}

// Source rows wider than the picture and destination rows wider than the rectangle: only
// the named pixels are read and written.
TEST(StretchBltAA2, HonoursByteStridesAndDestinationType) {
    // 3x2 picture in rows of 4 pixels; the fourth column is poison that must not be sampled.
    std::vector<V24RGB> src(4 * 2, V24RGB{255, 255, 255});
    const int red[2][3] = {{100, 200, 50}, {100, 200, 50}};
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) {
            src[y * 4 + x].SetRGB(red[y][x], 64, 8);
        }
    }
    // Destination 3x2 V32RGBA in rows of 5 pixels, with alpha bytes set beforehand.
    std::vector<V32RGBA> dst(5 * 2, V32RGBA{7, 7, 7, 0x80});
    t_StretchBltAA2(src.data(), 3, 2, 4 * 3, dst.data(), 3, 2, 5 * 4);
    const int expect[3] = {100, 150, 124};
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) {
            const V32RGBA& p = dst[y * 5 + x];
            EXPECT_EQ(p.r, expect[x]) << x << "," << y;
            EXPECT_EQ(p.g, 64);
            EXPECT_EQ(p.b, 8);
            EXPECT_EQ(p.a, 0x80) << "alpha must stay";
        }
        for (int x = 3; x < 5; x++) {
            EXPECT_EQ(dst[y * 5 + x].r, 7) << "outside the rectangle";
        }
    }
}

TEST(StretchBltAA2, SixteenBitDestinationKeepsTopFiveBits) {
    std::vector<V24RGB> src(4, V24RGB{200, 100, 52});
    std::vector<V16RGBA5551> dst(4);
    t_StretchBltAA2(src.data(), 2, 2, 6, dst.data(), 2, 2, 4);
    for (const V16RGBA5551& p : dst) {
        EXPECT_EQ(p.GetR(), 200);
        EXPECT_EQ(p.GetG(), 96);
        EXPECT_EQ(p.GetB(), 48);
    }
}

// An empty source has no sample under any destination pixel; the result is black, not a
// division by a zero weight.
TEST(StretchBltAA2, EmptySourceGivesBlack) {
    V24RGB src{9, 9, 9};
    std::vector<V24RGB> dst(4, V24RGB{1, 2, 3});
    t_StretchBltAA2(&src, 0, 1, 0, dst.data(), 2, 2, 6);
    for (const V24RGB& p : dst) {
        EXPECT_EQ(p.GetR() + p.GetG() + p.GetB(), 0);
    }
}

}  // namespace
