// The batched pixel loop of the common textured state, under each instruction set the processor
// runs (groups of 4, 8 or 16 lanes), against the general one-pixel loop in the cases that random
// primitives hardly reach (gs_loops_test.cpp walks the table with random ones): pixels of an
// earlier triangle still waiting when a later one reads their words, and a Z step that wraps within
// a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gs/loops.h"
#include "gs/raster.h"
#include "gs/span.h"
#include "gs_noise.h"
#include "shading_targets.h"

namespace {

using namespace console::gs;

void drawAll(PreparedDraw& prepared, const std::vector<Vertex>& triangles) {
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        drawTriangle(prepared, triangles[i], triangles[i + 1], triangles[i + 2]);
    }
}

struct Layout {
    const char* name;
    uint32_t frameWord, depthWord, texWord;
    uint32_t width64;  // frame and depth buffer width in units of 64 pixels
};

// The scene's models: bilinear, perspective, Gouraud, depth test "greater".
DrawState batchedState(const Layout& layout) {
    DrawState st;
    st.gouraud = true;
    st.textured = true;
    st.frame = {layout.frameWord, layout.width64 * 64};
    st.zte = true;
    st.ztst = 3;
    st.zbuf = {layout.depthWord, layout.width64 * 64};
    st.zpsm = PS2_GS_PSMZ24;
    st.scissorX0 = 2;
    st.scissorX1 = 61;
    st.scissorY0 = 1;
    st.scissorY1 = 62;
    st.tex.geometry = {layout.texWord, 64};
    st.tex.logWidth = 7;
    st.tex.logHeight = 7;
    st.tex.width = 1 << 7;
    st.tex.height = 1 << 7;
    st.tex.tcc = true;
    st.tex.bilinear = true;
    st.tex.wrapU.andMask = static_cast<uint32_t>(st.tex.width - 1);
    st.tex.wrapV.andMask = static_cast<uint32_t>(st.tex.height - 1);
    return st;
}

// The batched loop's entries in the table that claim the state.
std::vector<const PixelLoop*> batchedLoopsHere(const DrawState& st) {
    std::vector<const PixelLoop*> loops;
    for (const PixelLoop& loop : pixelLoops()) {
        if (loop.batched && drawsState(loop, st)) {
            loops.push_back(&loop);
        }
    }
    return loops;
}

// Draws the triangles on a copy of memory through the general loop and through the batched
// loop under every instruction set the processor runs, and expects the same words.
void expectSameAsGeneralLoop(const DrawState& st, const std::vector<uint32_t>& memory,
                             const std::vector<Vertex>& triangles, const std::string& label) {
    std::vector<uint32_t> general = memory;
    {
        PreparedDraw reference = prepareDraw(st, general.data(), loopsOf(generalLoop(), st));
        drawAll(reference, triangles);
    }
    forEachShadingTarget([&](const char* target) {
        for (const PixelLoop* loop : batchedLoopsHere(st)) {
            std::vector<uint32_t> mem = memory;
            {
                PreparedDraw prepared = prepareDraw(st, mem.data(), loopsOf(*loop, st));
                drawAll(prepared, triangles);
            }
            const auto first = std::mismatch(mem.begin(), mem.end(), general.begin());
            EXPECT_TRUE(first.first == mem.end())
                << label << ", " << loop->name << ", " << target << ": word " << std::hex
                << (first.first - mem.begin());
        }
    });
}

