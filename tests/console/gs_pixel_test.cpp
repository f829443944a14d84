// The per-pixel pipeline on one-pixel and tiny primitives whose every value is known: depth
// tests per buffer format, the alpha test with each fail mode, blending, colour clamp, FBA,
// FBMSK, 16-bit frames, texture functions, colour tables, bilinear and perspective sampling.
#include <gtest/gtest.h>

#include "gs_packet.h"

namespace {

using namespace gstest;

uint64_t test1(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t afail, uint32_t ztst,
               uint32_t zte = 1) {
    return ate | atst << 1 | aref << 4 | afail << 12 | zte << 16 | ztst << 17;
}

// A one-pixel sprite at (x, y).
void dot(Gs& gs, int x, int y, uint32_t rgba, uint32_t z = 0, uint64_t prim = PS2_GS_PRIM_SPRITE) {
    draw(gs, prim,
         {{.x = double(x), .y = double(y), .z = z, .rgba = rgba},
          {.x = x + 1.0, .y = y + 1.0, .z = z, .rgba = rgba}});
}

struct DepthCase {
    uint32_t zcode;  // 0 Z32, 1 Z24, 2 Z16
    uint32_t ztst;   // 0 never, 1 always, 2 >=, 3 >
    uint32_t stored;
    uint32_t incoming;
    bool drawn;
    uint32_t storedAfter;
};

class DepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthTest, PassesAndWritesByFormat) {
    const DepthCase c = GetParam();
    Gs gs;
    setupDraw(gs, PS2_GS_PSMCT32, c.zcode);
    AdPacket().set(PS2_GS_TEST_1, test1(0, 0, 0, 0, c.ztst)).send(gs);
    auto mem = gs.memory();
    // Pixel (1, 0): word 1 for 32/24-bit depth, the high half of word 0 for 16-bit.
    const std::size_t word = c.zcode == 2 ? zb(0, 0) : zb(1, 0);
    const int shift = c.zcode == 2 ? 16 : 0;
    const uint32_t keep = c.zcode == 1 ? 0xAB000000u : (c.zcode == 2 ? 0x0000CDCDu : 0u);
    mem[word] = keep | c.stored << shift;
    dot(gs, 1, 0, 0x80000011u, c.incoming);
    EXPECT_EQ(mem[fb(1, 0)] == 0x80000011u, c.drawn);
    EXPECT_EQ(mem[word], keep | c.storedAfter << shift);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DepthTest,
    ::testing::Values(
        // Z24: never / always / >= / >, below, equal and above the stored depth.
        DepthCase{1, 0, 1000, 5000, false, 1000}, DepthCase{1, 1, 1000, 5, true, 5},
        DepthCase{1, 2, 1000, 999, false, 1000}, DepthCase{1, 2, 1000, 1000, true, 1000},
        DepthCase{1, 3, 1000, 1000, false, 1000}, DepthCase{1, 3, 1000, 1001, true, 1001},
        // Depth beyond the format is clamped to its maximum before the test.
        DepthCase{1, 2, 0xFFFFFF, 0x12345678, true, 0xFFFFFF},
        DepthCase{2, 3, 0xFFFF, 0x10000, false, 0xFFFF}, DepthCase{2, 2, 100, 200, true, 200},
        DepthCase{2, 2, 300, 200, false, 300},
        DepthCase{0, 3, 0xFFFFFFF0u, 0xFFFFFFF1u, true, 0xFFFFFFF1u},
        DepthCase{0, 2, 0xFFFFFFF0u, 0x7FFFFFFFu, false, 0xFFFFFFF0u}));

TEST(DepthTest, ZmskTestsWithoutWritingAndZteOffDoesNeither) {
    Gs gs;
    setupDraw(gs);
    auto mem = gs.memory();
    mem[zb(0, 0)] = 500;
    AdPacket()
        .set(PS2_GS_TEST_1, test1(0, 0, 0, 0, 2))
        .set(PS2_GS_ZBUF_1, 16 | 1 << 24 | uint64_t{1} << 32)
        .send(gs);
    dot(gs, 0, 0, 0x1, 400);  // fails
    dot(gs, 0, 0, 0x2, 600);  // passes, depth kept
    EXPECT_EQ(mem[fb(0, 0)], 0x2u);
    EXPECT_EQ(mem[zb(0, 0)], 500u);
    AdPacket()
        .set(PS2_GS_TEST_1, test1(0, 0, 0, 0, 0, 0))
        .set(PS2_GS_ZBUF_1, 16 | 1 << 24)
        .send(gs);
    dot(gs, 0, 0, 0x3, 1);  // ZTE off: no test even with ZTST "never", no depth write
    EXPECT_EQ(mem[fb(0, 0)], 0x3u);
    EXPECT_EQ(mem[zb(0, 0)], 500u);
}

