// The wire-format builders against the tests' own encoders: every field lands on the bits the
// hardware puts it on, and what is built decodes to the same fields.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "wire/dma_tag.h"
#include "wire/gif_tag.h"
#include "wire/vif_code.h"

namespace {

using console::wire::DmaTag;
using console::wire::GifTag;

// QWC 0-15, ID 28-30, IRQ 31; ADDR 32-62, SPR 63; the two VIF codes.
std::array<uint32_t, 4> dmaWords(uint32_t qwc, uint32_t id, bool irq, uint32_t addr, bool spr,
                                 uint32_t vif0, uint32_t vif1) {
    return {qwc | id << 28 | uint32_t{irq} << 31, addr | uint32_t{spr} << 31, vif0, vif1};
}

TEST(WireDmaTag, FieldsLandOnTheirBitsAndDecodeBack) {
    const DmaTag cases[] = {
        {.qwc = 0, .id = PS2_DMATAG_REFE},
        {.qwc = 0xffff, .id = PS2_DMATAG_END, .irq = true, .vif0 = 0x01000101},
        {.qwc = 16, .id = PS2_DMATAG_CALL, .addr = 0x7fffffff, .spr = true, .vif1 = 0x6c100000},
        {.qwc = 1, .id = PS2_DMATAG_NEXT, .addr = 0x1230, .vif0 = ~0u, .vif1 = ~0u},
    };
    for (const DmaTag& c : cases) {
        EXPECT_EQ(c.words(), dmaWords(c.qwc, c.id, c.irq, c.addr, c.spr, c.vif0, c.vif1))
            << c.qwc << " " << c.id;
        const DmaTag back = DmaTag::decode(c.record());
        EXPECT_EQ(back.words(), c.words());
        EXPECT_EQ(back.id, c.id);
        EXPECT_EQ(back.addr, c.addr);
        EXPECT_EQ(back.spr, c.spr);
    }
}

// NLOOP 0-14, EOP 15, PRE 46, PRIM 47-57, FLG 58-59, NREG 60-63; the descriptors above.
std::array<uint64_t, 2> gifWords(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg,
                                 uint64_t regs, bool pre = false, uint32_t prim = 0) {
    return {uint64_t{nloop} | uint64_t{eop} << 15 | uint64_t{pre} << 46 | uint64_t{prim} << 47 |
                uint64_t{flg} << 58 | uint64_t{nreg} << 60,
            regs};
}

TEST(WireGifTag, BuildersGiveTheTagsOfEachMode) {
    struct Case {
        GifTag tag;
        std::array<uint64_t, 2> words;
    };
    const Case cases[] = {
        {GifTag::packed(3, {PS2_GIFTAG_REGS_ST, PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2}),
         gifWords(3, true, 0, 3, 0x512)},
        {GifTag::packed(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, false),
         gifWords(2, false, 0, 0, 0x0FEDCBA987654321)},
        {GifTag::adWrites(0x7fff, false), gifWords(0x7fff, false, 0, 1, 0xE)},
        {GifTag::reglist(1, {0, 1, 5, 5}), gifWords(1, true, 1, 4, 0x5510)},
        {GifTag::image(4096, false), gifWords(4096, false, 2, 0, 0)},
        {GifTag::packed(9, {PS2_GIFTAG_REGS_RGBAQ}).withPrim(0x7ff),
         gifWords(9, true, 0, 1, 0x1, true, 0x7ff)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tag.encode(), c.words) << c.tag.nloop;
        const GifTag back = GifTag::decode(c.tag.record());
        EXPECT_EQ(back.encode(), c.words);
        EXPECT_EQ(back.dataQuadwords(), c.tag.dataQuadwords());
    }
}

TEST(WireGifTag, AdPacketIsItsTagThenOneWritePerQuadword) {
    struct Quad {
        uint64_t lo, hi;
        bool operator==(const Quad&) const = default;
    };
    ps2_gs_tex0 tex0{};
    tex0.TBP0 = 0x3fff;
    tex0.TW = 7;
    tex0.CLD = 2;
    const auto packet = console::wire::adPacket<Quad>(
        {{PS2_GS_TEX0_1, tex0}, {PS2_GS_NOP, ~uint64_t{0}}, {PS2_GS_FINISH, 0}}, false);
    const auto tag = gifWords(3, false, 0, 1, 0xE);
    const std::vector<Quad> expected = {
        {tag[0], tag[1]},
        {0x3fff | uint64_t{7} << 26 | uint64_t{2} << 61, 0x06},
        {~uint64_t{0}, 0x7f},
        {0, 0x61},
    };
    EXPECT_EQ(packet, expected);
}

TEST(WireVifCode, BuildersPutFieldsOnTheirBits) {
    using namespace console::wire;
    // IMM 0-15, NUM 16-23, CMD 24-30; STCYCL's CL 0-7 and WL 8-15; UNPACK's ADDR 0-9 and its
    // format (VL, VN) in the command's low bits under 0x60.
    EXPECT_EQ(vifCode(kVifMscal, 0x1234), 0x14001234u);
    EXPECT_EQ(vifCode(kVifDirect, 0xffff), 0x5000ffffu);
    EXPECT_EQ(vifCode(0x7f, 0, 0xff), 0x7fff0000u);
    EXPECT_EQ(vifStcycl(4, 1), 0x01000104u);
    EXPECT_EQ(vifUnpack(3, 0, 16, 0), 0x6c100000u);
    EXPECT_EQ(vifUnpack(0, 2, 0, 0x3ff), 0x620003ffu);  // 256 vectors of S-8
    EXPECT_TRUE(isUnpack(vifUnpack(1, 1, 1, 1) >> 24));
    EXPECT_FALSE(isUnpack(kVifDirect));
}

}  // namespace
