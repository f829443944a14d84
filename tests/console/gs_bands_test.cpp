// Drawing in bands: a GS thread that splits each frame's rows across helper threads ends with
// the same local memory as a GS that draws inline, for any number of bands, both for states
// it splits and for those it must not split (overlapping buffers, a texture drawn into, lines,
// colour-table loads, transfers and read-backs in the middle of the drawing).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gs/bands.h"
#include "gs/gs.h"
#include "gs_packet.h"

namespace {

using console::gs::BandMap;
using namespace gstest;

// Buffers of a 640x480 frame: the frame at page 0, Z24 depth at page 150, textures from
// page 300 (block 9600), a second frame at page 320.
constexpr uint32_t kDepthPage = 150, kTextureBlock = 9600, kSecondFramePage = 320;

uint64_t frameReg(uint32_t page, uint32_t w64) {
    return page | uint64_t{w64} << 16 | uint64_t{PS2_GS_PSMCT32} << 24;
}
uint64_t scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    return x0 | uint64_t{x1} << 16 | uint64_t{y0} << 32 | uint64_t{y1} << 48;
}
// TEX0 of a 2^tw x 2^th texture at block tbp, width tbw * 64.
uint64_t tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t cbp = 0,
              uint32_t cld = 0) {
    return tbp | uint64_t{tbw} << 14 | uint64_t{psm} << 20 | uint64_t{tw} << 26 |
           uint64_t{th} << 30 | uint64_t{1} << 34 | uint64_t{cbp} << 37 | uint64_t{cld} << 61;
}
constexpr uint64_t kDepthGreater = 1 << 16 | 3 << 17, kDepthAlways = 1 << 16 | 1 << 17;
constexpr uint64_t kBilinear = 1 << 5;

void setUpFrame(Gs& gs) {
    AdPacket()
        .set(PS2_GS_FRAME_1, frameReg(0, 10))
        .set(PS2_GS_ZBUF_1, kDepthPage | uint64_t{1} << 24)
        .set(PS2_GS_SCISSOR_1, scissor(0, 639, 0, 479))
        .set(PS2_GS_XYOFFSET_1, 0)
        .set(PS2_GS_TEST_1, kDepthAlways)
        .set(PS2_GS_PRMODECONT, 1)
        .send(gs);
}

