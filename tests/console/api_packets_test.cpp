// Packets of the library: ps2_gs_put_drawenv (registers reach the GS, malformed tags are
// refused, no more is read than the tag announces), the finish packet, and the texture and
// alpha environments.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/gif_send.h"
#include "core/console.h"
#include "gs/gs.h"
#include "ps2gs.h"

namespace {

using console::gs::theGs;

struct alignas(16) TwoWrites {
    ps2_giftag tag;
    uint64_t data[4];
};

TwoWrites frameAndScissor(uint64_t frame, uint64_t scissor) {
    TwoWrites p{};
    p.tag.NLOOP = 2;
    p.tag.EOP = 1;
    p.tag.NREG = 1;
    p.tag.REGS0 = PS2_GIFTAG_REGS_AD;
    p.data[0] = frame;
    p.data[1] = PS2_GS_FRAME_1;
    p.data[2] = scissor;
    p.data[3] = PS2_GS_SCISSOR_1;
    return p;
}

TEST(PutDrawenv, SendsTheRegisterWrites) {
    auto p = frameAndScissor(0x0001'0000'0A0000 + 7, 0x00DF'0000'027F'0000);
    EXPECT_EQ(ps2_gs_put_drawenv(&p.tag), 0);
    EXPECT_EQ(theGs().readRegister(PS2_GS_FRAME_1), p.data[0]);
    EXPECT_EQ(theGs().readRegister(PS2_GS_SCISSOR_1), p.data[2]);
}

TEST(PutDrawenv, RefusesMalformedPacketsWithAMessage) {
    auto good = frameAndScissor(0x11, 0x22);
    ASSERT_EQ(ps2_gs_put_drawenv(&good.tag), 0);

    auto open = frameAndScissor(0x33, 0x44);
    open.tag.EOP = 0;
    // The same writes one quadword off the 16-byte grid.
    struct alignas(16) {
        uint64_t pad;
        TwoWrites p;
    } shifted{};
    auto misaligned = frameAndScissor(0x55, 0x66);
    // Copied through a byte pointer: a compiler may copy into a tag pointer with aligned stores.
    char* const offGrid = reinterpret_cast<char*>(&shifted) + 8;
    std::memcpy(offGrid, &misaligned, sizeof misaligned);
    auto* unaligned = reinterpret_cast<ps2_giftag*>(offGrid);

    for (ps2_giftag* bad : {static_cast<ps2_giftag*>(nullptr), &open.tag, unaligned}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ps2_gs_put_drawenv(bad), -1);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(message.rfind("ps2_gs_put_drawenv: ", 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(theGs().readRegister(PS2_GS_FRAME_1), 0x11u);
    }
}

// The data a tag announces, by mode; a packet held in a buffer of exactly that size is sent
// without reading past it (the sanitizer build checks the reads).
TEST(PutDrawenv, ReadsNoMoreThanTheTagAnnounces) {
    struct Case {
        unsigned flg, nreg, nloop;
        size_t quadwords;
    };
    const Case cases[] = {
        {PS2_GIFTAG_FLG_PACKED, 1, 3, 3},
        {PS2_GIFTAG_FLG_PACKED, 0, 2, 32},
        {PS2_GIFTAG_FLG_PACKED, 4, 0, 0},
        {PS2_GIFTAG_FLG_REGLIST, 3, 3, 5},
        {PS2_GIFTAG_FLG_REGLIST, 2, 1, 1},
        {PS2_GIFTAG_FLG_IMAGE, 0, 2, 2},
        {3, 5, 1, 1},
    };
    testing::internal::CaptureStderr();  // the GS complains about data it has no use for
    for (const Case& c : cases) {
        ps2_giftag tag{};
        tag.FLG = c.flg;
        tag.NREG = c.nreg;
        tag.NLOOP = c.nloop;
        tag.EOP = 1;
        tag.REGS0 = PS2_GIFTAG_REGS_NOP;
        tag.REGS1 = PS2_GIFTAG_REGS_NOP;
        tag.REGS2 = PS2_GIFTAG_REGS_NOP;
        tag.REGS3 = PS2_GIFTAG_REGS_NOP;
        EXPECT_EQ(console::api::gifDataQuadwords(tag), c.quadwords);
        auto packet = std::make_unique<console::gs::Quadword[]>(1 + c.quadwords);
        std::memcpy(packet.get(), &tag, sizeof tag);
        EXPECT_EQ(ps2_gs_put_drawenv(reinterpret_cast<ps2_giftag*>(packet.get())), 0);
    }
    testing::internal::GetCapturedStderr();
}

TEST(Finish, WaitReturnsOnceTheFinishWriteIsDone) {
    ps2_gs_finish f;
    ASSERT_EQ(ps2_gs_set_finish(&f), 0);
    EXPECT_EQ(f.giftag.NLOOP, 1u);
    EXPECT_EQ(f.giftag.EOP, 1u);
    EXPECT_EQ(f.finishaddr, uint64_t{PS2_GS_FINISH});
    EXPECT_EQ(ps2_gs_wait_finish(&f), 0);
    EXPECT_FALSE(theGs().finished()) << "the wait takes the finish event it waited for";

    f.finishaddr = PS2_GS_NOP;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ps2_gs_wait_finish(&f), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("FINISH"), std::string::npos);
}

TEST(Environments, TextureAndAlphaValues) {
    ps2_image texture;
    ps2_gs_set_image(&texture, 0x1000, 2, PS2_GS_PSMCT32, 0, 0, 128, 128, nullptr);
    ps2_gs_texenv tex;
    ASSERT_EQ(ps2_gs_set_texenv(&tex, 0, &texture, 7, 7, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(tex.texflushaddr, uint64_t{PS2_GS_NOP});
    EXPECT_EQ(std::bit_cast<uint64_t>(tex.tex11), 0x60u);  // MMAG 1, MMIN 1
    EXPECT_EQ(tex.tex11addr, uint64_t{PS2_GS_TEX1_1});
    // TBP0 0x1000, TBW 2, PSM 0, TW 7, TH 7, TCC 1, TFX 0.
    EXPECT_EQ(std::bit_cast<uint64_t>(tex.tex01), 0x5DC009000u);
    EXPECT_EQ(tex.tex01addr, uint64_t{PS2_GS_TEX0_1});
    EXPECT_EQ(std::bit_cast<uint64_t>(tex.clamp1), 5u);
    EXPECT_EQ(tex.clamp1addr, uint64_t{PS2_GS_CLAMP_1});

    ps2_image font;
    ps2_gs_set_image(&font, 0x3E00, 2, PS2_GS_PSMT4, 0, 0, 128, 256, nullptr);
    ASSERT_EQ(ps2_gs_set_texenv(&tex, 1, &font, 7, 8, 1, 0x3F00, 0, 2, 0), 0);
    EXPECT_EQ(tex.texflushaddr, uint64_t{PS2_GS_TEXFLUSH});
    EXPECT_EQ(std::bit_cast<uint64_t>(tex.tex11), 0u);
    EXPECT_EQ(tex.tex01.TFX, 1u);
    EXPECT_EQ(tex.tex01.CBP, 0x3F00u);
    EXPECT_EQ(tex.tex01.CLD, 2u);
    EXPECT_EQ(tex.tex01.PSM, uint64_t{PS2_GS_PSMT4});

    ps2_gs_alphaenv alpha;
    ASSERT_EQ(ps2_gs_set_alphaenv(&alpha, 1), 0);
    EXPECT_EQ(std::bit_cast<uint64_t>(alpha.alpha1), 0x44u);
    EXPECT_EQ(alpha.alpha1addr, uint64_t{PS2_GS_ALPHA_1});
    EXPECT_EQ(std::bit_cast<uint64_t>(alpha.pabe), 1u);
    EXPECT_EQ(alpha.pabeaddr, uint64_t{PS2_GS_PABE});
    EXPECT_EQ(std::bit_cast<uint64_t>(alpha.texa), 0x81'0000'807Fu);
    EXPECT_EQ(alpha.texaaddr, uint64_t{PS2_GS_TEXA});
    EXPECT_EQ(std::bit_cast<uint64_t>(alpha.fba1), 0u);
    EXPECT_EQ(alpha.fba1addr, uint64_t{PS2_GS_FBA_1});
}

}  // namespace

namespace {

// Random tags over data of exactly the announced size: every packet is sent or refused, and
// nothing past it is read (the sanitizer build checks the reads).
TEST(PutDrawenv, FuzzedTags) {
    std::mt19937_64 random(7781);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3000; ++round) {
        ps2_giftag tag;
        const uint64_t words[2] = {random(), random()};
        std::memcpy(&tag, words, sizeof tag);
        if (round % 4 != 0)
            tag.NLOOP &= 63;  // mostly small packets, now and then huge ones
        const size_t quadwords = 1 + console::api::gifDataQuadwords(tag);
        auto packet = std::make_unique<console::gs::Quadword[]>(quadwords);
        std::memset(packet.get(), 0, quadwords * sizeof(console::gs::Quadword));
        std::memcpy(packet.get(), &tag, sizeof tag);
        const int result = ps2_gs_put_drawenv(reinterpret_cast<ps2_giftag*>(packet.get()));
        ASSERT_EQ(result, tag.EOP ? 0 : -1) << "round " << round;
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
