// Which pixels primitives cover: the top-left fill rule on shared edges, triangle and sprite
// coverage with sub-pixel corners, scissor and offset.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "gs/rows.h"
#include "gs_packet.h"

namespace {

using namespace gstest;

// Draw with additive blending (Cs + Cd, FIX = 1.0) so every hit adds its red to the pixel.
void additive(Gs& gs) {
    AdPacket().set(PS2_GS_ALPHA_1, 0x2 << 2 | 0x2 << 4 | 0x1 << 6 | uint64_t{0x80} << 32).send(gs);
}

// The frame buffer's red channel over a w x h window, one character per pixel ('.' for 0).
std::string redMap(Gs& gs, int w, int h) {
    std::string out;
    auto mem = gs.memory();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t r = mem[fb(x, y)] & 0xFF;
            out += r == 0 ? '.' : static_cast<char>('0' + std::min<uint32_t>(r, 9));
        }
        out += '\n';
    }
    return out;
}

// The edge walkers divide through a double and correct the quotient; it must be the exact
// floor with a remainder in [0, d) wherever the double rounds across an integer, for negative
// numerators, and for values beyond a double's exact range.
TEST(Raster, FloorDivisionIsExact) {
    constexpr int64_t kBig = int64_t{1} << 53;
    struct Case {
        int64_t n, d;
    } cases[] = {
        {0, 16},
        {15, 16},
        {16, 16},
        {-1, 16},
        {-16, 16},
        {-17, 16},
        {7, 3},
        {-7, 3},
        {kBig - 1, 3},
        {-(kBig - 1), 3},
        {kBig + 1, 7},
        {-(kBig + 3), 7},
        {(int64_t{1} << 40) - 1, (int64_t{1} << 20) - 3},
        {-(int64_t{1} << 40) + 5, (int64_t{1} << 20) + 1},
        {INT64_MAX, 1},
        {INT64_MIN + 1, 2},
    };
    for (const Case& c : cases) {
        const console::gs::FloorDivision got = console::gs::floorDivide(c.n, c.d);
        const int64_t want = console::gs::floorDiv(c.n, c.d);
        EXPECT_EQ(got.quotient, want) << c.n << " / " << c.d;
        EXPECT_EQ(got.remainder, c.n - want * c.d) << c.n << " / " << c.d;
    }
    // Quotients just below and above integers, where rounding the double decides.
    for (int64_t d : {int64_t{3}, int64_t{48}, int64_t{16 * 4093}, int64_t{16 * 65535}}) {
        for (int64_t q : {int64_t{-70000}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{123457}}) {
            for (int64_t off : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
                const int64_t n = q * d + off;
                const console::gs::FloorDivision got = console::gs::floorDivide(n, d);
                EXPECT_EQ(got.quotient, console::gs::floorDiv(n, d)) << n << " / " << d;
                EXPECT_GE(got.remainder, 0);
                EXPECT_LT(got.remainder, d);
            }
        }
    }
}

// The first pixel at or after a 12.4 position, across zero and the coordinate range.
TEST(Raster, FirstPixelIsTheCeiling) {
    for (int64_t p = -70; p <= 70; ++p) {
        EXPECT_EQ(console::gs::firstPixel(p), console::gs::ceilDiv(p, 16)) << p;
    }
    for (const int64_t p : {int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1, int64_t{INT32_MAX},
                            int64_t{0xFFFF}, int64_t{-0x8000}}) {
        EXPECT_EQ(console::gs::firstPixel(p), console::gs::ceilDiv(p, 16)) << p;
    }
}