std::vector<uint8_t> noise(std::size_t bytes, std::mt19937& rng) {
    std::vector<uint8_t> out(bytes);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

// A random triangle somewhere in the frame, from a speck to a third of the screen.
std::vector<Vtx> randomTriangle(std::mt19937& rng) {
    std::uniform_real_distribution<double> place(-20.0, 660.0), size(0.5, 200.0);
    std::uniform_real_distribution<float> coord(0.0f, 2.0f), q(0.5f, 2.0f);
    const double x = place(rng), y = place(rng) * 0.75, extent = size(rng) * size(rng) / 200.0;
    std::vector<Vtx> v(3);
    for (auto& p : v) {
        std::uniform_real_distribution<double> off(-extent, extent);
        p.x = std::max(0.0, x + off(rng));
        p.y = std::max(0.0, y + off(rng));
        p.z = static_cast<uint32_t>(rng() & 0xFFFFFF);
        p.rgba = static_cast<uint32_t>(rng()) | 0x80000000u;
        p.q = q(rng);
        p.s = coord(rng) * p.q;
        p.t = coord(rng) * p.q;
        p.u = coord(rng) * 32;
        p.v = coord(rng) * 32;
    }
    return v;
}

void clearFrame(Gs& gs, uint32_t colour) {
    AdPacket().set(PS2_GS_TEST_1, kDepthAlways).send(gs);
    draw(gs, kSprite, {{0, 0, 0, colour}, {640, 480, 0, colour}});
}

// The game's state: bilinear STQ texture modulated by Gouraud colour, depth test "greater".
void sceneTriangles(Gs& gs, std::mt19937& rng, int count) {
    AdPacket()
        .set(PS2_GS_TEX0_1, tex0(kTextureBlock, 1, PS2_GS_PSMCT32, 6, 6))
        .set(PS2_GS_TEX1_1, kBilinear)
        .set(PS2_GS_CLAMP_1, 0)
        .set(PS2_GS_TEST_1, kDepthGreater)
        .send(gs);
    for (int i = 0; i < count; ++i)
        draw(gs, kTri | kTME | kIIP | (i % 3 == 0 ? kFST : 0), randomTriangle(rng));
}

void theScene(Gs& gs, std::mt19937& rng) {
    setUpFrame(gs);
    upload(gs, kTextureBlock, 1, PS2_GS_PSMCT32, 0, 0, 64, 64, noise(64 * 64 * 4, rng));
    clearFrame(gs, 0x80402010u);
    sceneTriangles(gs, rng, 400);
    // Flat sprites across band ends, with and without depth.
    for (int i = 0; i < 20; ++i) {
        const double x = rng() % 600, y = rng() % 440;
        draw(gs, kSprite,
             {{x, y, 5, 0x80FFFFFFu}, {x + rng() % 200, y + rng() % 100, 9, 0x80000000u + i}});
    }
}

// States that must not be split, between states that are: a frame narrower than the scissor,
// depth rows overlapping other frame rows, a texture read from the frame being drawn or from
// what the bands drew before, lines and points.
void statesThatWait(Gs& gs, std::mt19937& rng) {
    theScene(gs, rng);
    // The second frame from the first, just drawn by every band.
    AdPacket()
        .set(PS2_GS_FRAME_1, frameReg(kSecondFramePage, 10))
        .set(PS2_GS_TEX0_1, tex0(0, 10, PS2_GS_PSMCT32, 9, 9))
        .send(gs);
    for (int i = 0; i < 40; ++i)
        draw(gs, kTri | kTME | kIIP, randomTriangle(rng));
    // Into the scene's texture, just read by every band.
    sceneTriangles(gs, rng, 40);
    AdPacket()
        .set(PS2_GS_FRAME_1, frameReg(kTextureBlock / 32, 1))
        .set(PS2_GS_SCISSOR_1, scissor(0, 63, 0, 63))
        .set(PS2_GS_TEST_1, 0)
        .send(gs);
    for (int i = 0; i < 10; ++i) {
        const double x = rng() % 60, y = rng() % 60;
        draw(gs, kSprite, {{x, y, 0, 0x80FFFFFFu}, {x + 4, y + 4, 0, 0x80000000u + i}});
    }
    AdPacket().set(PS2_GS_SCISSOR_1, scissor(0, 639, 0, 479)).send(gs);
    // A frame 64 pixels wide under a 640-pixel scissor: rows share words.
    AdPacket().set(PS2_GS_FRAME_1, frameReg(kSecondFramePage, 1)).send(gs);
    sceneTriangles(gs, rng, 40);
    // Depth one page after the frame: a frame row and a depth row 16 rows apart share words.
    AdPacket()
        .set(PS2_GS_FRAME_1, frameReg(kSecondFramePage, 10))
        .set(PS2_GS_ZBUF_1, (kSecondFramePage + 5) | uint64_t{1} << 24)
        .send(gs);
    sceneTriangles(gs, rng, 40);
    // The second frame from the first, drawn just before by every band.
    AdPacket()
        .set(PS2_GS_ZBUF_1, kDepthPage | uint64_t{1} << 24)
        .set(PS2_GS_TEX0_1, tex0(0, 10, PS2_GS_PSMCT32, 9, 9))
        .send(gs);
    for (int i = 0; i < 40; ++i)
        draw(gs, kTri | kTME | kIIP, randomTriangle(rng));
    // The frame as its own texture.
    AdPacket()
        .set(PS2_GS_FRAME_1, frameReg(0, 10))
        .set(PS2_GS_TEX0_1, tex0(0, 10, PS2_GS_PSMCT32, 9, 9))
        .send(gs);
    for (int i = 0; i < 40; ++i)
        draw(gs, kTri | kTME, randomTriangle(rng));
    // Back to the scene, with lines and points between its triangles.
    sceneTriangles(gs, rng, 30);
    for (int i = 0; i < 30; ++i) {
        const auto v = randomTriangle(rng);
        draw(gs, i % 2 ? PS2_GS_PRIM_LINE : PS2_GS_PRIM_POINT, {v[0], v[1]});
        draw(gs, kTri | kTME | kIIP, randomTriangle(rng));
    }
}

// An 8-bit texture whose colour table is reloaded, and the texture itself rewritten, between
// draws; and memory read back in the middle.
void loadsBetweenDraws(Gs& gs, std::mt19937& rng) {
    theScene(gs, rng);
    const uint32_t clutBlock = kTextureBlock + 64, indexBlock = kTextureBlock + 128;
    upload(gs, indexBlock, 1, PS2_GS_PSMT8, 0, 0, 64, 64, noise(64 * 64, rng));
    for (int round = 0; round < 4; ++round) {
        upload(gs, clutBlock, 4, PS2_GS_PSMCT32, 0, 0, 256, 1, noise(256 * 4, rng));
        AdPacket()
            .set(PS2_GS_TEX0_1, tex0(indexBlock, 1, PS2_GS_PSMT8, 6, 6, clutBlock, 1))
            .set(PS2_GS_TEST_1, kDepthGreater)
            .send(gs);
        for (int i = 0; i < 30; ++i)
            draw(gs, kTri | kTME | kIIP, randomTriangle(rng));
        upload(gs, kTextureBlock, 1, PS2_GS_PSMCT32, 0, 0, 64, 64, noise(64 * 64 * 4, rng));
        sceneTriangles(gs, rng, 30);
        // A read-back: everything drawn so far is in memory, and drawing goes on after it.
        EXPECT_FALSE(download(gs, 0, 10, PS2_GS_PSMCT32, 0, 0, 640, 480, 640 * 480 * 4).empty());
    }
}

std::vector<uint32_t> memoryAfter(bool ownThread, int bands,
                                  const std::function<void(Gs&, std::mt19937&)>& work) {
    Gs gs({.ownThread = ownThread, .bands = bands});
    std::mt19937 rng(2026);
    work(gs, rng);
    const auto memory = gs.memory();
    return {memory.begin(), memory.end()};
}

TEST(GsBands, DrawTheSameBitsAsOneThread) {
    const struct {
        const char* name;
        std::function<void(Gs&, std::mt19937&)> work;
    } cases[] = {
        {"the scene's states", theScene},
        {"states that wait for the bands", statesThatWait},
        {"colour tables, transfers and read-backs between draws", loadsBetweenDraws},
    };
    for (const auto& c : cases) {
        const auto reference = memoryAfter(false, 1, c.work);
        for (int bands : {2, 3, 8}) {
            const auto banded = memoryAfter(true, bands, c.work);
            std::size_t first = 0;
            while (first < reference.size() && reference[first] == banded[first])
                ++first;
            EXPECT_EQ(first, reference.size())
                << c.name << ", " << bands << " bands: first different word " << first;
        }
    }
}

TEST(GsBands, MapDealsTheSlotsInTurnAndRunsCoverEachBandsRows) {
    for (int count : {2, 3, 8}) {
        BandMap map;
        map.deal(count);
        for (int64_t row = 16; row < 2048; row += 16) {
            EXPECT_NE(map.ownerOf(row), map.ownerOf(row - 16)) << count << " bands, row " << row;
        }
        // Each band's runs of rows cover exactly its slots.
        for (int band = 0; band < count; ++band) {
            int64_t covered = 0;
            map.forRuns(5, 2000, band, [&](int64_t y0, int64_t y1) {
                for (int64_t y = y0; y < y1; ++y)
                    EXPECT_EQ(map.ownerOf(y), band) << y;
                covered += y1 - y0;
            });
            int64_t owned = 0;
            for (int64_t y = 5; y < 2000; ++y)
                owned += map.ownerOf(y) == band;
            EXPECT_GT(owned, 0) << count << " bands, band " << band;
            EXPECT_EQ(covered, owned) << count << " bands, band " << band;
            EXPECT_TRUE(map.reaches(5, 2000, band)) << count << " bands, band " << band;
        }
    }
}

}  // namespace
