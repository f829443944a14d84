// Pixel types, the storage-mode table and the placement of transfer buffers.
#include "gfxpixel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Writes rgb into a pixel whose bytes all start as 0xaa, then checks every byte (so bytes
// SetRGB must leave alone are checked too) and what the three getters read back.
template <class T, size_t N>
void ExpectSetRGB(std::array<int, 3> rgb, std::array<unsigned char, N> bytes,
                  std::array<int, 3> readBack) {
    static_assert(sizeof(T) == N);
    T p;
    std::memset(&p, 0xaa, sizeof p);
    p.SetRGB(rgb[0], rgb[1], rgb[2]);
    unsigned char got[N];
    std::memcpy(got, &p, N);
    for (size_t i = 0; i < N; i++) {
        EXPECT_EQ(got[i], bytes[i]) << "byte " << i;
    }
    EXPECT_EQ(p.GetR(), readBack[0]);
    EXPECT_EQ(p.GetG(), readBack[1]);
    EXPECT_EQ(p.GetB(), readBack[2]);
}

TEST(PixelTypes, SetRGBLayoutAndReadBack) {
    // V32RGBA keeps its alpha byte.
    ExpectSetRGB<V32RGBA, 4>({255, 128, 7}, {255, 128, 7, 0xaa}, {255, 128, 7});
    ExpectSetRGB<V24RGB, 3>({255, 128, 7}, {255, 128, 7}, {255, 128, 7});
    // Top 5 bits per channel, red lowest, bit 15 cleared: 0x021f.
    ExpectSetRGB<V16RGBA5551, 2>({255, 128, 7}, {0x1f, 0x02}, {248, 128, 0});
    ExpectSetRGB<V16RGBA5551, 2>({0, 0, 255}, {0x00, 0x7c}, {0, 0, 248});
    ExpectSetRGB<V16RGBA5551, 2>({8, 255, 16}, {0xe1, 0x0b}, {8, 248, 16});
    // Z32: byte 0 ends as blue, bytes 1-3 untouched; read as grey from byte 0.
    ExpectSetRGB<Z32, 4>({1, 2, 3}, {3, 0xaa, 0xaa, 0xaa}, {3, 3, 3});
    // Z24 reads its high byte.
    ExpectSetRGB<Z24, 3>({1, 2, 3}, {1, 2, 3}, {3, 3, 3});
    // Z16 packs red highest: 0x7e00, whose low byte reads 0.
    ExpectSetRGB<Z16, 2>({255, 128, 7}, {0x00, 0x7e}, {0, 0, 0});
    ExpectSetRGB<Z16, 2>({0, 0, 255}, {0x1f, 0x00}, {0x1f, 0x1f, 0x1f});
}

TEST(PixelTypes, SixteenBitAlphaIsNotRead) {
    V16RGBA5551 p{{0xff, 0xff}};
    EXPECT_EQ(p.GetR(), 248);
    EXPECT_EQ(p.GetG(), 248);
    EXPECT_EQ(p.GetB(), 248);
}

TEST(StorageModes, TableRowsAndUnsupportedCodes) {
    struct Row {
        long psm;
        LQZ_PIXELKIND kind;
        long bytes, extra;
    };
    const Row rows[] = {
        {0, LQZ_PIX_V32RGBA, 4, 33},     {1, LQZ_PIX_V24RGB, 3, 43},
        {2, LQZ_PIX_V16RGBA5551, 2, 65}, {10, LQZ_PIX_V16RGBA5551, 2, 65},
        {48, LQZ_PIX_Z32, 4, 33},        {49, LQZ_PIX_Z24, 3, 43},
        {50, LQZ_PIX_Z16, 2, 65},        {58, LQZ_PIX_Z16, 2, 65},
    };
    for (const Row& r : rows) {
        const LQZ_PSMINFO* info = lqzFindPsm(r.psm);
        ASSERT_NE(info, nullptr) << r.psm;
        EXPECT_EQ(info->kind, r.kind) << r.psm;
        EXPECT_EQ(info->bytes, r.bytes) << r.psm;
        EXPECT_EQ(info->extra, r.extra) << r.psm;
        EXPECT_GT(info->extra * info->bytes, 128) << r.psm;
        const long size = lqzWithPixelType(info->kind, [](auto p) { return (long)sizeof(p); });
        EXPECT_EQ(size, r.bytes) << r.psm;
    }
    for (long psm : {-1L, 3L, 4L, 9L, 11L, 19L, 20L, 36L, 44L, 51L, 59L, 64L}) {
        EXPECT_EQ(lqzFindPsm(psm), nullptr) << psm;
    }
}

TEST(TransferBuffers, PixelsStartOnTheNextBoundary) {
    EXPECT_EQ(lqzTransferOffset(0x1000), 128u);
    EXPECT_EQ(lqzTransferOffset(0x1001), 127u);
    EXPECT_EQ(lqzTransferOffset(0x107f), 1u);
    EXPECT_EQ(lqzTransferOffset(0x1080), 128u);
}

// Fills every pixel of odd-sized rectangles from the aligned start: the sanitizer build
// catches a buffer whose extra elements do not cover the move to the boundary.
template <class T>
void FillWholeRectangle(long extra) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{640 * 3 + 1}}) {
        lqzTransferBuffer<T> buffer(count, (size_t)extra);
        EXPECT_EQ((uintptr_t)buffer.start() % 128, 0u);
        std::memset((void*)buffer.start(), 0x5a, count * sizeof(T));
    }
}

TEST(TransferBuffers, HoldTheWholeRectangleAtEveryPixelSize) {
    FillWholeRectangle<V32RGBA>(33);
    FillWholeRectangle<V24RGB>(43);
    FillWholeRectangle<V16RGBA5551>(65);
    FillWholeRectangle<Z32>(33);
    FillWholeRectangle<Z24>(43);
    FillWholeRectangle<Z16>(65);
}

TEST(TransferBuffers, StartZeroed) {
    lqzTransferBuffer<V32RGBA> buffer(16, 33);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(buffer.start()[i].a, 0);
    }
}

}  // namespace
