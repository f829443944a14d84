// The capture object's file operations: a BMP scaled into graphics memory, and graphics
// memory written as TGA, PPM and BMP, with their log lines, standard output and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "gfxpixel.h"
#include "lqzScreencap.h"
#include "pixRake.h"
#include "temp_dir.h"

namespace {

// Name of the debug log the capture object writes; the tests read it back with ReadText to check
// the lines each operation appends.
const char kLog[] = "lqzScreencapDebug.txt";

// Each test gets the same video mode and a fresh capture object, which is released before the
// temporary directory is torn down.
class ScreencapFiles : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The reset comes before creation so that the transfers and SetTextop64F0 see a known
        // mode; with these arguments it is the mode the other test file calls VESA 640x480.
        ps2_gs_reset(0, 0, 0, 0, 0, PS2_GS_60Hz);
        o_ = lqzScreencapCreate();
    }
    void TearDown() override {
        // Release appends its own line to the log, so it has to run while the directory still
        // exists.
        lqzScreencapRelease(o_);
        TempDirTest::TearDown();
    }

    // Sets the rectangle that Load, Stored and the file operations use. textop64 is its start in
    // graphics memory, and the pixel type follows psm.
    void Rectangle(long w, long h, long psm, long textop64 = 0) {
        o_->SetWidth(w);
        o_->SetHeight(h);
        o_->SetPsm(psm);
        o_->SetTextop64(textop64);
    }

    // The rectangle's current contents in graphics memory, as pixels of T.
    template <class T>
    std::vector<T> Stored() {
        const size_t count = (size_t)o_->width * o_->height;
        // 65 extra elements is the largest value in the storage-mode table, so one buffer size
        // covers the move to the 128-byte boundary for every pixel size.
        lqzTransferBuffer<T> buffer(count, 65);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_EQ(o_->StoreTeximages(buffer.start()), 0);
        // The copy is taken from the aligned start before the buffer is freed on return.
        return std::vector<T>(buffer.start(), buffer.start() + count);
    }
    template <class T>
    void Load(const std::vector<T>& pixels) {
        lqzTransferBuffer<T> buffer(pixels.size(), 65);
        // The pixels are staged in an aligned transfer buffer first, because LoadTeximages reads
        // from the aligned start.
        std::memcpy((void*)buffer.start(), pixels.data(), pixels.size() * sizeof(T));
        ASSERT_EQ(o_->LoadTeximages(buffer.start()), 0);
    }

    // Runs op, returning its result and what it printed on standard output.
    template <class Op>
    std::pair<HQZRESULT, std::string> WithStdout(Op op) {
        testing::internal::CaptureStdout();
        const HQZRESULT r = op();
        return {r, testing::internal::GetCapturedStdout()};
    }

    // The log without its first line (the creation address).
    std::string LogAfterCreate() {
        const std::string log = ReadText(kLog);
        // If the log has no newline, find gives npos and npos + 1 wraps to 0, so the whole log is
        // returned.
        return log.substr(log.find('\n') + 1);
    }

    LPLQZSCREENCAP o_ = nullptr;
};

// The address line: full width, hexadecimal, on a 128-byte boundary, no line break.
void ExpectAddressLine(const std::string& out) {
    std::smatch m;
    // The regex has no multiline flag, so $ anchors at the end of the output and the hex digits
    // must be the last thing printed.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("vmem_ addr:([0-9a-f]+)$"))) << out;
    // Checks that the printed address is a multiple of 128.
    EXPECT_EQ(std::strtoull(m[1].str().c_str(), nullptr, 16) % 128, 0u) << out;
}

TEST_F(ScreencapFiles, ReadLogsRectangleSizeBitsAndImageSize) {
    // 3 x 2 pixels gives padded rows of 12 bytes, so the file is 54 + 24 = 78 bytes. The logged
    // sizeimg of 22 is 78 - 54 - 2.
    WriteFile("p.bmp", MakeBmp(3, 2, Pattern));
    // The log reports the rectangle's 640 x 480, not the picture's 3 x 2, while bit comes from the
    // file header.
    Rectangle(640, 480, 0);
    o_->SetName("p.bmp");
    const auto [result, out] = WithStdout([&] { return o_->ReadImageBMP(); });
    EXPECT_EQ(result, 0);
    ExpectAddressLine(out);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    EXPECT_EQ(LogAfterCreate(), "iWidth = 640\niHeight = 480\nbit = 24\nsizeimg = 22\n");
}

