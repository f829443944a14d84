// The GIF decoder: PACKED descriptors (the Q latch, ADC, FOG, PRE), REGLIST, end of packet,
// and malformed input: truncated tags, unknown registers and descriptors, stray IMAGE data,
// and a seeded random-packet fuzz run that must neither crash nor hang.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "gs_packet.h"
#include "wire/gif_tag.h"

namespace {

using namespace gstest;

uint64_t fbits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A vertex as PACKED STQ, RGBA and XYZ2 quadwords (x, y in pixels).
void packedVertex(std::vector<Quadword>& p, float s, float t, float q, uint32_t r, int x, int y,
                  uint32_t z, bool adc = false) {
    p.push_back({fbits(s) | fbits(t) << 32, fbits(q)});
    p.push_back({r, uint64_t{0x80} << 32});
    p.push_back({static_cast<uint64_t>(x * 16) | static_cast<uint64_t>(y * 16) << 32,
                 z | uint64_t{adc} << 47});
}

// The shared GIF tag codec against the tests' own encoder: every field lands where the
// tests put it, and decoding gives the fields back.
TEST(GifTagCodec, EncodesAndDecodesLikeTheTestEncoder) {
    struct Case {
        uint32_t nloop;
        bool eop, pre;
        uint32_t prim, flg, nreg;
        uint64_t regs;
        uint64_t data;  // quadwords that follow
    };
    const Case cases[] = {
        {0x7FFF, true, false, 0, PS2_GIFTAG_FLG_PACKED, 1, 0xE, 0x7FFF},
        {5, false, true, 0x7FF, PS2_GIFTAG_FLG_PACKED, 3, 0x512, 15},
        {3, true, false, 0, PS2_GIFTAG_FLG_PACKED, 0, 0xFEDCBA9876543210ull, 48},
        {3, true, false, 0, PS2_GIFTAG_FLG_REGLIST, 3, 0x210, 5},
        {9, true, true, 0x15B, PS2_GIFTAG_FLG_IMAGE, 15, 0, 9},
        {9, false, false, 0, 3, 2, 0x21, 9},
    };
    for (const Case& c : cases) {
        console::wire::GifTag tag;
        tag.nloop = c.nloop;
        tag.eop = c.eop;
        tag.pre = c.pre;
        tag.prim = c.prim;
        tag.flg = c.flg;
        tag.nreg = c.nreg;
        tag.regs = c.regs;
        const auto words = tag.encode();
        EXPECT_EQ(words[0], tagWord(c.nloop, c.eop, c.flg, c.nreg, c.pre, c.prim)) << c.nloop;
        EXPECT_EQ(words[1], c.regs);
        const auto back = console::wire::GifTag::decode(words[0], words[1]);
        EXPECT_EQ(back.nloop, c.nloop);
        EXPECT_EQ(back.eop, c.eop);
        EXPECT_EQ(back.pre, c.pre);
        EXPECT_EQ(back.prim, c.prim);
        EXPECT_EQ(back.flg, c.flg);
        EXPECT_EQ(back.nreg, c.nreg);
        EXPECT_EQ(back.descriptor(1), (c.regs >> 4) & 0xF);
        EXPECT_EQ(back.dataQuadwords(), c.data);
    }
}

TEST(GifPacked, VertexDescriptorsDrawWithTheQLatch) {
    Gs gs;
    setupDraw(gs);
    std::vector<Quadword> p;
    // PRE sets PRIM from the tag: triangles. Registers STQ, RGBA, XYZ2 (0x512).
    p.push_back({tagWord(3, true, 0, 3, true, PS2_GS_PRIM_TRI), 0x512});
    packedVertex(p, 0.0f, 0.0f, 2.0f, 9, 0, 0, 5);
    packedVertex(p, 0.0f, 0.0f, 3.0f, 9, 8, 0, 5);
    packedVertex(p, 0.0f, 0.0f, 4.0f, 9, 0, 8, 5);
    EXPECT_EQ(gs.sendGif(p), p.size());
    EXPECT_EQ(gs.memory()[fb(1, 1)], 0x80000009u);
    // RGBAQ took its Q from the last STQ.
    EXPECT_EQ(gs.readRegister(PS2_GS_RGBAQ) >> 32, fbits(4.0f));
    EXPECT_EQ(gs.readRegister(PS2_GS_PRIM), uint64_t{PS2_GS_PRIM_TRI});

    // A new tag resets the latch to 1.0 before any STQ.
    std::vector<Quadword> rgba{{tagWord(1, true, 0, 1), 0x1}, {1, 0}};
    gs.sendGif(rgba);
    EXPECT_EQ(gs.readRegister(PS2_GS_RGBAQ) >> 32, fbits(1.0f));
}

TEST(GifPacked, VertexStreamCutMidVertexKeepsWhatArrived) {
    Gs gs;
    setupDraw(gs);
    std::vector<Quadword> p;
    p.push_back({tagWord(4, true, 0, 3, true, PS2_GS_PRIM_TRI), 0x512});
    packedVertex(p, 0.0f, 0.0f, 1.0f, 7, 0, 0, 5);
    packedVertex(p, 0.0f, 0.0f, 1.0f, 7, 8, 0, 5);
    packedVertex(p, 0.0f, 0.0f, 1.0f, 7, 0, 8, 5);
    packedVertex(p, 0.0f, 0.0f, 5.0f, 6, 8, 8, 5);
    p.pop_back();  // the fourth vertex loses its XYZ2
    EXPECT_EQ(gs.sendGif(p), p.size());
    EXPECT_EQ(gs.memory()[fb(1, 1)], 0x80000007u);
    // The fourth vertex's STQ and RGBA still reached the registers.
    EXPECT_EQ(gs.readRegister(PS2_GS_RGBAQ), 6u | uint64_t{0x80} << 24 | fbits(5.0f) << 32);
}

TEST(GifPacked, AdcQueuesAVertexWithoutDrawing) {
    Gs gs;
    setupDraw(gs);
    std::vector<Quadword> p;
    p.push_back({tagWord(4, true, 0, 3, true, PS2_GS_PRIM_TRISTRIP), 0x512});
    packedVertex(p, 0, 0, 1, 3, 0, 0, 0);
    packedVertex(p, 0, 0, 1, 3, 8, 0, 0);
    packedVertex(p, 0, 0, 1, 3, 0, 8, 0, /*adc=*/true);  // first triangle not drawn
    packedVertex(p, 0, 0, 1, 4, 8, 8, 0);                // second one is
    gs.sendGif(p);
    auto mem = gs.memory();
    EXPECT_EQ(mem[fb(1, 1)], 0u);
    EXPECT_EQ(mem[fb(6, 6)], 0x80000004u);
}

// Whole ST, RGBAQ, XYZ2 vertices (a model's stream) take a path of their own. It must leave
// memory, the registers and the latches as the same quadwords do one descriptor at a time
// (a six-register list, which that path does not take): for every primitive type, with
// ADC, a drawing offset and a vertex count that leaves strips and fans part-way.
TEST(GifPacked, ModelVertexRunsMatchTheDescriptorPath) {
    const uint64_t prims[] = {PS2_GS_PRIM_TRI, PS2_GS_PRIM_TRISTRIP, PS2_GS_PRIM_TRIFAN,
                              PS2_GS_PRIM_SPRITE, PS2_GS_PRIM_LINESTRIP};
    std::mt19937 rng(7);
    for (const uint64_t prim : prims) {
        std::vector<Quadword> vertices;
        const int count = 26;
        for (int i = 0; i < count; ++i) {
            const float q = 0.5f + static_cast<float>(rng() % 100) / 50.0f;
            packedVertex(vertices, static_cast<float>(rng() % 64) / 8.0f,
                         static_cast<float>(rng() % 64) / 8.0f, q, rng() & 0xFFFFFF,
                         20 + static_cast<int>(rng() % 40), 20 + static_cast<int>(rng() % 40),
                         rng() & 0xFFFFFF, rng() % 5 == 0);
            // Sub-pixel positions.
            vertices.back().lo += (rng() & 0xF) | uint64_t{rng() & 0xF} << 32;
        }
        auto run = [&](uint32_t nreg, uint64_t regs) {
            Gs gs;
            setupDraw(gs);
            // A 64x64 texture over the frame itself, modulated by the vertex colour.
            AdPacket()
                .set(PS2_GS_XYOFFSET_1, 16 * 16 | uint64_t{8 * 16} << 32)
                .set(PS2_GS_TEX0_1,
                     uint64_t{1} << 14 | uint64_t{6} << 26 | uint64_t{6} << 30 | uint64_t{1} << 34)
                .send(gs);
            std::vector<Quadword> p{
                {tagWord(count * 3 / nreg, true, 0, nreg, true, prim | 0x8), regs}};
            p.insert(p.end(), vertices.begin(), vertices.end());
            EXPECT_EQ(gs.sendGif(p), p.size());
            // Vertices of XYZ2 alone draw with what the run left in the latches (textured,
            // so that Q counts too).
            std::vector<Quadword> latched{
                {tagWord(3, true, 0, 1, true, PS2_GS_PRIM_TRI | 0x18), PS2_GIFTAG_REGS_XYZ2}};
            for (const auto& [x, y] : {std::pair{24, 24}, {70, 30}, {40, 70}}) {
                latched.push_back({static_cast<uint64_t>(x * 16) | uint64_t(y * 16) << 32, 9});
            }
            gs.sendGif(latched);
            std::vector<uint64_t> registers;
            for (const uint32_t r : {PS2_GS_ST, PS2_GS_RGBAQ, PS2_GS_XYZ2, PS2_GS_XYZ3}) {
                registers.push_back(gs.readRegister(r));
            }
            auto mem = gs.memory();
            return std::pair{std::vector<uint32_t>(mem.begin(), mem.begin() + 64 * 1024),
                             registers};
        };
        const auto one = run(3, 0x512);
        const auto two = run(6, 0x512512);
        EXPECT_TRUE(one.first == two.first) << "primitive " << prim;
        EXPECT_EQ(one.second, two.second) << "primitive " << prim;
        EXPECT_GT(std::count_if(one.first.begin(), one.first.end(), [](uint32_t w) { return w; }),
                  100);
    }
}

TEST(GifPacked, FogUvAndPassThroughDescriptors) {
    Gs gs;
    std::vector<Quadword> p;
    // UV, FOG, TEX0_1 (low 64 bits pass through), NOP; NREG 4 = 0xF6A3.
    p.push_back({tagWord(1, true, 0, 4), 0xF6A3});
    p.push_back({0x1234 | uint64_t{0x0567} << 32, 0});
    p.push_back({0, uint64_t{0xAB} << 36});
    p.push_back({0x0123456789ABCDEFull, 0xFFFF});
    p.push_back({~0ull, ~0ull});
    gs.sendGif(p);
    EXPECT_EQ(gs.readRegister(PS2_GS_UV), 0x1234u | uint64_t{0x0567} << 16);
    EXPECT_EQ(gs.readRegister(PS2_GS_FOG), uint64_t{0xAB} << 56);
    EXPECT_EQ(gs.readRegister(PS2_GS_TEX0_1), 0x0123456789ABCDEFull);
}

TEST(GifReglist, WritesRawRegistersAndSkipsThePadding) {
    Gs gs;
    // Three registers (FOG, RGBAQ, UV) twice: six 64-bit words in three quadwords.
    std::vector<Quadword> p{{tagWord(2, true, 1, 3), 0x31A},
                            {uint64_t{1} << 56, 0x11},
                            {0x22, uint64_t{2} << 56},
                            {0x33, 0x44}};
    EXPECT_EQ(gs.sendGif(p), 4u);
    EXPECT_EQ(gs.readRegister(PS2_GS_FOG), uint64_t{2} << 56);
    EXPECT_EQ(gs.readRegister(PS2_GS_RGBAQ), 0x33u);
    EXPECT_EQ(gs.readRegister(PS2_GS_UV), 0x44u);
    // An odd count pads the last quadword; the padding is not a register write.
    std::vector<Quadword> odd{{tagWord(1, true, 1, 1), 0x3}, {0x55, 0x66}};
    EXPECT_EQ(gs.sendGif(odd), 2u);
    EXPECT_EQ(gs.readRegister(PS2_GS_UV), 0x55u);
}

TEST(GifStream, StopsAfterTheTagWithEndOfPacket) {
    Gs gs;
    std::vector<Quadword> p{{tagWord(1, false, 0, 1), 0xE}, {7, PS2_GS_FOGCOL},
                            {tagWord(1, true, 0, 1), 0xE},  {8, PS2_GS_FOGCOL},
                            {tagWord(1, true, 0, 1), 0xE},  {9, PS2_GS_FOGCOL}};
    EXPECT_EQ(gs.sendGif(p), 4u);
    EXPECT_EQ(gs.readRegister(PS2_GS_FOGCOL), 8u);
    EXPECT_EQ(gs.sendGif(std::span(p).subspan(4)), 2u);
    EXPECT_EQ(gs.readRegister(PS2_GS_FOGCOL), 9u);
    EXPECT_EQ(gs.sendGif({}), 0u);
}

TEST(GifMalformed, BadInputIsReportedAndIgnored) {
    struct Case {
        const char* name;
        std::vector<Quadword> packet;
        const char* message;
    } cases[] = {
        {"nloop past the packet", {{tagWord(5, true, 0, 1), 0xE}, {3, PS2_GS_FOGCOL}}, "truncated"},
        {"unknown register", {{tagWord(1, true, 0, 1), 0xE}, {3, 0x99}}, "unknown register 0x99"},
        {"reserved descriptor", {{tagWord(1, true, 0, 1), 0xB}, {3, 0}}, "descriptor 0xb"},
        {"image without transfer", {{tagWord(1, true, 2, 0), 0}, {3, 3}}, "IMAGE data without"},
    };
    for (const Case& c : cases) {
        Gs gs;
        testing::internal::CaptureStderr();
        EXPECT_EQ(gs.sendGif(c.packet), c.packet.size()) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
        // The truncated packet still applied the write it held.
        if (c.packet.size() == 2 && c.packet[1].hi == PS2_GS_FOGCOL) {
            EXPECT_EQ(gs.readRegister(PS2_GS_FOGCOL), 3u);
        }
    }
}

TEST(GifMalformed, FloodsOfMessagesAreCapped) {
    Gs gs;
    std::vector<Quadword> p{{tagWord(1, true, 0, 1), 0xE}, {0, 0x99}};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 500; ++i) {
        gs.sendGif(p);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::count(err.begin(), err.end(), '\n'), 100);
    EXPECT_NE(err.find("suppressed"), std::string::npos);
}

