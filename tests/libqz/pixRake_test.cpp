// The BMP reader and the TGA, PPM and BMP writers: header fields, padding, short files, exact
// output bytes and read-back.
#include "pixRake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "temp_dir.h"

namespace {

using PixRake = TempDirTest;

std::vector<V24RGB> ReadPixels(const char* name, long w, long h) {
    std::vector<V24RGB> pixels(w * h, V24RGB{1, 2, 3});
    long bit = -1, sizeimg = -1;
    EXPECT_EQ(read_bitmap(name, pixels.data(), &w, &h, w * 3, &bit, &sizeimg), 0);
    EXPECT_EQ(bit, -1) << "a pixel read stores nothing";
    return pixels;
}

TEST_F(PixRake, HeaderReadGivesSizeBitsAndImageSize) {
    WriteFile("a.bmp", MakeBmp(3, 2, Pattern));
    ASSERT_EQ(ReadFile("a.bmp").size(), 78u);
    long w = 0, h = 0, bit = 0, sizeimg = 0;
    EXPECT_EQ(read_bitmap<V24RGB>("a.bmp", nullptr, &w, &h, 0, &bit, &sizeimg), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bit, 24);
    EXPECT_EQ(sizeimg, 22);  // 78 - 54 - 2

    // A top-down picture reports its negative height as it stands.
    WriteFile("top.bmp", MakeBmp(2, -3, Pattern));
    read_bitmap<V24RGB>("top.bmp", nullptr, &w, &h, 0, &bit, &sizeimg);
    EXPECT_EQ(h, -3);
}

TEST_F(PixRake, OddWidthsSkipRowPaddingAndFlipRows) {
    for (long w : {1, 2, 3, 4, 5, 7}) {
        const long h = 3;
        WriteFile("p.bmp", MakeBmp((int)w, (int)h, Pattern, 0xee));
        const std::vector<V24RGB> got = ReadPixels("p.bmp", w, h);
        for (long y = 0; y < h; y++) {
            for (long x = 0; x < w; x++) {
                const V24RGB& p = got[y * w + x];
                EXPECT_EQ((Rgb{p.r, p.g, p.b}), Pattern((int)x, (int)y))
                    << "width " << w << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PixRake, PaddingFollowsTheBitsPerPixelField) {
    // The header claims 32 bits per pixel, so no padding is skipped, while every pixel is still
    // read as 3 bytes: the second row read starts with the first row's padding.
    std::vector<unsigned char> f = MakeBmp(3, 2, Pattern, 0xee, 32);
    WriteFile("p.bmp", f);
    const std::vector<V24RGB> got = ReadPixels("p.bmp", 3, 2);
    // The file's first row (the picture's bottom row) lands intact.
    EXPECT_EQ((Rgb{got[3].r, got[3].g, got[3].b}), Pattern(0, 1));
    // The next row begins with the 3 padding bytes.
    EXPECT_EQ((Rgb{got[0].r, got[0].g, got[0].b}), (Rgb{0xee, 0xee, 0xee}));
}

TEST_F(PixRake, MissingBytesReadAsWhite) {
    std::vector<unsigned char> f = MakeBmp(2, 2, [](int, int) { return Rgb{10, 20, 30}; });
    // Keep the bottom row and the blue byte of the top row's first pixel.
    f.resize(54 + 8 + 1);
    WriteFile("short.bmp", f);
    const std::vector<V24RGB> got = ReadPixels("short.bmp", 2, 2);
    EXPECT_EQ((Rgb{got[2].r, got[2].g, got[2].b}), (Rgb{10, 20, 30}));
    EXPECT_EQ((Rgb{got[0].r, got[0].g, got[0].b}), (Rgb{255, 255, 30}));
    EXPECT_EQ((Rgb{got[1].r, got[1].g, got[1].b}), (Rgb{255, 255, 255}));

    // Shorter than the headers: the fields read as zero.
    WriteFile("tiny.bmp", {'B', 'M', 0x10});
    long w = 5, h = 5, bit = 5, sizeimg = 5;
    EXPECT_EQ(read_bitmap<V24RGB>("tiny.bmp", nullptr, &w, &h, 0, &bit, &sizeimg), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bit, 0);
    EXPECT_EQ(sizeimg, 16 - 0 - 2);
}

TEST_F(PixRake, UnopenableFilesAreReported) {
    long w = 0, h = 0, bit = 0, sizeimg = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_bitmap<V24RGB>("none.bmp", nullptr, &w, &h, 0, &bit, &sizeimg), 1);
    const V24RGB px{};
    EXPECT_EQ(write_targa("no/dir.tga", &px, 1, 1, 3), 1);
    EXPECT_EQ(write_ppm("no/dir.ppm", &px, 1, 1, 3, 1), 1);
    EXPECT_EQ(write_bitmap("no/dir.bmp", &px, 1, 1, 3), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open file 'none.bmp'\n"
              "Unable to open file 'no/dir.tga'\n"
              "Unable to open file 'no/dir.ppm'\n"
              "Unable to open file 'no/dir.bmp'\n");
}

// A 2x2 V32RGBA picture in rows of 3 pixels (the third is never written out).
struct SmallPicture {
    V32RGBA px[6] = {{1, 2, 3, 9}, {4, 5, 6, 9},    {99, 99, 99, 99},
                     {7, 8, 9, 9}, {10, 11, 12, 9}, {99, 99, 99, 99}};
    static constexpr long kStride = 3 * 4;
};

TEST_F(PixRake, TargaBytes) {
    SmallPicture pic;
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_targa("a.tga", pic.px, 2, 2, SmallPicture::kStride), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "write_targa, writing tga file \n");
    const std::vector<unsigned char> expect = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  0,  0,  2, 0, 2, 0, 24, 0x20,  // header
        3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10,                        // top row first, BGR
    };
    EXPECT_EQ(ReadFile("a.tga"), expect);
}

TEST_F(PixRake, TargaOfAScreenHasSizeFieldsAndLength) {
    std::vector<Z16> screen(640 * 480);
    testing::internal::CaptureStdout();
    write_targa("s.tga", screen.data(), 640, 480, 640 * 2);
    testing::internal::GetCapturedStdout();
    const std::vector<unsigned char> f = ReadFile("s.tga");
    ASSERT_EQ(f.size(), 18u + 640 * 480 * 3);
    EXPECT_EQ((std::vector<unsigned char>(f.begin() + 12, f.begin() + 16)),
              (std::vector<unsigned char>{0x80, 0x02, 0xe0, 0x01}));
}

TEST_F(PixRake, PpmBinaryAndText) {
    SmallPicture pic;
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_ppm("b.ppm", pic.px, 2, 2, SmallPicture::kStride, 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "write_ppm, writing ppm file \n");
    EXPECT_EQ(ReadText("b.ppm"), std::string("P6\n# ppm-file created by pixRake\n2 2\n255\n") +
                                     "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c");

    // 2x3 pixels: five groups, the break after the fifth, then the sixth with no break.
    std::vector<V24RGB> six(6);
    for (int i = 0; i < 6; i++) {
        six[i].SetRGB(i, 100 + i, 250);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_ppm("t.ppm", six.data(), 2, 3, 6, 0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadText("t.ppm"),
              "P3\n# ascii ppm file created by pixRake\n2 3\n255\n"
              "   0 100 250   1 101 250   2 102 250   3 103 250   4 104 250\n"
              "   5 105 250");
}

TEST_F(PixRake, BitmapBytesWithPadding) {
    // 3x2: rows of 9 pixel bytes and 3 padding bytes, bottom row first.
    std::vector<V24RGB> pic = {{1, 2, 3},    {4, 5, 6},    {7, 8, 9},
                               {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
    EXPECT_EQ(write_bitmap("c.bmp", pic.data(), 3, 2, 9), 0);
    const std::vector<unsigned char> f = ReadFile("c.bmp");
    const std::vector<unsigned char>
        expect =
            {
                'B', 'M', 78, 0,  0,    0,    0,  0,  0,    0,    54, 0,  0, 0,  // file header
                40,  0,   0,  0,  3,    0,    0,  0,  2,    0,    0,  0,  1, 0, 24, 0, 0,
                0,   0,   0,  // size .. compression
                24,  0,   0,  0,  0xce, 0x0e, 0,  0,  0xce, 0x0e, 0,  0,  0, 0, 0,  0, 0,
                0,   0,   0,  12, 11,   10,   15, 14, 13,   18,   17, 16, 0, 0, 0,  // bottom row
                3,   2,   1,  6,  5,    4,    9,  8,  7,    0,    0,  0,            // top row
            };
    EXPECT_EQ(f, expect);
}

TEST_F(PixRake, BitmapSizeFieldsOfAScreen) {
    std::vector<V16RGBA5551> screen(640 * 480);
    write_bitmap("s.bmp", screen.data(), 640, 480, 640 * 2);
    const std::vector<unsigned char> f = ReadFile("s.bmp");
    ASSERT_EQ(f.size(), 921654u);
    EXPECT_EQ(lqzGetLE32(&f[2]), 921654u);
    EXPECT_EQ(lqzGetLE32(&f[34]), 921600u);
}

// Depth buffers come out grey: Z32 and Z16 their low byte, Z24 its high byte.
TEST_F(PixRake, DepthPicturesAreGrey) {
    const Z32 z32[2] = {{{0x11, 0x22, 0x33, 0x44}}, {{0xff, 0, 0, 0}}};
    const Z24 z24[2] = {{{0x11, 0x22, 0x33}}, {{0, 0, 0x80}}};
    const Z16 z16[2] = {{{0x11, 0x22}}, {{0x7f, 0xff}}};
    write_bitmap("z32.bmp", z32, 2, 1, 8);
    write_bitmap("z24.bmp", z24, 2, 1, 6);
    write_bitmap("z16.bmp", z16, 2, 1, 4);
    auto pixels = [](const std::vector<unsigned char>& f) {
        return std::vector<unsigned char>(f.begin() + 54, f.begin() + 60);
    };
    using B = std::vector<unsigned char>;
    EXPECT_EQ(pixels(ReadFile("z32.bmp")), (B{0x11, 0x11, 0x11, 0xff, 0xff, 0xff}));
    EXPECT_EQ(pixels(ReadFile("z24.bmp")), (B{0x33, 0x33, 0x33, 0x80, 0x80, 0x80}));
    EXPECT_EQ(pixels(ReadFile("z16.bmp")), (B{0x11, 0x11, 0x11, 0x7f, 0x7f, 0x7f}));
}

TEST_F(PixRake, WrittenFilesReadBackAndOverwrite) {
    for (long w : {1, 2, 3, 5}) {
        std::vector<V24RGB> pic(w * 4);
        for (long i = 0; i < w * 4; i++) {
            const Rgb c = Pattern((int)(i % w), (int)(i / w));
            pic[i].SetRGB(c.r, c.g, c.b);
        }
        write_bitmap("rt.bmp", pic.data(), w, 4, w * 3);
        long bw = 0, bh = 0, bit = 0, sizeimg = 0;
        read_bitmap<V24RGB>("rt.bmp", nullptr, &bw, &bh, 0, &bit, &sizeimg);
        ASSERT_EQ(bw, w);
        ASSERT_EQ(bh, 4);
        const std::vector<V24RGB> got = ReadPixels("rt.bmp", bw, bh);
        for (long i = 0; i < w * 4; i++) {
            EXPECT_EQ((Rgb{got[i].r, got[i].g, got[i].b}), (Rgb{pic[i].r, pic[i].g, pic[i].b}))
                << "width " << w << " pixel " << i;
        }
    }
    // Writing a 1x1 picture over the 5x4 one leaves only the new picture.
    const V24RGB one{1, 2, 3};
    testing::internal::CaptureStdout();
    write_targa("rt.tga", &one, 1, 1, 3);
    write_targa("rt.tga", &one, 1, 1, 3);
    write_ppm("rt.ppm", &one, 1, 1, 3, 1);
    write_ppm("rt.ppm", &one, 1, 1, 3, 1);
    testing::internal::GetCapturedStdout();
    write_bitmap("rt.bmp", &one, 1, 1, 3);
    EXPECT_EQ(ReadFile("rt.bmp").size(), 54u + 4);
    EXPECT_EQ(ReadFile("rt.tga").size(), 18u + 3);
    EXPECT_EQ(ReadFile("rt.ppm").size(),
              std::string("P6\n# ppm-file created by pixRake\n1 1\n255\n").size() + 3);
}

}  // namespace