TEST_F(ScreencapFiles, ReadStoresPictureInTheModesPixelType) {
    // At equal sizes the filter's weights are quarters, so channels that are multiples of 4
    // come through exactly.
    WriteFile("u.bmp", MakeBmp(4, 4, [](int, int) { return Rgb{200, 100, 52}; }));
    o_->SetName("u.bmp");
    // Rectangle of 4 x 4 at address 32; psm 0 stores V32RGBA.
    Rectangle(4, 4, 0, 32);
    WithStdout([&] { return lqzScreencap_ReadImageBMP(o_); });
    for (const V32RGBA& p : Stored<V32RGBA>()) {
        EXPECT_EQ((Rgb{p.r, p.g, p.b}), (Rgb{200, 100, 52}));
    }
    // psm 2 and psm 50 both have 2-byte pixels, so both read back as V16RGBA5551.
    for (long psm : {2L, 50L}) {
        Rectangle(4, 4, psm, 32);
        WithStdout([&] { return lqzScreencap_ReadImageBMP(o_); });
        for (const V16RGBA5551& p : Stored<V16RGBA5551>()) {
            if (psm == 2) {
                // Only the top 5 bits of each channel are kept. 200 >> 3 = 25 reads back as 200,
                // 100 >> 3 = 12 reads back as 96, and 52 >> 3 = 6 reads back as 48.
                EXPECT_EQ((Rgb{(unsigned char)p.GetR(), (unsigned char)p.GetG(),
                               (unsigned char)p.GetB()}),
                          (Rgb{200, 96, 48}));
            } else {
                // Z16 packs red highest.
                EXPECT_EQ(p.Value(), (25 << 10) | (12 << 5) | 6);
            }
        }
    }
}

TEST_F(ScreencapFiles, SameSizePictureIsStillResampled) {
    WriteFile("row.bmp", MakeBmp(3, 1, [](int x, int) {
                  const unsigned char red[3] = {100, 200, 50};
                  return Rgb{red[x], 0, 0};
              }));
    o_->SetName("row.bmp");
    // psm 1 stores V24RGB, so r can be read straight from each stored pixel.
    Rectangle(3, 1, 1);
    WithStdout([&] { return o_->ReadImageBMP(); });
    const std::vector<V24RGB> got = Stored<V24RGB>();
    EXPECT_EQ(got[0].r, 100);
    // 150 is the mean of 100 and 200, and the last pixel reads 124 rather than 50: the values are
    // filtered, not copied.
    EXPECT_EQ(got[1].r, 150);
    EXPECT_EQ(got[2].r, 124);
}

TEST_F(ScreencapFiles, TruncatedPictureLoadsWhiteFilled) {
    std::vector<unsigned char> f = MakeBmp(4, 4, [](int, int) { return Rgb{0, 0, 0}; });
    // Rows are 12 bytes with no padding, so 24 data bytes hold exactly two rows.
    f.resize(54 + 2 * 12);  // the bottom two rows only
    WriteFile("cut.bmp", f);
    o_->SetName("cut.bmp");
    Rectangle(4, 4, 1);
    const auto [result, out] = WithStdout([&] { return o_->ReadImageBMP(); });
    EXPECT_EQ(result, 0);
    // White (the filter's truncations take 255 down to 254) above, black below.
    const std::vector<V24RGB> got = Stored<V24RGB>();
    // Index x is the picture's top row, which has no file data; 3 * 4 + x is the bottom row, which
    // came from the file.
    for (int x = 0; x < 4; x++) {
        EXPECT_GE(got[x].r, 254) << x;
        EXPECT_GE(got[x].b, 254) << x;
        EXPECT_EQ(got[3 * 4 + x].r, 0) << x;
    }
}