// Registers worth hitting often in the fuzz run, plus a few that do not exist.
constexpr uint32_t kFuzzRegisters[] = {PS2_GS_PRIM,
                                       PS2_GS_RGBAQ,
                                       PS2_GS_ST,
                                       PS2_GS_UV,
                                       PS2_GS_XYZF2,
                                       PS2_GS_XYZ2,
                                       PS2_GS_TEX0_1,
                                       PS2_GS_TEX0_2,
                                       PS2_GS_CLAMP_1,
                                       PS2_GS_XYZ3,
                                       PS2_GS_TEX1_1,
                                       PS2_GS_TEX2_1,
                                       PS2_GS_XYOFFSET_1,
                                       PS2_GS_PRMODECONT,
                                       PS2_GS_PRMODE,
                                       PS2_GS_TEXA,
                                       PS2_GS_FOGCOL,
                                       PS2_GS_SCISSOR_1,
                                       PS2_GS_ALPHA_1,
                                       PS2_GS_COLCLAMP,
                                       PS2_GS_TEST_1,
                                       PS2_GS_PABE,
                                       PS2_GS_FBA_1,
                                       PS2_GS_FRAME_1,
                                       PS2_GS_ZBUF_1,
                                       PS2_GS_BITBLTBUF,
                                       PS2_GS_TRXPOS,
                                       PS2_GS_TRXREG,
                                       PS2_GS_TRXDIR,
                                       PS2_GS_HWREG,
                                       PS2_GS_FINISH,
                                       PS2_GS_NOP,
                                       0x0B,
                                       0x99,
                                       0xFF};

