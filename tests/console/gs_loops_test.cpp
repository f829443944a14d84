// Every entry of the table of pixel loops against the general loop, each chosen explicitly:
// random drawing states that the entry claims (storage modes, texture modes, tests, blends),
// in buffer layouts where frame, depth and texture lie apart or meet, and random triangles and
// sprites drawn over noisy local memory through both must leave every word the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "gs/loops.h"
#include "gs/raster.h"
#include "gs/span.h"
#include "gs_noise.h"
#include "shading_targets.h"

namespace {

using namespace console::gs;

// A colour table's entries (CT32 words or CT16 halves), a quarter of them transparent.
// Room for a T8 texture's 256 entries from any of the first 16 slots of 16.
const std::array<uint32_t, 512>& randomClut() {
    static const std::array<uint32_t, 512> table = [] {
        std::array<uint32_t, 512> t{};
        std::mt19937 rng(5);
        for (auto& e : t) {
            e = static_cast<uint32_t>(rng());
            e = rng() % 4 == 0 ? e & 0x00FFFFFFu : e;
        }
        return t;
    }();
    return table;
}

struct Layout {
    const char* name;
    uint32_t frameWord, depthWord, texWord;
    uint32_t width64;  // frame and depth buffer width in units of 64 pixels
};

// Buffers apart, and buffers that meet in the ways the fast loops must keep the one-pixel order
// through: the loops see these words in another order than the general loop does.
constexpr Layout kLayouts[] = {
    {"apart", 0, 0x20000, 0x40000, 1},
    {"depth in the frame's words", 0x8000, 0x8000, 0x30000, 1},
    {"texture inside the frame", 0, 0x20000, 0x0400, 1},
    {"texture inside the depth buffer", 0x10000, 0x0800, 0x0A00, 1},
    {"depth two pixels after the frame", 0x4000, 0x4002, 0x40000, 1},
    // Apart within a group of four pixels, not within one of eight.
    {"depth five pixels after the frame", 0x4000, 0x4005, 0x40000, 1},
    {"rows narrower than the scissor", 0, 0x30000, 0x50000, 0},
    {"wrapping at the end of memory", 0xFF800, 0x7000, 0x20000, 1},
    {"a frame row crossing the end of memory", 0xFF80C, 0x7000, 0x20000, 1},
    {"depth wrapping at the end of memory", 0x7000, 0xFF810, 0x20000, 1},
    {"texture wrapping at the end of memory", 0x10000, 0x20000, 0xFFFC0, 1},
    // Row 30 reaches stamp slot 4095 at column 30 (the slots are word numbers modulo 4096).
    {"stamp slots wrapping in a row", 0x10000 + 2146 + 9, 0x20000 + 2146, 0x40000, 1},
    // The depth buffer begins twenty rows into the frame: a later primitive reads as depth
    // what an earlier one wrote as colour.
    {"depth twenty rows into the frame", 0x8000, 0x8000 + 20 * 64, 0x30000, 1},
};

template <class T, std::size_t N>
T pick(std::mt19937& rng, const T (&choices)[N]) {
    return choices[rng() % N];
}

AxisWrap randomWrap(std::mt19937& rng, int size) {
    AxisWrap w;
    switch (rng() % 6) {
        case 0:  // clamp
            w.lo = 0;
            w.hi = size - 1;
            break;
        case 1:  // region clamp
            w.lo = static_cast<int32_t>(rng() % 8);
            w.hi = w.lo + static_cast<int32_t>(rng() % 40);
            break;
        case 2:  // region repeat
            w.andMask = static_cast<uint32_t>(size / 2 - 1);
            w.orMask = static_cast<uint32_t>(rng() % 4) * 2;
            break;
        default:  // repeat
            w.andMask = static_cast<uint32_t>(size - 1);
            break;
    }
    return w;
}

// A random state, tilted towards the common values that the fast loops claim.
DrawState randomState(std::mt19937& rng, const Layout& layout) {
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    DrawState st;
    st.gouraud = chance(50);
    st.textured = chance(80);
    st.fst = chance(50);
    st.frame = {layout.frameWord, layout.width64 * 64};
    st.framePsm =
        chance(70) ? PS2_GS_PSMCT32 : pick(rng, {PS2_GS_PSMCT24, PS2_GS_PSMCT16, PS2_GS_PSMCT16S});
    st.fbmsk = chance(80) ? 0 : static_cast<uint32_t>(rng()) & 0xFF00F0F0u;
    st.fba = chance(30);
    st.zte = chance(80);
    st.ztst = pick(rng, {0, 1, 2, 3, 3, 3});
    st.zbuf = {layout.depthWord, layout.width64 * 64};
    st.zpsm =
        chance(70) ? PS2_GS_PSMZ24 : pick(rng, {PS2_GS_PSMZ32, PS2_GS_PSMZ16, PS2_GS_PSMZ16S});
    st.zmsk = chance(20);
    st.scissorX0 = static_cast<int>(rng() % 6);
    st.scissorX1 = 58 + static_cast<int>(rng() % 6);
    st.scissorY0 = static_cast<int>(rng() % 6);
    st.scissorY1 = 58 + static_cast<int>(rng() % 6);
    st.ate = chance(25);
    st.atst = static_cast<int>(rng() % 8);
    st.aref = static_cast<uint8_t>(rng());
    st.afail = static_cast<int>(rng() % 4);
    st.date = chance(10);
    st.datm = chance(50);
    st.blending = chance(15);
    st.blendA = static_cast<int>(rng() % 3);
    st.blendB = static_cast<int>(rng() % 3);
    st.blendC = static_cast<int>(rng() % 3);
    st.blendD = static_cast<int>(rng() % 3);
    st.blendFix = static_cast<uint8_t>(rng());
    st.pabe = chance(30);
    st.colclamp = chance(70);
    st.fogging = chance(10);
    st.fogR = static_cast<uint8_t>(rng());
    st.fogG = static_cast<uint8_t>(rng());
    st.fogB = static_cast<uint8_t>(rng());

    TextureState& tex = st.tex;
    tex.psm =
        chance(50)
            ? PS2_GS_PSMCT32
            : pick(rng, {PS2_GS_PSMCT24, PS2_GS_PSMCT16, PS2_GS_PSMT8, PS2_GS_PSMT4, PS2_GS_PSMT4});
    tex.geometry = {layout.texWord, 64};
    tex.logWidth = 3 + static_cast<int>(rng() % 5);
    tex.logHeight = 3 + static_cast<int>(rng() % 5);
    tex.width = 1 << tex.logWidth;
    tex.height = 1 << tex.logHeight;
    tex.tcc = chance(60);
    tex.tfx = chance(60) ? 0 : static_cast<int>(1 + rng() % 3);
    tex.bilinear = chance(50);
    tex.wrapU = randomWrap(rng, tex.width);
    tex.wrapV = randomWrap(rng, tex.height);
    tex.clutPsm = chance(75) ? PS2_GS_PSMCT32 : PS2_GS_PSMCT16;
    tex.clut = randomClut().data() + (rng() % 16) * 16;
    tex.ta0 = static_cast<uint8_t>(rng());
    tex.ta1 = static_cast<uint8_t>(rng());
    tex.aem = chance(30);
    return st;
}

Vertex randomVertex(std::mt19937& rng, int cx, int cy, int size) {
    auto around = [&](int c) { return c + static_cast<int>(rng() % (2 * size + 1)) - size; };
    Vertex v;
    v.x = around(cx);
    v.y = around(cy);
    v.z = static_cast<uint32_t>(rng() % 0x1200000);  // some beyond the 24-bit buffer's largest
    v.r = static_cast<uint8_t>(rng());
    v.g = static_cast<uint8_t>(rng());
    v.b = static_cast<uint8_t>(rng());
    v.a = static_cast<uint8_t>(rng());
    v.q = 0.25f + static_cast<float>(rng() % 1000) / 400.0f;
    v.s = (static_cast<float>(rng() % 4000) / 1000.0f - 1.0f) * v.q;
    v.t = (static_cast<float>(rng() % 4000) / 1000.0f - 1.0f) * v.q;
    v.u = static_cast<uint32_t>(rng() % (80 * 16));
    v.v = static_cast<uint32_t>(rng() % (80 * 16));
    v.fog = static_cast<uint8_t>(rng());
    return v;
}

// Random triangles and sprites: mostly a few pixels wide like a model's or a glyph's, some
// large enough to fill several batches, some reaching past the scissor. Sprites of one depth
// (a glyph's) come in runs.
struct Primitive {
    bool sprite;
    Vertex v[3];
};

std::vector<Primitive> randomPrimitives(std::mt19937& rng, int count) {
    std::vector<Primitive> out;
    for (int i = 0; i < count; ++i) {
        Primitive p{};
        p.sprite = i % 4 == 3;
        const int size = i % 7 == 0 ? 60 * 16 : 8 * 16;
        const int cx = static_cast<int>(rng() % (80 * 16)) - 8 * 16;
        const int cy = static_cast<int>(rng() % (80 * 16)) - 8 * 16;
        for (Vertex& v : p.v) {
            v = randomVertex(rng, cx, cy, size);
        }
        out.push_back(p);
    }
    return out;
}

// Draws the primitives on a copy of memory with the given loops; the waiting pixels are
// written at the end.
std::vector<uint32_t> drawnWith(const ChosenLoops& loops, const DrawState& st,
                                const std::vector<Primitive>& primitives) {
    std::vector<uint32_t> mem = noisyMemory();
    {
        PreparedDraw prepared = prepareDraw(st, mem.data(), loops);
        for (const Primitive& p : primitives) {
            if (p.sprite) {
                drawSprite(prepared, p.v[0], p.v[1]);
            } else {
                drawTriangle(prepared, p.v[0], p.v[1], p.v[2]);
            }
        }
    }
    return mem;
}

TEST(PixelLoops, EveryEntryDrawsTheGeneralLoopsBits) {
    constexpr int kStatesPerEntry = 2 * static_cast<int>(std::size(kLayouts));
    constexpr int kMostTries = 200000;
    std::mt19937 rng(2027);
    for (const PixelLoop& loop : pixelLoops()) {
        if (loop.runsHere != nullptr && !loop.runsHere()) {
            std::printf("not on this processor: %s\n", loop.name);
            continue;
        }
        int states = 0, drewSomething = 0;
        for (int tries = 0; tries < kMostTries && states < kStatesPerEntry; ++tries) {
            const Layout& layout = kLayouts[static_cast<std::size_t>(states) % std::size(kLayouts)];
            const DrawState st = randomState(rng, layout);
            if (!drawsState(loop, st)) {
                continue;
            }
            ++states;
            const std::vector<Primitive> primitives = randomPrimitives(rng, 40);
            const std::vector<uint32_t> general =
                drawnWith(loopsOf(generalLoop(), st), st, primitives);
            // Each entry with each instruction set the processor runs (those of the loops
            // written over Highway).
            forEachShadingTarget([&](const char* target) {
                const std::vector<uint32_t> mem = drawnWith(loopsOf(loop, st), st, primitives);
                const auto first = std::mismatch(mem.begin(), mem.end(), general.begin());
                EXPECT_TRUE(first.first == mem.end())
                    << loop.name << ", " << target << ", " << layout.name << ", state " << states
                    << ": word " << std::hex << (first.first - mem.begin());
            });
            drewSomething += general != noisyMemory() ? 1 : 0;
        }
        EXPECT_EQ(states, kStatesPerEntry) << loop.name << " claims too few random states";
        // Most states drew something (not all: some tests throw every pixel away), so the
        // comparisons mean something.
        EXPECT_GT(drewSomething, kStatesPerEntry * 2 / 3) << loop.name;
    }
}

// The font's rows go a vector's width of pixels at a time until the words of a group could
// meet; these rows of one glyph-like sprite, 1 to 17 pixels wide, meet in each way at the start
// of the row, so that every instruction set's groups (4 or 8 pixels, whole or partial)
// stop there, or run through where the words stay apart.
struct FontRowCase {
    const char* name;
    uint32_t frameWord, depthWord, texWord;
    bool zte;
    int ztst;
};

constexpr uint32_t kRow = 10;  // the sprite's row; its buffers are 64 pixels wide
constexpr uint32_t kRowWord = kRow * 64;
constexpr uint32_t kEnd = static_cast<uint32_t>(kLocalMemoryWords);

// The sprite's pixels read 8 texels apart, one texture word each: with the texture one word
// before a buffer's row, a pixel reads the word the pixel before it writes.
constexpr FontRowCase kFontRowCases[] = {
    {"buffers apart", 0x10000, 0x30000, 0x50000, true, 2},
    {"no depth test", 0x10000, 0x30000, 0x50000, false, 1},
    {"texels in the frame words just written", 0x10000, 0x30000, 0x10000 + kRowWord - 1, true, 3},
    {"texels in the depth words just written", 0x10000, 0x30000, 0x30000 + kRowWord - 1, true, 2},
    {"depth in the frame's words", 0x10000, 0x10000, 0x50000, true, 3},
    {"depth a pixel after the frame", 0x10000, 0x10001, 0x50000, true, 2},
    {"depth a pixel before the frame", 0x10001, 0x10000, 0x50000, true, 2},
    {"a frame row crossing the end of memory", kEnd - kRowWord - 5, 0x30000, 0x50000, true, 2},
    {"a depth row crossing the end of memory", 0x10000, kEnd - kRowWord - 5, 0x50000, true, 3},
};

DrawState fontState(const FontRowCase& c) {
    DrawState st;
    st.textured = true;
    st.fst = true;
    st.frame = {c.frameWord, 64};
    st.framePsm = PS2_GS_PSMCT32;
    st.zte = c.zte;
    st.ztst = c.ztst;
    st.zbuf = {c.depthWord, 64};
    st.zpsm = PS2_GS_PSMZ24;
    st.scissorX1 = 63;
    st.scissorY1 = 63;
    TextureState& tex = st.tex;
    tex.psm = PS2_GS_PSMT4;
    tex.geometry = {c.texWord, 64};
    tex.logWidth = 7;
    tex.width = 128;
    tex.logHeight = 3;
    tex.height = 8;
    tex.tcc = true;
    tex.wrapU.andMask = 127;
    tex.wrapV.andMask = 7;
    tex.clutPsm = PS2_GS_PSMCT32;
    tex.clut = randomClut().data();
    return st;
}

TEST(PixelLoops, FontRowsKeepTheOnePixelOrderWhereWordsMeet) {
    for (const FontRowCase& c : kFontRowCases) {
        const DrawState st = fontState(c);
        int drewSomething = 0;
        for (int width = 1; width <= 17; ++width) {
            Primitive sprite{};
            sprite.sprite = true;
            sprite.v[0].y = static_cast<int32_t>(kRow) * 16;
            sprite.v[1].x = width * 16;
            sprite.v[1].y = sprite.v[0].y + 16;
            sprite.v[1].u = static_cast<uint32_t>(width) * 8 * 16;
            sprite.v[1].v = 16;
            sprite.v[1].z = 0x800000;  // about half the noise's depths pass
            sprite.v[1].r = sprite.v[1].g = sprite.v[1].b = sprite.v[1].a = 0x80;
            const std::vector<Primitive> primitives{sprite};
            const std::vector<uint32_t> general =
                drawnWith(loopsOf(generalLoop(), st), st, primitives);
            drewSomething += general != noisyMemory() ? 1 : 0;
            forEachShadingTarget([&](const char* target) {
                // The font's state is drawn by the font's loop.
                const std::vector<uint32_t> mem = drawnWith(chooseLoops(st), st, primitives);
                const auto first = std::mismatch(mem.begin(), mem.end(), general.begin());
                EXPECT_TRUE(first.first == mem.end())
                    << c.name << ", " << width << " pixels, " << target << ": word " << std::hex
                    << (first.first - mem.begin());
            });
        }
        // Some one-pixel rows fail their depth test; most rows draw something.
        EXPECT_GT(drewSomething, 12) << c.name;
    }
}

// A GS made with narrower vectors holds Highway's choice for the loops to the instruction sets of
// that width or less, and one made with the widest gives the processor's back.
TEST(GsVectors, HoldTheLoopsToInstructionSetsOfThatWidth) {
#if HWY_COMPILE_ONLY_STATIC
    GTEST_SKIP() << "built for one instruction set";
#else
    const int64_t everything = hwy::SupportedTargets();
    const struct {
        Vectors vectors;
        int64_t allowed;  // of the x86 targets and Highway's portable ones
    } cases[] = {
        {Vectors::kAtMost256, HWY_AVX2 | HWY_SSE4 | HWY_SSSE3 | HWY_EMU128 | HWY_SCALAR},
        {Vectors::kAtMost128, HWY_SSE4 | HWY_SSSE3 | HWY_EMU128 | HWY_SCALAR},
        {Vectors::kEmulated, HWY_EMU128 | HWY_SCALAR},
    };
    const int64_t x86 = HWY_AVX3_DL | HWY_AVX3 | HWY_AVX2 | HWY_SSE4 | HWY_SSSE3;
    for (const auto& c : cases) {
        const Gs held(GsOptions{.vectors = c.vectors});
        const int64_t chosen = hwy::SupportedTargets();
        EXPECT_EQ(chosen & ~c.allowed & (x86 | HWY_EMU128 | HWY_SCALAR), 0)
            << hwy::TargetName(chosen & -chosen);
        EXPECT_NE(chosen, 0);
    }
    const Gs widest(GsOptions{.vectors = Vectors::kWidest});
    EXPECT_EQ(hwy::SupportedTargets(), everything);
#endif
}

}  // namespace