// Refusals: result 1, a line in the log, and nothing transferred (graphics memory keeps its
// marker and no address line is printed).
TEST_F(ScreencapFiles, UnusablePicturesAndModesAreRefused) {
    // A 1-pixel file whose width and height fields (offsets 18 and 22) claim 30000 each.
    const std::vector<unsigned char> huge = [] {
        std::vector<unsigned char> f = MakeBmp(1, 1, Pattern);
        lqzPutLE32(&f[18], 30000);
        lqzPutLE32(&f[22], 30000);
        return f;
    }();
    struct Case {
        const char* what;
        std::vector<unsigned char> file;  // empty: no file at all
        long psm;
        const char* logTail;
    };
    const Case cases[] = {
        {"missing file", {}, 0, "[ERROR] Unable to open 'x.bmp'!\n"},
        {"zero width", MakeBmp(0, 2, Pattern), 0, "[ERROR] Bad picture size 0 x 2!\n"},
        {"top-down", MakeBmp(2, -2, Pattern), 0, "[ERROR] Bad picture size 2 x -2!\n"},
        {"larger than the file can back", huge, 0, "[ERROR] Bad picture size 30000 x 30000!\n"},
        {"unsupported mode", MakeBmp(2, 2, Pattern), 4, "[ERROR] Nothing mode!\n"},
    };
    for (const Case& c : cases) {
        // Removes the file that the previous case wrote, so the missing-file case really finds
        // none.
        std::filesystem::remove("x.bmp");
        if (!c.file.empty()) {
            WriteFile("x.bmp", c.file);
        }
        // Before each attempt the rectangle is loaded in psm 0 with r = 1, so any transfer by a
        // refused read would change that marker.
        Rectangle(4, 2, 0, 96);
        Load(std::vector<V32RGBA>(8, V32RGBA{1, 2, 3, 4}));
        // The case's mode is set only after Load, so the marker is always written as V32RGBA.
        o_->SetPsm(c.psm);
        o_->SetName("x.bmp");
        // Some refusals also print to standard error. The capture keeps that out of the test
        // output and is discarded.
        testing::internal::CaptureStderr();
        const auto [result, out] = WithStdout([&] { return o_->ReadImageBMP(); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(out, "") << c.what;
        const std::string log = ReadText(kLog);
        // Only the tail is compared, because the log also holds the creation line and the lines
        // from earlier cases.
        EXPECT_EQ(log.substr(log.size() - std::strlen(c.logTail)), c.logTail) << c.what;
        // Back to psm 0, so Stored reads the marker in the same pixel type it was loaded with.
        o_->SetPsm(0);
        for (const V32RGBA& p : Stored<V32RGBA>()) {
            EXPECT_EQ(p.r, 1) << c.what;
        }
    }
}

TEST_F(ScreencapFiles, RectanglesOutsideGraphicsMemoryAreRefused) {
    WriteFile("p.bmp", MakeBmp(2, 2, Pattern));
    // A negative width, and a 4096 x 4096 rectangle, are both refused by the read and by the
    // write.
    for (const auto& [w, h] : {std::pair{-4L, 4L}, std::pair{4096L, 4096L}}) {
        Rectangle(w, h, 0);
        o_->SetName("p.bmp");
        const auto [result, out] = WithStdout([&] { return o_->ReadImageBMP(); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, "");
        o_->SetName("w.bmp");
        // The write also returns 1, prints nothing and creates no file.
        EXPECT_EQ(WithStdout([&] { return o_->WriteImageBMP(); }), std::pair(1L, std::string()));
        EXPECT_FALSE(std::filesystem::exists("w.bmp"));
    }
}

TEST_F(ScreencapFiles, WritesGraphicsMemoryToEveryFormat) {
    Rectangle(3, 2, 0, 128);
    std::vector<V32RGBA> pic(6);
    for (int i = 0; i < 6; i++) {
        // Pixel i is at x = i % 3, y = i / 3, in row-major order from the top.
        const Rgb c = Pattern(i % 3, i / 3);
        pic[i] = V32RGBA{c.r, c.g, c.b, 0};
    }
    Load(pic);

    o_->SetName("o.bmp");
    auto [result, out] = WithStdout([&] { return lqzScreencap_WriteImageBMP(o_); });
    EXPECT_EQ(result, 0);
    ExpectAddressLine(out);
    long w = 3, h = 2, bit = 0, sizeimg = 0;
    std::vector<V24RGB> back(6);
    // The file is read back with the library's reader into 24-bit pixels; the stride of 9 is 3
    // pixels x 3 bytes.
    read_bitmap("o.bmp", back.data(), &w, &h, 9, &bit, &sizeimg);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ((Rgb{back[i].r, back[i].g, back[i].b}), Pattern(i % 3, i / 3)) << i;
    }

    o_->SetName("o.tga");
    std::tie(result, out) = WithStdout([&] { return lqzScreencap_WriteImageTGA(o_); });
    EXPECT_EQ(result, 0);
    // rfind at position 0 tests that the output starts with the TGA message, which is followed by
    // the address line.
    EXPECT_EQ(out.rfind("write_targa, writing tga file \nvmem_ addr:", 0), 0u) << out;
    const std::vector<unsigned char> tga = ReadFile("o.tga");
    // An 18-byte header plus 6 pixels x 3 bytes.
    ASSERT_EQ(tga.size(), 18u + 18);
    // TGA stores BGR with the top row first, so bytes 18 to 20 are pixel (0, 0) reversed.
    EXPECT_EQ((Rgb{tga[20], tga[19], tga[18]}), Pattern(0, 0));

    o_->SetName("o.ppm");
    // Any nonzero binary value (1, 7, -1) gives P6 and only 0 gives P3; each pass overwrites the
    // same file.
    for (long binary : {1L, 7L, -1L, 0L}) {
        std::tie(result, out) = WithStdout([&] { return lqzScreencap_WriteImagePPM(o_, binary); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadText("o.ppm").substr(0, 3), binary ? "P6\n" : "P3\n") << binary;
    }
}

TEST_F(ScreencapFiles, DepthBufferIsWrittenGrey) {
    Rectangle(2, 1, 48, 256);
    // psm 48 stores Z32. For a single row the BMP data starts at byte 54 with pixel 0, and each
    // pixel turns grey from its first byte.
    Load(std::vector<Z32>{{{0x12, 0x34, 0x56, 0x78}}, {{0xfe, 0, 0, 1}}});
    o_->SetName("z.bmp");
    WithStdout([&] { return o_->WriteImageBMP(); });
    const std::vector<unsigned char> f = ReadFile("z.bmp");
    EXPECT_EQ((std::vector<unsigned char>(f.begin() + 54, f.begin() + 60)),
              (std::vector<unsigned char>{0x12, 0x12, 0x12, 0xfe, 0xfe, 0xfe}));
}

TEST_F(ScreencapFiles, UnsupportedModeWritesNothing) {
    Rectangle(2, 2, 4);
    o_->SetName("n.tga");
    using Op = HQZRESULT (*)(LPLQZSCREENCAP);
    // The captureless lambda converts to the same function-pointer type as the two plain calls.
    const Op ops[] = {
        lqzScreencap_WriteImageTGA,
        lqzScreencap_WriteImageBMP,
        [](LPLQZSCREENCAP o) { return lqzScreencap_WriteImagePPM(o, 1); },
    };
    for (Op op : ops) {
        const auto [result, out] = WithStdout([&] { return op(o_); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(std::filesystem::exists("n.tga"));
    // One refusal line per operation, and none of them opens the file.
    EXPECT_EQ(LogAfterCreate(),
              "[ERROR] Nothing mode!\n[ERROR] Nothing mode!\n[ERROR] Nothing mode!\n");
}

TEST_F(ScreencapFiles, UnwritableFileStillSucceeds) {
    Rectangle(2, 2, 0);
    o_->SetName("no/such/dir.bmp");
    testing::internal::CaptureStderr();
    const auto [result, out] = WithStdout([&] { return o_->WriteImageBMP(); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file 'no/such/dir.bmp'\n");
    // The transfer from graphics memory still runs and prints its address, and a file that cannot
    // be opened does not change the result.
    EXPECT_EQ(result, 0);
    ExpectAddressLine(out);
}

#ifdef BLOCKBREAK_TITLE_PICTURE
// The generated title picture loads into a 640 x 480 screen.
TEST_F(ScreencapFiles, TitlePictureLoadsIntoAScreen) {
    o_->SetName(BLOCKBREAK_TITLE_PICTURE);
    // SetTextop64F0 with mode, psm and resolution all 0 sets the 640 x 480 rectangle at address 0
    // in psm 0.
    o_->SetTextop64F0(0, 0, 0);
    const auto [result, out] = WithStdout([&] { return o_->ReadImageBMP(); });
    ASSERT_EQ(result, 0);
    // 640 x 480 x 3 = 921600 data bytes, plus 54 header bytes, gives a file of 921654; minus 56
    // gives the logged 921598.
    EXPECT_EQ(LogAfterCreate(), "iWidth = 640\niHeight = 480\nbit = 24\nsizeimg = 921598\n");
    // Not one flat colour: the lettering and the field stand out from the background.
    std::set<uint32_t> colours;
    for (const V32RGBA& p : Stored<V32RGBA>()) {
        // Packs the three channels into one key so that distinct colours can be counted.
        colours.insert(p.r | (p.g << 8) | (p.b << 16));
    }
    EXPECT_GT(colours.size(), 100u);
}
#endif

}  // namespace