TEST(BatchedLoop, WaitsForAnEarlierTriangleWithinAGroup) {
    ASSERT_FALSE(batchedLoopsHere(batchedState({})).empty());
    auto vertex = [](int x, int y, uint32_t z) {
        Vertex v;
        v.x = x * 16;
        v.y = y * 16;
        v.z = z;
        v.r = v.g = v.b = v.a = 0x80;
        v.s = static_cast<float>(x) / 64.0f;
        v.t = static_cast<float>(y) / 64.0f;
        return v;
    };
    // Row 4 column c of a buffer at this word is word 0 of the next 4096 (and of memory): at
    // column 12 a group starts there; at 19 and 20 the group from column 12 is cut short
    // there, and the next one starts.
    auto wrapAtColumn = [](uint32_t c) { return 4096 - (4 * 64 + c); };
    const uint32_t kWrapAtColumn12 = wrapAtColumn(12);
    const struct {
        const char* name;
        uint32_t frameWord, depthWord;
        int wideRow;  // the wide triangle's first row
    } cases[] = {
        {"depth buffer apart", 0, 0x20000, 4},
        {"stamp slot 4095 at column 12", 0, 0x20000 + kWrapAtColumn12, 4},
        {"depth buffer's end of memory at column 12", 0, 0xFF000 + kWrapAtColumn12, 4},
        {"frame's end of memory at column 12", 0xFF000 + kWrapAtColumn12, 0x20000, 4},
        {"stamp slot 4095 at column 20", 0, 0x20000 + wrapAtColumn(20), 4},
        {"depth buffer's end of memory at column 19", 0, 0xFF000 + wrapAtColumn(19), 4},
        {"frame's end of memory at column 20", 0xFF000 + wrapAtColumn(20), 0x20000, 4},
        // The wide triangle's depth words twenty rows down are the small one's frame words.
        {"depth twenty rows before the frame", 0x8000 + 20 * 64, 0x8000, 24},
    };
    // The small one (in front, from row 4) first, then the wide one, whose rows begin at column
    // 12: the small one's pixels still wait at the start of the wide one's first group (column
    // 10) or in the middle of a later one (column 30). Each keeps its own depth and frame
    // words apart.
    for (const int smallColumn : {10, 30}) {
        for (const auto& c : cases) {
            const int s = smallColumn, w = c.wideRow;
            const std::vector<Vertex> triangles = {
                vertex(s, 4, 0x800000),  vertex(s + 10, 4, 0x800000), vertex(s + 5, 9, 0x800000),
                vertex(12, w, 0x400000), vertex(60, w, 0x400000),     vertex(36, w + 12, 0x400000),
            };
            const DrawState st = batchedState({c.name, c.frameWord, c.depthWord, 0x40000, 1});
            std::vector<uint32_t> memory = noisyMemory();
            for (uint32_t word = 0; word < 64 * 64; ++word) {
                memory[(c.depthWord + word) & kWordMask] = 0;  // each passes where it is alone
            }
            expectSameAsGeneralLoop(
                st, memory, triangles,
                std::string(c.name) + ", small one at column " + std::to_string(smallColumn));
        }
    }
}

// A Z step so steep that Z wraps past 2^64 within a group and comes back into the depth
// buffer's range at the group's last pixel: the pixels between have depths out of range,
// clamped. The rasterizer's steps saturate short of this; a plan made by hand reaches it.
TEST(BatchedLoop, ClampsTheDepthsOfAZStepThatWrapsWithinAGroup) {
    const DrawState st = batchedState({"apart", 0, 0x20000, 0x40000, 1});
    ASSERT_FALSE(batchedLoopsHere(st).empty());
    RowPlan plan;
    plan.rowBegin = 10;
    plan.rowEnd = 12;
    plan.clipX0 = 2;
    plan.clipX1 = 61;
    plan.longEdge = EdgeWalker::vertical(4);
    plan.upperEdge = plan.lowerEdge = EdgeWalker::vertical(40);
    const uint64_t dz = 0x2492492492492493;  // seven steps make 1, modulo 2^64
    plan.z.dx = dz;
    plan.z.row = (uint64_t{0x345678} << 16) - 4 * dz;  // in range at columns 4 and 11
    plan.s = {0.25, 0.01, 0.0};
    plan.t = {0.5, 0.0, 0.01};
    plan.q = {1.0, 0.0, 0.0};
    const Vertex flat;

    auto draw = [&](const PixelLoop& loop) {
        std::vector<uint32_t> mem = noisyMemory();
        {
            PreparedDraw prepared = prepareDraw(st, mem.data(), loopsOf(loop, st));
            setFlatColour(prepared.ctx, flat);
            RowPlan p = plan;
            prepared.draw(p);
        }
        return mem;
    };
    const std::vector<uint32_t> general = draw(generalLoop());
    EXPECT_NE(general, noisyMemory());
    for (const PixelLoop* loop : batchedLoopsHere(st)) {
        EXPECT_TRUE(draw(*loop) == general) << loop->name;
    }
}

}  // namespace