TEST(Raster, TriangleCoverageFollowsTheTopLeftRule) {
    Gs gs;
    setupDraw(gs);
    // Legs on pixel centres: the top and left edges are drawn, the hypotenuse (right) is not.
    draw(gs, PS2_GS_PRIM_TRI,
         {{.x = 0, .y = 0, .rgba = 1}, {.x = 4, .y = 0, .rgba = 1}, {.x = 0, .y = 4, .rgba = 1}});
    // The same shape mirrored: the vertical leg is now a right edge and is left out.
    draw(gs, PS2_GS_PRIM_TRI,
         {{.x = 10, .y = 0, .rgba = 1}, {.x = 10, .y = 4, .rgba = 1}, {.x = 6, .y = 0, .rgba = 1}});
    // Sub-pixel corners: rows ceil(0.5) = 1 to 3; in row 1 the right edge sits exactly at
    // x = 13 = ceil(12.5), so that row is empty.
    draw(gs, PS2_GS_PRIM_TRI,
         {{.x = 12.5, .y = 0.5, .rgba = 1},
          {.x = 15.5, .y = 3.5, .rgba = 1},
          {.x = 12.5, .y = 3.5, .rgba = 1}});
    EXPECT_EQ(redMap(gs, 16, 5),
              "1111..1111......\n"
              "111....111......\n"
              "11......11...1..\n"
              "1........1...11.\n"
              "................\n");
}

TEST(Raster, FanSharesEdgesWithoutGapsOrDoubleHits) {
    Gs gs;
    setupDraw(gs);
    additive(gs);
    // A fan of 11 triangles around a centre on a pixel centre, with rim vertices on sub-pixel
    // positions: every inner edge is shared by two triangles.
    constexpr int kRim = 12;
    const double cx = 20, cy = 20;
    std::vector<Vtx> fan{{.x = cx, .y = cy, .rgba = 1}};
    std::vector<std::pair<double, double>> rim;
    for (int i = 0; i < kRim; ++i) {
        const double angle = 2 * std::numbers::pi * i / kRim;
        const double x = std::round((cx + 17 * std::cos(angle)) * 16) / 16;
        const double y = std::round((cy + 17 * std::sin(angle)) * 16) / 16;
        rim.emplace_back(x, y);
    }
    rim.push_back(rim.front());
    for (auto [x, y] : rim) {
        fan.push_back({.x = x, .y = y, .rgba = 1});
    }
    draw(gs, PS2_GS_PRIM_TRIFAN, fan);

    // A pixel centre strictly inside the rim polygon is hit once; strictly outside, never.
    auto side = [&](int i, double px, double py) {
        auto [ax, ay] = rim[i];
        auto [bx, by] = rim[i + 1];
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    auto mem = gs.memory();
    int inside = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t hits = mem[fb(x, y)] & 0xFF;
            ASSERT_LE(hits, 1u) << "pixel " << x << "," << y << " drawn twice";
            double minSide = 1e9, maxSide = -1e9;
            for (int i = 0; i < kRim; ++i) {
                minSide = std::min(minSide, side(i, x, y));
                maxSide = std::max(maxSide, side(i, x, y));
            }
            if (minSide > 0 || maxSide < 0) {
                EXPECT_EQ(hits, 1u) << "gap at " << x << "," << y;
                ++inside;
            } else if (minSide < 0 && maxSide > 0) {
                EXPECT_EQ(hits, 0u) << "outside pixel " << x << "," << y << " drawn";
            }
        }
    }
    EXPECT_GT(inside, 800);
}

TEST(Raster, StripOfQuadsTilesARectangleExactly) {
    Gs gs;
    setupDraw(gs);
    additive(gs);
    // A strip zigzagging along a slanted band: shared diagonal edges through many centres.
    std::vector<Vtx> strip;
    for (int i = 0; i <= 8; ++i) {
        strip.push_back({.x = 2.0 + 4 * i, .y = 2.0 + 0.5 * i, .rgba = 1});
        strip.push_back({.x = 2.0 + 4 * i + 0.25, .y = 12.0 + 0.5 * i, .rgba = 1});
    }
    draw(gs, PS2_GS_PRIM_TRISTRIP, strip);
    auto mem = gs.memory();
    int drawn = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t hits = mem[fb(x, y)] & 0xFF;
            ASSERT_LE(hits, 1u) << x << "," << y;
            drawn += static_cast<int>(hits);
        }
    }
    // The band is a parallelogram of 32 x 10 pixels (area 320) minus nothing lost in between.
    EXPECT_NEAR(drawn, 320, 12);
}

