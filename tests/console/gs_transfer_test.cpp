// Image transfers: round trips per storage mode, where pixels land in local memory, local
// copies, and rectangles that run past the end of memory.
#include <gtest/gtest.h>

#include <random>

#include "gs_packet.h"

namespace {

using namespace gstest;

struct ModeCase {
    uint32_t psm;
    uint32_t bitsPerPixel;  // in the transfer stream
};

class TransferRoundTrip : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TransferRoundTrip, ReadsBackWhatWasWritten) {
    const ModeCase mode = GetParam();
    Gs gs;
    // An odd-sized rectangle away from the origin, so rows, strides and partial quadwords show.
    const uint32_t w = 13, h = 7, x = 5, y = 3;
    std::vector<uint8_t> bytes((w * h * mode.bitsPerPixel + 7) / 8);
    std::mt19937 rng(42);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    if (mode.bitsPerPixel == 4 && (w * h) % 2) {
        bytes.back() &= 0x0F;  // the unused high nibble of the last byte reads back as 0
    }
    upload(gs, 100, 1, mode.psm, x, y, w, h, bytes);
    EXPECT_EQ(download(gs, 100, 1, mode.psm, x, y, w, h, bytes.size()), bytes);
}

INSTANTIATE_TEST_SUITE_P(AllModes, TransferRoundTrip,
                         ::testing::Values(ModeCase{PS2_GS_PSMCT32, 32},
                                           ModeCase{PS2_GS_PSMCT24, 24},
                                           ModeCase{PS2_GS_PSMCT16, 16},
                                           ModeCase{PS2_GS_PSMCT16S, 16}, ModeCase{PS2_GS_PSMT8, 8},
                                           ModeCase{PS2_GS_PSMT4, 4}, ModeCase{PS2_GS_PSMZ32, 32},
                                           ModeCase{PS2_GS_PSMZ24, 24}, ModeCase{PS2_GS_PSMZ16, 16},
                                           ModeCase{PS2_GS_PSMZ16S, 16}),
                         [](const auto& info) { return "psm" + std::to_string(info.param.psm); });

TEST(Transfer, PixelsLandInTheLinearLayout) {
    Gs gs;
    auto mem = gs.memory();
    // 32-bit: pixel (2, 1) of a buffer at block 10, width 64: word 10*64 + 1*64 + 2.
    upload(gs, 10, 1, PS2_GS_PSMCT32, 2, 1, 1, 1, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(mem[10 * 64 + 64 + 2], 0x44332211u);
    // 24-bit keeps the top byte of the word.
    mem[20 * 64] = 0xAB000000u;
    upload(gs, 20, 1, PS2_GS_PSMCT24, 0, 0, 1, 1, {0x01, 0x02, 0x03});
    EXPECT_EQ(mem[20 * 64], 0xAB030201u);
    // 16-bit: pixel (3, 0) is the high half of word 1.
    upload(gs, 30, 1, PS2_GS_PSMCT16, 3, 0, 1, 1, {0xCD, 0xAB});
    EXPECT_EQ(mem[30 * 64 + 1], 0xABCD0000u);
    // 4-bit: pixel (1, 1) of a 128-wide buffer is nibble 129: word 16, bits 4-7.
    upload(gs, 40, 2, PS2_GS_PSMT4, 1, 1, 1, 1, {0x0E});
    EXPECT_EQ(mem[40 * 64 + 16], 0xE0u);
    // 8-bit: pixel (5, 0) is byte 5: word 1, bits 8-15.
    upload(gs, 50, 1, PS2_GS_PSMT8, 5, 0, 1, 1, {0x7A});
    EXPECT_EQ(mem[50 * 64 + 1], 0x7A00u);
}

TEST(Transfer, LocalCopyMovesARectangle) {
    Gs gs;
    std::vector<uint8_t> bytes(4 * 4 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    upload(gs, 0, 1, PS2_GS_PSMCT32, 0, 0, 4, 4, bytes);
    AdPacket()
        .set(PS2_GS_BITBLTBUF, bitbltbuf(0, 1, PS2_GS_PSMCT32, 64, 2, PS2_GS_PSMCT32))
        .set(PS2_GS_TRXPOS, trxpos(0, 0, 10, 2))
        .set(PS2_GS_TRXREG, trxreg(4, 4))
        .set(PS2_GS_TRXDIR, 2)
        .send(gs);
    EXPECT_EQ(download(gs, 64, 2, PS2_GS_PSMCT32, 10, 2, 4, 4, bytes.size()), bytes);
}

TEST(Transfer, RectanglePastLocalMemoryIsClipped) {
    Gs gs;
    auto mem = gs.memory();
    // The last block, 64 pixels wide: row 0 fits, rows 1 and 2 lie past the end.
    std::vector<uint8_t> bytes(64 * 3 * 4, 0x5A);
    testing::internal::CaptureStderr();
    upload(gs, 16383, 1, PS2_GS_PSMCT32, 0, 0, 64, 3, bytes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("past local memory"), std::string::npos) << err;
    EXPECT_EQ(mem[mem.size() - 1], 0x5A5A5A5Au);
    EXPECT_EQ(mem[0], 0u);  // nothing wrapped to the start
    // Reading it back gives the row inside memory and zeros for the rest.
    auto back = download(gs, 16383, 1, PS2_GS_PSMCT32, 0, 0, 64, 3, bytes.size());
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_EQ(back[0], 0x5A);
    EXPECT_EQ(back[64 * 4], 0);
}

TEST(Transfer, ImageDataBeyondTheRectangleIsDropped) {
    Gs gs;
    auto mem = gs.memory();
    testing::internal::CaptureStderr();
    // One pixel wanted, three quadwords sent.
    std::vector<uint8_t> bytes(48, 0x77);
    upload(gs, 1, 1, PS2_GS_PSMCT32, 0, 0, 1, 1, bytes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("past the transfer rectangle"), std::string::npos) << err;
    EXPECT_EQ(mem[64], 0x77777777u);
    EXPECT_EQ(mem[65], 0u);
}

}  // namespace

namespace {

TEST(Picture, ConvertsTheShownBufferToHostPixels) {
    Gs gs;
    auto mem = gs.memory();
    // 32-bit buffer at page 2, 64 wide: the stored alpha is not shown.
    mem[2 * 2048 + 64 + 1] = 0x12345678u;
    auto picture = gs.readPicture({true, 2, 1, PS2_GS_PSMCT32, 3, 2});
    ASSERT_EQ(picture.pixels.size(), 6u);
    EXPECT_EQ(picture.pixels[3 + 1], 0xFF345678u);
    EXPECT_EQ(picture.pixels[0], 0xFF000000u);
    // 16-bit buffer: pixel 1 is the high half of the first word; channels read as value << 3.
    mem[4 * 2048] = uint32_t{0x7C1F} << 16;  // blue 31, red 31
    picture = gs.readPicture({true, 4, 1, PS2_GS_PSMCT16S, 2, 1});
    EXPECT_EQ(picture.pixels[1], 0xFFF800F8u);
    // Sizes beyond what the display circuit can show are clipped, never negative.
    picture = gs.readPicture({true, 0, 1, PS2_GS_PSMCT32, -5, 99999});
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.height, 2048);
}

}  // namespace