// A random value for a register, kept small where a huge value would only cost time (the
// scissor and transfer sizes bound the work of one primitive or copy).
uint64_t fuzzValue(std::mt19937_64& rng, uint32_t reg) {
    uint64_t v = rng();
    switch (reg) {
        case PS2_GS_SCISSOR_1:
            return v & 0x003F0000003F003Full;
        case PS2_GS_TRXREG:
            return v & 0x0000007F0000007Full;
        case PS2_GS_TRXDIR:
            return v & 3;
        case PS2_GS_PRIM:
            return v & 0x7FF;
        default:
            return (rng() & 1) ? v : (v & 0xFFFF00FFFFull);
    }
}

TEST(GifFuzz, RandomPacketsNeverCrashOrHang) {
    std::mt19937_64 rng(20240611);
    Gs gs;
    setupDraw(gs);
    for (int round = 0; round < 400; ++round) {
        std::vector<Quadword> p;
        const int tags = 1 + static_cast<int>(rng() % 4);
        for (int t = 0; t < tags; ++t) {
            const uint32_t flg = static_cast<uint32_t>(rng() % 4);
            const uint32_t nreg = static_cast<uint32_t>(rng() % 16);
            // Mostly sensible loop counts, sometimes absurd ones that run past the packet.
            const uint32_t nloop = (rng() % 8 == 0) ? static_cast<uint32_t>(rng() & 0x7FFF)
                                                    : static_cast<uint32_t>(rng() % 6);
            p.push_back(
                {tagWord(nloop, rng() % 4 == 0, flg, nreg, rng() & 1, rng() & 0x7FF), rng()});
            const int data = static_cast<int>(rng() % 24);
            for (int i = 0; i < data; ++i) {
                if (flg == 0 && rng() % 2) {
                    const uint32_t reg = kFuzzRegisters[rng() % std::size(kFuzzRegisters)];
                    p.push_back({fuzzValue(rng, reg), reg});
                } else {
                    p.push_back({rng(), rng()});
                }
            }
        }
        // Random truncation of the whole packet.
        p.resize(p.size() - rng() % (p.size() + 1) / 2);
        testing::internal::CaptureStderr();
        std::span<const Quadword> rest(p);
        while (!rest.empty()) {
            const std::size_t used = gs.sendGif(rest);
            ASSERT_GE(used, 1u);
            ASSERT_LE(used, rest.size());
            rest = rest.subspan(used);
        }
        std::vector<uint8_t> sink(1 + rng() % 256);
        gs.readTransfer(sink);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(gs.memory().size(), console::gs::kLocalMemoryWords);
}

TEST(GifFuzz, RandomPrimitivesUnderRandomState) {
    std::mt19937_64 rng(99);
    Gs gs;
    const uint32_t psms[] = {PS2_GS_PSMCT32, PS2_GS_PSMCT24, PS2_GS_PSMCT16, PS2_GS_PSMCT16S,
                             PS2_GS_PSMT8,   PS2_GS_PSMT4,   PS2_GS_PSMZ32,  0x3F};
    const float specials[] = {0.0f,
                              -0.0f,
                              1e30f,
                              -1e30f,
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              1e-30f,
                              0.5f};
    for (int round = 0; round < 300; ++round) {
        AdPacket state;
        state.set(PS2_GS_FRAME_1, rng() & 0xFFFFFFFF3F3F01FFull)
            .set(PS2_GS_ZBUF_1, rng() & 0x1'0F0001FFull)
            .set(PS2_GS_SCISSOR_1, rng() & 0x003F0000003F003Full)
            // Mostly offsets that keep primitives near the window, where pixels get drawn.
            .set(PS2_GS_XYOFFSET_1,
                 rng() & (rng() % 4 ? 0x000000FF000000FFull : 0x0000FFFF0000FFFFull))
            .set(PS2_GS_TEST_1, rng() & 0x7FFFF)
            .set(PS2_GS_ALPHA_1, rng() & 0xFF000000FFull)
            .set(PS2_GS_PABE, rng() & 1)
            .set(PS2_GS_COLCLAMP, rng() & 1)
            .set(PS2_GS_FBA_1, rng() & 1)
            .set(PS2_GS_TEXA, rng())
            .set(PS2_GS_CLAMP_1, rng())
            .set(PS2_GS_TEX1_1, rng())
            .set(PS2_GS_TEX0_1,
                 (rng() & ~(uint64_t{0x3F} << 20)) | uint64_t{psms[rng() % std::size(psms)]} << 20)
            .set(PS2_GS_PRIM, rng() & 0x1FF)
            .send(gs);
        AdPacket prims;
        for (int v = 0; v < 12; ++v) {
            const float q = (rng() % 3 == 0) ? specials[rng() % std::size(specials)]
                                             : static_cast<float>(rng() % 1000) / 100.0f;
            uint32_t qbits;
            std::memcpy(&qbits, &q, 4);
            const float s = specials[rng() % std::size(specials)];
            prims.set(PS2_GS_RGBAQ, (rng() & 0xFFFFFFFF) | uint64_t{qbits} << 32)
                .set(PS2_GS_ST, (rng() % 2) ? rng() : floatPair(s, q))
                .set(PS2_GS_UV, rng())
                .set(PS2_GS_FOG, rng())
                // Coordinates over the whole 16-bit range, or near the window.
                .set(rng() % 4 ? PS2_GS_XYZ2 : PS2_GS_XYZF2,
                     (rng() % 2) ? rng() : (rng() & 0xFFFFFFFF000003FFull) | (rng() & 0x3FF) << 16);
        }
        testing::internal::CaptureStderr();
        prims.send(gs);
        testing::internal::GetCapturedStderr();
    }
    // The run did draw: some of local memory changed.
    auto mem = gs.memory();
    EXPECT_GT(std::count_if(mem.begin(), mem.end(), [](uint32_t w) { return w != 0; }), 1000);
}

TEST(GifFuzz, RandomBytesAsPackets) {
    std::mt19937_64 rng(7);
    Gs gs;
    for (int round = 0; round < 200; ++round) {
        std::vector<Quadword> p(1 + rng() % 48);
        for (auto& q : p) {
            // Keep the loop counts of tags small often enough for later tags to be read.
            q = {rng() & ((rng() & 1) ? ~0ull : ~0x7FF0ull), rng()};
        }
        testing::internal::CaptureStderr();
        std::span<const Quadword> rest(p);
        while (!rest.empty()) {
            rest = rest.subspan(gs.sendGif(rest));
        }
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace
