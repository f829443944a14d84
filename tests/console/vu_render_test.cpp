// flower.elf through VU1 and the GS: the models' screen coverage, the triangles and lighting
// the microprogram emits, clipping at the near plane and the guard band, and the font upload.
#include <gtest/gtest.h>

#include <cmath>

#include "core/console.h"
#include "font8x16.h"
#include "gs/gs.h"
#include "gs_packet.h"
#include "vu_fixture.h"

namespace {

using namespace vutest;
using console::gs::theGs;

constexpr float kCentre = 2048;  // GS primitive coordinates of the screen centre
constexpr float kZmax = 16777215;
constexpr int kWidth = 640, kHeight = 480;

// Light responses all 1 through the ambient column: every vertex gets its base colour.
Mat flatLightColour() {
    Mat m{};
    for (int i = 0; i < 3; ++i)
        m[i][3] = 1;
    return m;
}

Mat screenMatrix() {
    return multiply(projection(kCentre, kCentre, kZmax), camera(100));
}

class VuRender : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(flower.vfd, nullptr); }
    OpenVu1 vu;
    Flower flower;
};

// A 640x480 32-bit frame at page 0, 24-bit depth at page 150 with the game's "greater" test,
// the body texture at page 300 (nearest sampling, modulate).
void setUpFrame(const Flower& flower) {
    console::gs::Gs& gs = theGs();
    gs.reset();
    constexpr uint32_t kTexBlock = 300 * 32;
    gstest::AdPacket()
        .set(PS2_GS_FRAME_1, uint64_t{10} << 16)
        .set(PS2_GS_ZBUF_1, 150 | uint64_t{1} << 24)
        .set(PS2_GS_XYOFFSET_1,
             uint64_t((kCentre - kWidth / 2) * 16) | uint64_t((kCentre - kHeight / 2) * 16) << 32)
        .set(PS2_GS_SCISSOR_1, uint64_t(kWidth - 1) << 16 | uint64_t(kHeight - 1) << 48)
        .set(PS2_GS_TEST_1, 0x70000)
        .set(PS2_GS_PRMODECONT, 1)
        .set(PS2_GS_TEX0_1, kTexBlock | uint64_t{2} << 14 | uint64_t{7} << 26 | uint64_t{7} << 30 |
                                uint64_t{1} << 34)
        .set(PS2_GS_TEX1_1, 0)
        .set(PS2_GS_CLAMP_1, 0)
        .send(gs);
    const auto* tex = flower.symbol<uint8_t>("My_texture1");
    gstest::upload(gs, kTexBlock, 2, PS2_GS_PSMCT32, 0, 0, 128, 128,
                   std::vector<uint8_t>(tex, tex + 128 * 128 * 4));
}

bool drawn(int x, int y) {
    return theGs().memory()[y * kWidth + x] != 0;
}

struct Box {
    float x0, y0, x1, y1;
};

// Screen rectangle of the camera-facing cross-section of a body at (px, py) with
// half-extents (hx, hy) at depth pz, camera at z = -100.
Box project(float px, float py, float pz, float hx, float hy) {
    const float d = 100 + pz;
    return {kWidth / 2 + 512 * (px - hx) / d, kHeight / 2 + 512 * (py - hy) / d,
            kWidth / 2 + 512 * (px + hx) / d, kHeight / 2 + 512 * (py + hy) / d};
}

struct CoverageCase {
    const char* model;
    float px, py;      // position in the field
    float hx, hy, hz;  // half-extents of the model
    float inner;       // part of the cross-section surely covered
};

TEST_F(VuRender, EachModelCoversItsOwnScreenAreaAndNothingElse) {
    const CoverageCase cases[] = {
        {"My_cube_start", 0, 0, 7, 5, 3, 0.95f},     {"My_cube_start", -42, -32, 7, 5, 3, 0.95f},
        {"My_ball_start", 0, 0, 1, 1, 1, 0.6f},      {"My_ball_start", 30, 20, 1, 1, 1, 0.6f},
        {"My_torus_start", 0, 33.5f, 6, 2, 6, 0.6f}, {"My_wall_start", 0, 0, 50, 40, 10, 0.95f},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.px) + ", " +
                     std::to_string(c.py));
        setUpFrame(flower);
        ASSERT_EQ(flower.draw(vu.fd(), c.model, translation(c.px, c.py, 0), screenMatrix(),
                              identity(), flatLightColour()),
                  0);
        // Nothing outside the projection of the bounds (plus a pixel): the union of their
        // nearest and farthest faces.
        const Box nearFace = project(c.px, c.py, -c.hz, c.hx, c.hy);
        const Box farFace = project(c.px, c.py, c.hz, c.hx, c.hy);
        const Box outer = {std::min(nearFace.x0, farFace.x0), std::min(nearFace.y0, farFace.y0),
                           std::max(nearFace.x1, farFace.x1), std::max(nearFace.y1, farFace.y1)};
        const Box inner = project(c.px, c.py, 0, c.hx * c.inner, c.hy * c.inner);
        int outside = 0, holes = 0, count = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool in = drawn(x, y);
                count += in;
                if (in &&
                    (x < outer.x0 - 1 || x > outer.x1 + 1 || y < outer.y0 - 1 || y > outer.y1 + 1))
                    ++outside;
                if (!in && x >= inner.x0 + 1 && x <= inner.x1 - 1 && y >= inner.y0 + 1 &&
                    y <= inner.y1 - 1)
                    ++holes;
            }
        }
        EXPECT_GT(count, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(holes, 0);
    }
}

TEST_F(VuRender, TrianglesGoOutWithPerspectiveTextureCoordinatesAndDepthInRange) {
    GifCapture cap;
    ASSERT_EQ(flower.draw(vu.fd(), "My_cube_start", identity(), screenMatrix(), identity(),
                          flatLightColour()),
              0);
    ASSERT_FALSE(cap.packets.empty());
    const Quadword tag = cap.packets[0][0];
    EXPECT_EQ((tag.lo >> 46) & 1, 1u) << "PRIM is set by the tag";
    // Triangles, Gouraud, textured, STQ coordinates, context 1, no blending or fog.
    EXPECT_EQ((tag.lo >> 47) & 0x7ff, 0x1bu);
    const auto v = decodeTriangles(cap);
    // Seen straight on, only the front face of the block is drawn: two triangles.
    ASSERT_EQ(v.size(), 6u);
    for (const DrawnVertex& d : v) {
        EXPECT_NEAR(std::fabs(d.x - kCentre), 7 * 512 / 97.0f, 0.1f);
        EXPECT_NEAR(std::fabs(d.y - kCentre), 5 * 512 / 97.0f, 0.1f);
        EXPECT_FLOAT_EQ(d.q, 1 / 97.0f);
        // s and t reach the GS divided by w, so that S/Q is the texture coordinate again.
        EXPECT_NEAR(d.s / d.q, d.x > kCentre ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(d.t / d.q, d.y > kCentre ? 1.0f : 0.0f, 1e-5f);
        // Depth falls as 1/z from zmax at z = 1: the front face is 97 away.
        EXPECT_NEAR(d.z, kZmax / 97.0 - 255, 64);
        EXPECT_EQ(d.a, 0x80u);
    }
}

TEST_F(VuRender, AFaceTurnedToTheLightIsLitAndOneTurnedAwayGetsTheAmbientOnly) {
    // Light 0 shines along +z onto the block's front face (normal -z); ambient 0.25.
    Mat colours{};
    colours[0][0] = colours[1][0] = colours[2][0] = 1;
    colours[0][3] = colours[1][3] = colours[2][3] = 0.25f;
    Mat towards{};
    towards[0] = {0, 0, -1, 0};  // rows: unit vectors against the light directions
    towards[3] = {0, 0, 0, 1};
    Mat away = towards;
    away[0] = {0, 0, 1, 0};
    struct {
        const Mat& light;
        float response;
    } const cases[] = {{towards, 1.25f}, {away, 0.25f}};
    const float base[3] = {230, 150, 90};  // the block's base colour
    for (const auto& c : cases) {
        GifCapture cap;
        ASSERT_EQ(
            flower.draw(vu.fd(), "My_cube_start", identity(), screenMatrix(), c.light, colours), 0);
        const auto v = decodeTriangles(cap);
        ASSERT_FALSE(v.empty());
        for (const DrawnVertex& d : v) {
            // Clamped to 255, then truncated, as the game's colour function does.
            EXPECT_EQ(d.r, static_cast<uint32_t>(std::min(255.0f, base[0] * c.response)));
            EXPECT_EQ(d.g, static_cast<uint32_t>(std::min(255.0f, base[1] * c.response)));
            EXPECT_EQ(d.b, static_cast<uint32_t>(std::min(255.0f, base[2] * c.response)));
        }
    }
}

TEST_F(VuRender, BodiesThroughTheNearPlaneOrPastTheGuardBandAreCutNotWrapped) {
    // The wall with the camera inside it, near its back, and bodies far off to the side.
    struct {
        Mat world;
        float cameraDistance;
        const char* model;
    } const cases[] = {
        {identity(), -5, "My_wall_start"},
        {identity(), 0.5f, "My_cube_start"},
        {translation(20000, 0, 0), 100, "My_cube_start"},
        {translation(0, -9000, 0), 100, "My_torus_start"},
    };
    for (const auto& c : cases) {
        GifCapture cap;
        const Mat screen = multiply(projection(kCentre, kCentre, kZmax), camera(c.cameraDistance));
        ASSERT_EQ(flower.draw(vu.fd(), c.model, c.world, screen, identity(), flatLightColour()), 0);
        for (const DrawnVertex& d : decodeTriangles(cap)) {
            EXPECT_LE(d.x, 4096.0f);
            EXPECT_LE(d.y, 4096.0f);
            EXPECT_LE(d.z, static_cast<uint32_t>(kZmax) + 1);
            EXPECT_GT(d.q, 0.0f);
            EXPECT_LE(d.q, 1.0f + 1e-6f);  // w >= 1
        }
    }
    // Inside the wall the camera still sees its back: the cut keeps what is in front.
    GifCapture cap;
    ASSERT_EQ(flower.draw(vu.fd(), "My_wall_start", identity(),
                          multiply(projection(kCentre, kCentre, kZmax), camera(-5)), identity(),
                          flatLightColour()),
              0);
    EXPECT_FALSE(decodeTriangles(cap).empty());
}

TEST_F(VuRender, FontChainLeavesTheGlyphsAndTheirColourTableInGsMemory) {
    theGs().reset();
    ASSERT_EQ(ps2_dma_send(vu.fd(), flower.vfd, flower.symbol<ps2_dmatag>("ascii16_texture")), 0);
    const auto mem = theGs().memory();
    const auto texel = [&](int x, int y) {
        const uint64_t nibble = uint64_t{0x3e00} * 64 * 8 + uint64_t(y) * 128 + x;
        return (mem[nibble / 8] >> ((nibble % 8) * 4)) & 15;
    };
    int mismatches = 0;
    for (int code = 32; code <= 127; ++code) {
        const int u = (code - 32) % 16 * 8, v = (code - 32) / 16 * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t t = texel(u + x, v + y);
                mismatches += font8x16::pixel(code, x, y) ? t != 1 : (t != 0 && t != 2);
            }
    }
    EXPECT_EQ(mismatches, 0);
    // Every printable glyph has ink; the space has none.
    int blank = 0;
    for (int code = 33; code <= 126; ++code) {
        bool ink = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                ink = ink || font8x16::pixel(code, x, y);
        blank += !ink;
    }
    EXPECT_EQ(blank, 0);
    EXPECT_FALSE(font8x16::pixel(' ', 3, 8));
    // Rows 96..255 below the last row of cells stay clear.
    EXPECT_EQ(texel(5, 100), 0u);
    const uint32_t* clut = &mem[0x3f00 * 64];
    EXPECT_EQ(clut[0] >> 24, 0u) << "index 0 is transparent";
    EXPECT_EQ(clut[1] >> 24, 0x80u) << "the glyph colour is opaque";
    EXPECT_EQ(clut[2] >> 24, 0x80u) << "so is its shadow";
}

}  // namespace
