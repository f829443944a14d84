// The batched pixel loop of the common textured state, with SSE2 and (where the processor has
// it) AVX2 shading, against the general one-pixel loop: the same random triangles on the same
// local memory must leave every word the same, for each texture filter, coordinate kind,
// shading, depth mode and buffer layout the batched loop serves, including layouts where the
// buffers overlap and the loop must keep the one-pixel order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gs/pixel_batch.h"
#include "gs/raster.h"
#include "gs/span.h"
#include "gs/span_batch.h"

namespace {

using namespace console::gs;

// Local memory filled with noise: depth tests pass and fail, texels differ.
const std::vector<uint32_t>& noisyMemory() {
    static const std::vector<uint32_t> noise = [] {
        std::vector<uint32_t> mem(kLocalMemoryWords);
        std::minstd_rand rng(99);
        for (auto& w : mem) {
            w = static_cast<uint32_t>(rng()) ^ static_cast<uint32_t>(rng()) << 16;
        }
        return mem;
    }();
    return noise;
}

// The same drawing through the general loop: a blend that gives back the source,
// (Cs - 0) * 0x80 >> 7 + 0, leaves the pixels as they are but takes the state out of the
// fast loops.
DrawState throughGeneralLoop(DrawState st) {
    st.blending = true;
    st.blendA = 0;
    st.blendB = 2;
    st.blendC = 2;
    st.blendD = 2;
    st.blendFix = 0x80;
    return st;
}

// Random triangles: mostly a few pixels wide like a model's, some large enough to fill several
// batches, some reaching past the scissor.
std::vector<Vertex> randomTriangles(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    auto between = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    std::vector<Vertex> out;
    for (int i = 0; i < count; ++i) {
        const int size = i % 7 == 0 ? 60 * 16 : 8 * 16;
        const int cx = between(-8 * 16, 72 * 16), cy = between(-8 * 16, 72 * 16);
        for (int k = 0; k < 3; ++k) {
            Vertex v;
            v.x = cx + between(-size, size);
            v.y = cy + between(-size, size);
            v.z = rng() % 0x1200000;  // some beyond the 24-bit buffer's largest value
            v.r = static_cast<uint8_t>(rng());
            v.g = static_cast<uint8_t>(rng());
            v.b = static_cast<uint8_t>(rng());
            v.a = static_cast<uint8_t>(rng());
            v.q = 0.25f + static_cast<float>(rng() % 1000) / 400.0f;
            v.s = (static_cast<float>(rng() % 4000) / 1000.0f - 1.0f) * v.q;
            v.t = (static_cast<float>(rng() % 4000) / 1000.0f - 1.0f) * v.q;
            v.u = rng() % (80 * 16);
            v.v = rng() % (80 * 16);
            out.push_back(v);
        }
    }
    return out;
}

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

struct Variant {
    bool bilinear, stq, gouraud, tcc, fba;
    bool zte;
    int ztst;
    bool zmsk;
    int logWidth, logHeight;
};

// The scene's models: bilinear, perspective, Gouraud, depth test "greater".
constexpr Variant kSceneVariant = {true, true, true, true, false, true, 3, false, 7, 7};

DrawState batchedState(const Layout& layout, const Variant& v) {
    DrawState st;
    st.gouraud = v.gouraud;
    st.textured = true;
    st.fst = !v.stq;
    st.frame = {layout.frameWord, layout.width64 * 64};
    st.fba = v.fba;
    st.zte = v.zte;
    st.ztst = v.ztst;
    st.zbuf = {layout.depthWord, layout.width64 * 64};
    st.zpsm = PS2_GS_PSMZ24;
    st.zmsk = v.zmsk;
    st.scissorX0 = 2;
    st.scissorX1 = 61;
    st.scissorY0 = 1;
    st.scissorY1 = 62;
    st.tex.geometry = {layout.texWord, 64};
    st.tex.logWidth = v.logWidth;
    st.tex.logHeight = v.logHeight;
    st.tex.width = 1 << v.logWidth;
    st.tex.height = 1 << v.logHeight;
    st.tex.tcc = v.tcc;
    st.tex.bilinear = v.bilinear;
    st.tex.wrapU.andMask = static_cast<uint32_t>(st.tex.width - 1);
    st.tex.wrapV.andMask = static_cast<uint32_t>(st.tex.height - 1);
    return st;
}

struct LaneWidth {
    Lanes lanes;
    const char* name;
};

// The batched loop's lane widths that this processor runs.
std::vector<LaneWidth> laneWidthsHere() {
    std::vector<LaneWidth> widths{{Lanes::Sse2, "SSE2"}};
    if (hasAvx2()) {
        widths.push_back({Lanes::Avx2, "AVX2"});
    }
    if (hasAvx512()) {
        widths.push_back({Lanes::Avx512, "AVX-512"});
    }
    return widths;
}

// Draws the triangles on a copy of memory through the general loop and through the batched
// loop with every lane width the processor has, and expects the same words. Returns the
// general loop's memory.
std::vector<uint32_t> expectSameAsGeneralLoop(const DrawState& st,
                                              const std::vector<uint32_t>& memory,
                                              const std::vector<Vertex>& triangles,
                                              const std::string& label) {
    std::vector<uint32_t> general = memory;
    const DrawState generalState = throughGeneralLoop(st);
    PreparedDraw reference = prepareDraw(generalState, general.data());
    drawAll(reference, triangles);

    for (const LaneWidth& width : laneWidthsHere()) {
        std::vector<uint32_t> mem = memory;
        PreparedDraw prepared = prepareDraw(st, mem.data());
        prepared.rows = selectBatchedRows(st, width.lanes);
        prepared.triangles = selectBatchedTriangles(st, width.lanes);
        if (prepared.rows == nullptr) {
            ADD_FAILURE() << "no batched loop for " << label;
            return general;
        }
        drawAll(prepared, triangles);
        prepared.flushPending();
        const auto first = std::mismatch(mem.begin(), mem.end(), general.begin());
        EXPECT_TRUE(first.first == mem.end())
            << label << ", " << width.name << ": word " << std::hex << (first.first - mem.begin());
    }
    return general;
}

TEST(BatchedLoop, MatchesTheGeneralLoop) {
    if (selectBatchedRows(batchedState({}, kSceneVariant)) == nullptr) {
        GTEST_SKIP() << "a build without SSE2 has no batched loop";
    }
    const Layout layouts[] = {
        {"apart", 0, 0x20000, 0x40000, 1},
        {"depth in the frame's words", 0x8000, 0x8000, 0x30000, 1},
        {"texture inside the frame", 0, 0x20000, 0x0400, 1},
        {"texture inside the depth buffer", 0x10000, 0x0800, 0x0A00, 1},
        {"depth two pixels after the frame", 0x4000, 0x4002, 0x40000, 1},
        {"rows narrower than the scissor", 0, 0x30000, 0x50000, 0},
        {"wrapping at the end of memory", 0xFF800, 0x7000, 0x20000, 1},
        {"depth wrapping at the end of memory", 0x7000, 0xFF810, 0x20000, 1},
        {"texture wrapping at the end of memory", 0x10000, 0x20000, 0xFFFC0, 1},
        // Row 30 reaches stamp slot 4095 at column 30 (the slots are word numbers modulo
        // 4096): the listing of a row in groups must stop there.
        {"stamp slots wrapping in a row", 0x10000 + 2146 + 9, 0x20000 + 2146, 0x40000, 1},
        // The depth buffer begins twenty rows into the frame: a small triangle keeps the two
        // apart, but a later one reads as depth what an earlier one wrote as colour.
        {"depth twenty rows into the frame", 0x8000, 0x8000 + 20 * 64, 0x30000, 1},
    };
    const Variant variants[] = {
        kSceneVariant,
        {true, true, true, false, true, true, 2, false, 4, 6},
        {true, false, true, true, false, true, 3, false, 5, 3},
        {false, true, true, true, false, true, 1, false, 6, 6},
        {false, false, false, false, false, true, 3, true, 3, 5},
        {true, true, false, true, true, false, 0, false, 6, 4},
        {true, false, false, true, false, true, 0, false, 4, 4},  // depth test "never"
        {false, true, false, true, true, true, 3, false, 5, 5},
    };
    uint32_t seed = 17;
    for (const Layout& layout : layouts) {
        for (const Variant& v : variants) {
            const std::string label =
                std::string(layout.name) + ", variant " + std::to_string(&v - variants);
            const std::vector<uint32_t> general = expectSameAsGeneralLoop(
                batchedState(layout, v), noisyMemory(), randomTriangles(seed++, 60), label);
            // The triangles drew something (unless the depth test is "never"): the comparison
            // means something.
            if (!(v.zte && v.ztst == 0)) {
                EXPECT_NE(general, noisyMemory()) << label;
            }
        }
    }
}

// A small triangle's pixels still wait in the batch when a wide triangle behind it is listed
// over them: the wide one's depth test must see the small one's depths, from the middle of a
// group of lanes on, also where its rows meet the end of local memory or of the stamp slots
// (word numbers modulo 4096) in the middle of a group, and where it reads as depth what the
// small one wrote as colour.
TEST(BatchedLoop, WaitsForAnEarlierTriangleWithinAGroup) {
    if (selectBatchedRows(batchedState({}, kSceneVariant)) == nullptr) {
        GTEST_SKIP() << "a build without SSE2 has no batched loop";
    }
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
    // Row 4 column 12 of a buffer at this word is word 0 of the next 4096 (and of memory).
    constexpr uint32_t kWrapAtColumn12 = 4096 - (4 * 64 + 12);
    const struct {
        const char* name;
        uint32_t frameWord, depthWord;
        int wideRow;  // the wide triangle's first row
    } cases[] = {
        {"depth buffer apart", 0, 0x20000, 4},
        {"stamp slot 4095 at column 12", 0, 0x20000 + kWrapAtColumn12, 4},
        {"depth buffer's end of memory at column 12", 0, 0xFF000 + kWrapAtColumn12, 4},
        {"frame's end of memory at column 12", 0xFF000 + kWrapAtColumn12, 0x20000, 4},
        // The wide triangle's depth words twenty rows down are the small one's frame words.
        {"depth twenty rows before the frame", 0x8000 + 20 * 64, 0x8000, 24},
    };
    for (const auto& c : cases) {
        // The small one (in front, from row 4 and column 10) first, then the wide one, whose
        // rows begin at column 12. Each keeps its own depth and frame words apart.
        const int w = c.wideRow;
        const std::vector<Vertex> triangles = {
            vertex(10, 4, 0x800000), vertex(20, 4, 0x800000), vertex(15, 9, 0x800000),
            vertex(12, w, 0x400000), vertex(60, w, 0x400000), vertex(36, w + 12, 0x400000),
        };
        const DrawState st =
            batchedState({c.name, c.frameWord, c.depthWord, 0x40000, 1}, kSceneVariant);
        std::vector<uint32_t> memory = noisyMemory();
        for (uint32_t word = 0; word < 64 * 64; ++word) {
            memory[(c.depthWord + word) & kWordMask] = 0;  // each passes where it is alone
        }
        expectSameAsGeneralLoop(st, memory, triangles, c.name);
    }
}

// A Z step so steep that Z wraps past 2^64 within a group and comes back into the depth
// buffer's range at the group's last pixel: the pixels between have depths out of range,
// clamped. The rasterizer's steps saturate short of this; a plan made by hand reaches it.
TEST(BatchedLoop, ClampsTheDepthsOfAZStepThatWrapsWithinAGroup) {
    const DrawState st = batchedState({"apart", 0, 0x20000, 0x40000, 1}, kSceneVariant);
    if (selectBatchedRows(st) == nullptr) {
        GTEST_SKIP() << "a build without SSE2 has no batched loop";
    }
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

    auto draw = [&](const DrawState& state, RowsFunction rows) {
        std::vector<uint32_t> mem = noisyMemory();
        RowPlan p = plan;
        rows(makeSpanContext(state, mem.data(), flat), p);
        return mem;
    };
    const DrawState generalState = throughGeneralLoop(st);
    const std::vector<uint32_t> general = draw(generalState, selectRows(generalState));
    EXPECT_NE(general, noisyMemory());
    for (const LaneWidth& width : laneWidthsHere()) {
        EXPECT_TRUE(draw(st, selectBatchedRows(st, width.lanes)) == general) << width.name;
    }
}

}  // namespace