struct AlphaCase {
    uint32_t atst;
    uint32_t alpha;  // AREF is 0x40
    bool passes;
};

class AlphaTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaTest, ComparesWithAref) {
    const AlphaCase c = GetParam();
    Gs gs;
    setupDraw(gs);
    AdPacket().set(PS2_GS_TEST_1, test1(1, c.atst, 0x40, 0, 1)).send(gs);
    dot(gs, 0, 0, c.alpha << 24 | 0x33, 7);
    EXPECT_EQ(gs.memory()[fb(0, 0)] != 0, c.passes);
    EXPECT_EQ(gs.memory()[zb(0, 0)] != 0, c.passes);
}

INSTANTIATE_TEST_SUITE_P(Atst, AlphaTest,
                         ::testing::Values(AlphaCase{0, 0x40, false}, AlphaCase{1, 0x00, true},
                                           AlphaCase{2, 0x3F, true}, AlphaCase{2, 0x40, false},
                                           AlphaCase{3, 0x40, true}, AlphaCase{3, 0x41, false},
                                           AlphaCase{4, 0x40, true}, AlphaCase{4, 0x41, false},
                                           AlphaCase{5, 0x40, true}, AlphaCase{5, 0x3F, false},
                                           AlphaCase{6, 0x41, true}, AlphaCase{6, 0x40, false},
                                           AlphaCase{7, 0x00, true}, AlphaCase{7, 0x40, false}));

TEST(AlphaTest, FailModesChooseWhatIsWritten) {
    struct Row {
        uint32_t afail;
        uint32_t frame;  // old frame 0xFF000000, source 0x10223344
        uint32_t depth;  // old depth 1, source 9
    } rows[] = {{0, 0xFF000000u, 1}, {1, 0x10223344u, 1}, {2, 0xFF000000u, 9}, {3, 0xFF223344u, 1}};
    for (const Row& row : rows) {
        Gs gs;
        setupDraw(gs);
        auto mem = gs.memory();
        mem[fb(0, 0)] = 0xFF000000u;
        mem[zb(0, 0)] = 1;
        AdPacket().set(PS2_GS_TEST_1, test1(1, 0, 0, row.afail, 1)).send(gs);
        dot(gs, 0, 0, 0x10223344u, 9);
        EXPECT_EQ(mem[fb(0, 0)], row.frame) << "AFAIL " << row.afail;
        EXPECT_EQ(mem[zb(0, 0)], row.depth) << "AFAIL " << row.afail;
    }
}

struct BlendCase {
    const char* name;
    uint64_t alpha;  // ALPHA_1
    bool pabe, colclamp, fba;
    uint32_t dst, src;  // 0xAABBGGRR
    uint32_t out;
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blend, MixesSourceAndDestination) {
    const BlendCase& c = GetParam();
    Gs gs;
    setupDraw(gs);
    AdPacket()
        .set(PS2_GS_ALPHA_1, c.alpha)
        .set(PS2_GS_PABE, c.pabe)
        .set(PS2_GS_COLCLAMP, c.colclamp)
        .set(PS2_GS_FBA_1, c.fba)
        .send(gs);
    gs.memory()[fb(0, 0)] = c.dst;
    dot(gs, 0, 0, c.src, 0, kSprite | kABE);
    EXPECT_EQ(gs.memory()[fb(0, 0)], c.out);
}