TEST(Raster, ZeroAreaTrianglesDrawNothing) {
    Gs gs;
    setupDraw(gs);
    draw(gs, PS2_GS_PRIM_TRI,
         {{.x = 1, .y = 1, .rgba = 1}, {.x = 5, .y = 5, .rgba = 1}, {.x = 9, .y = 9, .rgba = 1}});
    draw(gs, PS2_GS_PRIM_TRI,
         {{.x = 1, .y = 1, .rgba = 1}, {.x = 1, .y = 1, .rgba = 1}, {.x = 1, .y = 7, .rgba = 1}});
    EXPECT_EQ(redMap(gs, 12, 12).find('1'), std::string::npos);
}

// A triangle narrower than a pixel column draws in the column its edges straddle and nowhere
// else, also where the scissor's left side cuts it. Each is the triangle (left, 0), (right, 4),
// (left, 4): its right edge leans from x = left at the top to x = right at the bottom.
TEST(Raster, SliversDrawOnlyTheColumnsTheyStraddle) {
    struct Case {
        const char* name;
        double left, right;
        uint64_t scissorX0;
        const char* map;  // 6x5 window
    };
    const Case cases[] = {
        {"straddles column 3", 3, 3.5, 0, "......\n...1..\n...1..\n...1..\n......\n"},
        {"between two columns", 3.25, 3.75, 0, "......\n......\n......\n......\n......\n"},
        {"right end on a column", 2.5, 3, 0, "......\n......\n......\n......\n......\n"},
        {"left of the scissor", 3, 4, 4, "......\n......\n......\n......\n......\n"},
        {"into the scissor", 3, 4.5, 4, "......\n......\n......\n....1.\n......\n"},
    };
    for (const Case& c : cases) {
        Gs gs;
        setupDraw(gs);
        AdPacket().set(PS2_GS_SCISSOR_1, c.scissorX0 | 63 << 16 | uint64_t{63} << 48).send(gs);
        draw(gs, PS2_GS_PRIM_TRI,
             {{.x = c.left, .y = 0, .rgba = 1},
              {.x = c.right, .y = 4, .rgba = 1},
              {.x = c.left, .y = 4, .rgba = 1}});
        EXPECT_EQ(redMap(gs, 6, 5), c.map) << c.name;
    }
}

struct SpriteCase {
    const char* name;
    double x0, y0, x1, y1;
    const char* map;  // 6x4 window
};

class SpriteCoverage : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteCoverage, CoversCeilRanges) {
    const SpriteCase& c = GetParam();
    Gs gs;
    setupDraw(gs);
    draw(gs, PS2_GS_PRIM_SPRITE,
         {{.x = c.x0, .y = c.y0, .rgba = 1}, {.x = c.x1, .y = c.y1, .rgba = 1}});
    EXPECT_EQ(redMap(gs, 6, 4), c.map);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, SpriteCoverage,
    ::testing::Values(SpriteCase{"whole", 1, 1, 4, 3, "......\n.111..\n.111..\n......\n"},
                      SpriteCase{"reversed", 4, 3, 1, 1, "......\n.111..\n.111..\n......\n"},
                      SpriteCase{"subpixel", 0.5, 0.0, 3.9375, 2.0625,
                                 ".111..\n.111..\n.111..\n......\n"},
                      SpriteCase{"empty", 2.25, 1, 2.75, 3, "......\n......\n......\n......\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Raster, ScissorAndOffsetPlacePixels) {
    Gs gs;
    setupDraw(gs);
    // Window pixels 2..4 x 1..2 only; primitive coordinates shifted by an offset of (100, 50).
    AdPacket()
        .set(PS2_GS_SCISSOR_1, 2 | 4 << 16 | uint64_t{1} << 32 | uint64_t{2} << 48)
        .set(PS2_GS_XYOFFSET_1, 100 * 16 | uint64_t{50 * 16} << 32)
        .send(gs);
    draw(gs, PS2_GS_PRIM_SPRITE, {{.x = 100, .y = 50, .rgba = 1}, {.x = 110, .y = 60, .rgba = 1}});
    draw(gs, PS2_GS_PRIM_TRI,
         {{.x = 100, .y = 50, .rgba = 1},
          {.x = 140, .y = 50, .rgba = 1},
          {.x = 100, .y = 90, .rgba = 1}});
    EXPECT_EQ(redMap(gs, 6, 4), "......\n..111.\n..111.\n......\n");
}

}  // namespace