// ALPHA 0x44: (Cs - Cd) * As >> 7 + Cd. Additive: (Cs - 0) * FIX >> 7 + Cd with FIX 0x80.
constexpr uint64_t kMix = 0x44;
constexpr uint64_t kAdd = 0x2 << 2 | 0x2 << 4 | 0x1 << 6 | uint64_t{0x80} << 32;
INSTANTIATE_TEST_SUITE_P(
    Modes, Blend,
    ::testing::Values(
        // 100 over 200 at a quarter: (100 - 200) * 0x20 >> 7 + 200 = 175; alpha is the source's.
        BlendCase{"quarter", kMix, false, true, false, 0x7F0000C8u, 0x20000064u, 0x200000AFu},
        // Negative differences round down: (0 - 1) * 0x40 >> 7 = -1.
        BlendCase{"floor", kMix, false, true, false, 0x00000001u, 0x40000000u, 0x40000000u},
        BlendCase{"pabeSkips", kMix, true, true, false, 0x000000C8u, 0x7F000064u, 0x7F000064u},
        BlendCase{"pabeBlends", kMix, true, true, false, 0x000000C8u, 0x80000064u, 0x80000064u},
        BlendCase{"clamp", kAdd, false, true, false, 0x000000C8u, 0x80000064u, 0x800000FFu},
        BlendCase{"wrap", kAdd, false, false, false, 0x000000C8u, 0x80000064u, 0x8000002Cu},
        BlendCase{"fba", kMix, false, true, true, 0x000000C8u, 0x10000064u, 0x900000BBu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameFormats, MasksAnd16BitPixels) {
    Gs gs;
    setupDraw(gs);
    auto mem = gs.memory();
    // FBMSK keeps the masked bits of the old pixel.
    mem[fb(0, 0)] = 0xAABBCCDDu;
    AdPacket().set(PS2_GS_FRAME_1, uint64_t{1} << 16 | uint64_t{0xFF00FF00u} << 32).send(gs);
    dot(gs, 0, 0, 0x11223344u);
    EXPECT_EQ(mem[fb(0, 0)], 0xAA22CC44u);
    // 24-bit frames keep the top byte.
    AdPacket().set(PS2_GS_FRAME_1, uint64_t{1} << 16 | uint64_t{PS2_GS_PSMCT24} << 24).send(gs);
    dot(gs, 0, 0, 0x55667788u);
    EXPECT_EQ(mem[fb(0, 0)], 0xAA667788u);
    // 16-bit: pixel (1, 0) is the high half of word 0; R 0xF8 -> 0x1F, G 0x08 -> 1,
    // B 0x80 -> 0x10, A 0x80 -> 1.
    AdPacket().set(PS2_GS_FRAME_1, uint64_t{1} << 16 | uint64_t{PS2_GS_PSMCT16} << 24).send(gs);
    mem[0] = 0x0000BEEFu;
    dot(gs, 1, 0, 0x808008F8u);
    EXPECT_EQ(mem[0], 0xC03FBEEFu);
}

// Textures: a 4x4 CT32 texture at block 256 and helpers to select it.
constexpr uint32_t kTexBlock = 256;

uint64_t tex0(uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc, uint32_t tfx, uint32_t cbp = 0,
              uint32_t cpsm = 0, uint32_t csa = 0, uint32_t cld = 0, uint32_t tbw = 1) {
    return uint64_t{kTexBlock} | uint64_t{tbw} << 14 | uint64_t{psm} << 20 | uint64_t{tw} << 26 |
           uint64_t{th} << 30 | uint64_t{tcc} << 34 | uint64_t{tfx} << 35 | uint64_t{cbp} << 37 |
           uint64_t{cpsm} << 51 | uint64_t{csa} << 56 | uint64_t{cld} << 61;
}

std::vector<uint8_t> wordsToBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

struct TfxCase {
    uint32_t tfx, tcc;
    uint32_t out;  // texel 0x80FF4020 under vertex colour 0x40808040
};

class TextureFunction : public ::testing::TestWithParam<TfxCase> {};

TEST_P(TextureFunction, CombinesTexelAndVertexColour) {
    const TfxCase c = GetParam();
    Gs gs;
    setupDraw(gs);
    upload(gs, kTexBlock, 1, PS2_GS_PSMCT32, 0, 0, 1, 1, wordsToBytes({0x80FF4020u}));
    AdPacket().set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMCT32, 0, 0, c.tcc, c.tfx)).send(gs);
    draw(gs, kSprite | kTME | kFST,
         {{.x = 0, .y = 0, .rgba = 0x40808040u, .u = 0, .v = 0},
          {.x = 1, .y = 1, .rgba = 0x40808040u, .u = 1, .v = 1}});
    EXPECT_EQ(gs.memory()[fb(0, 0)], c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Tfx, TextureFunction,
    ::testing::Values(
        // Modulate: T * C >> 7 per channel, clamped: 0x20*0x40>>7 = 0x10, 0x40*0x80>>7 = 0x40,
        // 0xFF*0x80>>7 = 0xFF, alpha 0x80*0x40>>7 = 0x40 (TCC) or the vertex's 0x40.
        TfxCase{0, 1, 0x40FF4010u}, TfxCase{0, 0, 0x40FF4010u},
        // Decal: the texel; alpha from the texel only with TCC.
        TfxCase{1, 1, 0x80FF4020u}, TfxCase{1, 0, 0x40FF4020u},
        // Highlight: modulate + vertex alpha (0x40), alpha Ta + Ca; highlight2 alpha Ta.
        TfxCase{2, 1, 0xC0FF8050u}, TfxCase{3, 1, 0x80FF8050u}, TfxCase{3, 0, 0x40FF8050u}));

TEST(Texture, FourBitColourTableLookup) {
    Gs gs;
    setupDraw(gs);
    // 4x2 indices, the first two rows of a T4 texture 128 pixels wide (TBW 2).
    upload(gs, kTexBlock, 2, PS2_GS_PSMT4, 0, 0, 4, 2, {0x10, 0x32, 0x54, 0xF6});
    std::vector<uint32_t> table(16);
    for (uint32_t i = 0; i < 16; ++i) {
        table[i] = 0x80000000u | i * 0x010101u;
    }
    table[15] = 0;  // transparent, like a font's background
    upload(gs, 300, 1, PS2_GS_PSMCT32, 0, 0, 16, 1, wordsToBytes(table));
    AdPacket()
        .set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMT4, 2, 1, 1, 1, 300, 0, 0, 1, 2))
        // Font-style alpha test: alpha not equal to 0 passes.
        .set(PS2_GS_TEST_1, test1(1, 7, 0, 0, 1))
        .send(gs);
    auto mem = gs.memory();
    mem[fb(3, 1)] = 0xDEADBEEFu;
    draw(gs, kSprite | kTME | kFST,
         {{.x = 0, .y = 0, .rgba = 0x80808080u},
          {.x = 4, .y = 2, .rgba = 0x80808080u, .u = 4, .v = 2}});
    const uint32_t expected[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 15}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3 + (1 - y); ++x) {
            EXPECT_EQ(mem[fb(x, y)], 0x80000000u | expected[y][x] * 0x010101u) << x << "," << y;
        }
    }
    EXPECT_EQ(mem[fb(3, 1)], 0xDEADBEEFu);  // index 15 has alpha 0: not drawn

    // The table is only reloaded as CLD says: with CLD 0 new memory contents are not seen; a
    // load into slot CSA 1 leaves slot 0 as it was.
    table[1] = 0x80ABCDEFu;
    upload(gs, 300, 1, PS2_GS_PSMCT32, 0, 0, 16, 1, wordsToBytes(table));
    AdPacket().set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMT4, 2, 1, 1, 1, 300, 0, 0, 0, 2)).send(gs);
    dot(gs, 1, 0, 0x80808080u, 0, PS2_GS_PRIM_SPRITE);
    draw(gs, kSprite | kTME | kFST, {{.x = 1, .y = 0, .u = 1}, {.x = 2, .y = 1, .u = 2, .v = 1}});
    EXPECT_EQ(mem[fb(1, 0)], 0x80010101u);
    AdPacket().set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMT4, 2, 1, 1, 1, 300, 0, 1, 1, 2)).send(gs);
    draw(gs, kSprite | kTME | kFST, {{.x = 1, .y = 0, .u = 1}, {.x = 2, .y = 1, .u = 2, .v = 1}});
    EXPECT_EQ(mem[fb(1, 0)], 0x80ABCDEFu);
    AdPacket().set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMT4, 2, 1, 1, 1, 300, 0, 0, 0, 2)).send(gs);
    draw(gs, kSprite | kTME | kFST, {{.x = 1, .y = 0, .u = 1}, {.x = 2, .y = 1, .u = 2, .v = 1}});
    EXPECT_EQ(mem[fb(1, 0)], 0x80010101u);
}

TEST(Texture, SixteenBitTexelsTakeAlphaFromTexa) {
    Gs gs;
    setupDraw(gs);
    // Texels: red with A bit set, black with A clear, green with A clear.
    upload(gs, kTexBlock, 1, PS2_GS_PSMCT16, 0, 0, 3, 1, {0x1F, 0x80, 0x00, 0x00, 0xE0, 0x03});
    AdPacket()
        .set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMCT16, 2, 0, 1, 1))
        .set(PS2_GS_TEXA, 0x7F | 1 << 15 | uint64_t{0x81} << 32)
        .send(gs);
    draw(gs, kSprite | kTME | kFST, {{.x = 0, .y = 0}, {.x = 3, .y = 1, .u = 3, .v = 1}});
    auto mem = gs.memory();
    EXPECT_EQ(mem[fb(0, 0)], 0x810000F8u);
    EXPECT_EQ(mem[fb(1, 0)], 0x00000000u);  // AEM: black without the A bit is transparent
    EXPECT_EQ(mem[fb(2, 0)], 0x7F00F800u);
}

TEST(Texture, BilinearIsExactAtTexelCentresAndMixesBetween) {
    Gs gs;
    setupDraw(gs);
    upload(gs, kTexBlock, 1, PS2_GS_PSMCT32, 0, 0, 4, 1,
           wordsToBytes({0x80000000u, 0x80000040u, 0x80000080u, 0x800000C0u}));
    AdPacket()
        .set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMCT32, 2, 0, 1, 1))
        .set(PS2_GS_TEX1_1, 1 << 5 | 1 << 6)  // bilinear both ways
        .set(PS2_GS_CLAMP_1, 5)               // clamp both ways
        .send(gs);
    auto mem = gs.memory();
    // Row 0: pixel x samples u = x + 0.5, the centre of texel x.
    draw(gs, kSprite | kTME | kFST,
         {{.x = 0, .y = 0, .u = 0.5, .v = 0.5}, {.x = 4, .y = 1, .u = 4.5, .v = 0.5}});
    // Row 1: u = x + 1, halfway between texels x and x + 1 (the last one clamps).
    draw(gs, kSprite | kTME | kFST,
         {{.x = 0, .y = 1, .u = 1, .v = 0.5}, {.x = 4, .y = 2, .u = 5, .v = 0.5}});
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(mem[fb(static_cast<int>(x), 0)] & 0xFF, x * 0x40) << x;
        EXPECT_EQ(mem[fb(static_cast<int>(x), 1)] & 0xFF, std::min(x * 0x40 + 0x20, 0xC0u)) << x;
    }
}

TEST(Texture, StqCoordinatesArePerspectiveCorrect) {
    Gs gs;
    setupDraw(gs);
    std::vector<uint32_t> ramp(16);
    for (uint32_t i = 0; i < 16; ++i) {
        ramp[i] = 0x80000000u | i * 0x10u;
    }
    upload(gs, kTexBlock, 1, PS2_GS_PSMCT32, 0, 0, 16, 1, wordsToBytes(ramp));
    AdPacket().set(PS2_GS_TEX0_1, tex0(PS2_GS_PSMCT32, 4, 0, 1, 1)).send(gs);
    // S/Q is 0.6 at every vertex (texel 9.6) while Q varies a lot: an affine interpolation of S
    // would sweep the ramp, the perspective-correct one hits texel 9 everywhere.
    std::vector<Vtx> tri;
    const float q[3] = {1.0f, 4.0f, 0.25f};
    const double pos[3][2] = {{0, 0}, {30, 2}, {4, 30}};
    for (int i = 0; i < 3; ++i) {
        tri.push_back(
            {.x = pos[i][0], .y = pos[i][1], .s = 0.6f * q[i], .t = 0.1f * q[i], .q = q[i]});
    }
    draw(gs, kTri | kTME, tri);
    auto mem = gs.memory();
    int drawn = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (mem[fb(x, y)] != 0) {
                ++drawn;
                ASSERT_EQ(mem[fb(x, y)], 0x80000090u) << x << "," << y;
            }
        }
    }
    EXPECT_GT(drawn, 300);
}

TEST(Shading, GouraudInterpolatesAndFlatTakesTheLastVertex) {
    Gs gs;
    setupDraw(gs);
    // Red runs 0 -> 160 across 16 pixels: 10 per pixel at pixel centres.
    const std::vector<Vtx> tri = {{.x = 0, .y = 0, .rgba = 0x80000000u},
                                  {.x = 16, .y = 0, .rgba = 0x800000A0u},
                                  {.x = 0, .y = 16, .rgba = 0x80000000u}};
    draw(gs, kTri | kIIP, tri);
    auto mem = gs.memory();
    for (int x = 0; x < 15; ++x) {
        EXPECT_NEAR(static_cast<int>(mem[fb(x, 0)] & 0xFF), 10 * x, 1) << x;
    }
    draw(gs, PS2_GS_PRIM_TRI, tri);
    EXPECT_EQ(mem[fb(5, 0)], 0x80000000u);  // colour of the third vertex
}

}  // namespace
