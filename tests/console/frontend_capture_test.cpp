// Headless output: the settings, PNG capture of shown frames (at chosen vertical blanks, into
// numbered files, or the last one at exit), the exit frame, and letterboxing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "frontend_png.h"
#include "host/capture.h"
#include "host/letterbox.h"
#include "host/png_writer.h"
#include "host/window_fit.h"
#include "machine_scope.h"
#include "platform/desktop/screenshot.h"
#include "ps2gs.h"

namespace {

namespace fs = std::filesystem;
using console::settings::CaptureSettings;
using console::settings::DisplaySettings;
using console::settings::FrontendChoice;
using frontendtest::readPng;

// A 3x2 picture whose six pixels fill every cell in row order; the writer tests use it, and one
// test removes a pixel so the count no longer matches the size.
console::gs::Picture smallPicture() {
    console::gs::Picture picture;
    picture.width = 3;
    picture.height = 2;
    picture.pixels = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF, 0xFF123456};
    return picture;
}

// An empty directory of the test's own. A death test's child runs the test body again: it
// finds the parent's directory through the environment instead of making another.
fs::path freshDirectory(const std::string& name) {
    // Each name has its own variable, so tests sharing a process never share a directory.
    const std::string variable = "FRONTEND_TEST_DIR_" + name;
    if (const char* inherited = std::getenv(variable.c_str()))
        return inherited;
    // The process id keeps two runs of the suite at once from clearing each other's files.
    const fs::path dir = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Overwriting is allowed; a death test's child, which starts the body again, takes the early
    // return above and finds the files its parent will check.
    setenv(variable.c_str(), dir.c_str(), 1);
    return dir;
}

TEST(PngWriter, WritesThePictureAsRgb) {
    const auto dir = freshDirectory("png");
    const auto path = (dir / "small.png").string();
    // The pixels must come back unchanged, so the writer keeps every colour byte exactly.
    ASSERT_TRUE(console::host::writePng(path, smallPicture()));
    const auto back = readPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->pixels, smallPicture().pixels);
}

TEST(PngWriter, ReportsWhatItCannotWriteAndLeavesNoFile) {
    const auto dir = freshDirectory("png_fail");
    std::string error;
    // The parent directory "no" does not exist, so opening fails and the message is filled in.
    EXPECT_FALSE(
        console::host::writePng((dir / "no" / "such.png").string(), smallPicture(), &error));
    EXPECT_FALSE(error.empty());
    // Five pixels for a 3x2 picture: refused before any file is created.
    console::gs::Picture broken = smallPicture();
    broken.pixels.pop_back();
    EXPECT_FALSE(console::host::writePng((dir / "broken.png").string(), broken, &error));
    EXPECT_FALSE(fs::exists(dir / "broken.png"));
}

DisplaySettings settingsOf(const std::map<std::string, std::string>& values) {
    // readSettings asks for each variable by name; nullptr means unset. The pointers handed back
    // stay valid because the map outlives the call.
    return console::settings::readSettings([&](const char* name) -> const char* {
               const auto it = values.find(name);
               return it == values.end() ? nullptr : it->second.c_str();
           })
        .display;
}

TEST(Settings, ReadsEveryVariable) {
    const auto s = settingsOf({{"BLOCKBREAK_FRONTEND", "headless"},
                               {"BLOCKBREAK_VSYNC", "unthrottled"},
                               {"BLOCKBREAK_WINDOW_SCALE", "1.5"},
                               {"BLOCKBREAK_FULLSCREEN", "1"},
                               {"BLOCKBREAK_CAPTURE", "out/f%04d.png"},
                               {"BLOCKBREAK_CAPTURE_FRAME", "3,10"},
                               {"BLOCKBREAK_EXIT_FRAME", "12"},
                               {"BLOCKBREAK_PAUSE_ON_FOCUS_LOSS", "0"}});
    EXPECT_EQ(s.frontend, FrontendChoice::Headless);
    EXPECT_FALSE(s.paced);
    EXPECT_DOUBLE_EQ(s.windowScale, 1.5);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.capture.path, "out/f%04d.png");
    // True because the path holds a %04d conversion.
    EXPECT_TRUE(s.capture.numbered());
    // The frame list is comma-separated, in the order given.
    EXPECT_EQ(s.capture.frames, (std::vector<uint64_t>{3, 10}));
    EXPECT_EQ(s.exitFrame, 12u);
    EXPECT_FALSE(s.pauseOnFocusLoss);

    const auto defaults = settingsOf({});
    EXPECT_EQ(defaults.frontend, FrontendChoice::Auto);
    EXPECT_TRUE(defaults.paced);
    EXPECT_TRUE(defaults.capture.path.empty());
    // The exit frame is optional and empty when the variable is unset.
    EXPECT_FALSE(defaults.exitFrame);
    EXPECT_TRUE(defaults.pauseOnFocusLoss);
}

TEST(Settings, UnreadableValuesFallBackToTheDefaultWithAMessage) {
    // Each pair is tried alone. Refused: a scale of 0 or with a suffix, %s, two conversions, a
    // width of 999, frame 0, an empty list item, a negative frame, and 20 nines, more than the
    // largest 64-bit value of 18446744073709551615.
    const std::pair<const char*, const char*> bad[] = {
        {"BLOCKBREAK_FRONTEND", "sdl"},
        {"BLOCKBREAK_VSYNC", "fast"},
        {"BLOCKBREAK_WINDOW_SCALE", "0"},
        {"BLOCKBREAK_WINDOW_SCALE", "2x"},
        {"BLOCKBREAK_FULLSCREEN", "yes"},
        {"BLOCKBREAK_CAPTURE", "f%s.png"},
        {"BLOCKBREAK_CAPTURE", "f%d%d.png"},
        {"BLOCKBREAK_CAPTURE", "f%999d.png"},
        {"BLOCKBREAK_CAPTURE_FRAME", "0"},
        {"BLOCKBREAK_CAPTURE_FRAME", "3,,4"},
        {"BLOCKBREAK_EXIT_FRAME", "-1"},
        {"BLOCKBREAK_EXIT_FRAME", "99999999999999999999"},
        // The name says the format: PNG, TGA, PPM or BMP, and no other.
        {"BLOCKBREAK_CAPTURE", "shot.jpg"},
        {"BLOCKBREAK_CAPTURE", "frame%d.gif"},
        {"BLOCKBREAK_CAPTURE", "dir.png/shot"},
        {"BLOCKBREAK_CAPTURE", ".png"},
        {"BLOCKBREAK_PAUSE_ON_FOCUS_LOSS", "yes"},
    };
    const DisplaySettings defaults;
    for (const auto& [name, value] : bad) {
        // Captured per case, so each message is checked for its own variable's name.
        testing::internal::CaptureStderr();
        const auto s = settingsOf({{name, value}});
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(name), std::string::npos) << name << "=" << value;
        EXPECT_EQ(s.frontend, defaults.frontend);
        EXPECT_EQ(s.paced, defaults.paced);
        EXPECT_EQ(s.windowScale, defaults.windowScale);
        EXPECT_EQ(s.fullscreen, defaults.fullscreen);
        EXPECT_TRUE(s.capture.path.empty());
        EXPECT_TRUE(s.capture.frames.empty());
        EXPECT_FALSE(s.exitFrame);
        EXPECT_EQ(s.pauseOnFocusLoss, defaults.pauseOnFocusLoss);
    }
    // Any case of the extension is a PNG name.
    EXPECT_EQ(settingsOf({{"BLOCKBREAK_CAPTURE", "out/Shot.PNG"}}).capture.path, "out/Shot.PNG");
}

// Screenshots in the image library's formats: the format's extension, a new name each time,
// the file of that format with the picture's pixels (three bytes each; TGA's blue first, its
// rows top down; BMP's bottom up, padded to four bytes).
TEST(Screenshot, EachFormatTakesItsExtensionAndItsWriter) {
    using console::settings::ImageFormat;
    const auto dir = freshDirectory("shots");
    const auto picture = smallPicture();
    // Builds each file's expected last bytes from the picture: the low byte is red, then green,
    // then blue. With bottomUp, row 0 of the output takes picture row 1.
    const auto bytesOf = [&](bool bgr, bool bottomUp) {
        std::string out;
        for (int row = 0; row < picture.height; ++row) {
            const int y = bottomUp ? picture.height - 1 - row : row;
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t p = picture.pixels[static_cast<size_t>(y * picture.width + x)];
                const char r = static_cast<char>(p), g = static_cast<char>(p >> 8),
                           b = static_cast<char>(p >> 16);
                out += bgr ? std::string{b, g, r} : std::string{r, g, b};
            }
            if (bottomUp)
                out += std::string(3, '\0');  // 9 bytes a row, padded to 12
        }
        return out;
    };
    struct Case {
        ImageFormat format;
        const char* extension;
        std::string head;
        std::string pixels;  // the file's last bytes
    };
    // Only the head and the tail of each file are compared, so header fields between them are not
    // pinned.
    const Case cases[] = {
        {ImageFormat::tga, "tga", std::string("\0\0\x02", 3), bytesOf(true, false)},
        {ImageFormat::ppm, "ppm", "P6\n", bytesOf(false, false)},
        {ImageFormat::bmp, "bmp", "BM", bytesOf(true, true)},
    };
    for (const Case& c : cases) {
        // The same directory serves every format, yet each starts again at 0001, so the next
        // number is counted per extension.
        for (const char* number : {"0001", "0002"}) {
            std::string error;
            const auto path =
                console::host::saveScreenshot(dir.string(), picture, &error, c.format);
            ASSERT_TRUE(path) << error;
            EXPECT_EQ(*path,
                      (dir / (std::string("blockbreak-") + number + "." + c.extension)).string());
            std::ifstream in(*path, std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            // Guards the substr below, which would throw if the file were shorter than the
            // expected pixel bytes.
            ASSERT_GT(bytes.size(), c.pixels.size()) << *path;
            EXPECT_EQ(bytes.substr(0, c.head.size()), c.head) << *path;
            EXPECT_EQ(bytes.substr(bytes.size() - c.pixels.size()), c.pixels) << *path;
        }
    }
}

TEST(FrameCapture, WritesTheChosenFramesUnderTheirNames) {
    const auto dir = freshDirectory("capture");
    auto picture = std::make_shared<const console::gs::Picture>(smallPicture());

    // With a frame list only the listed vertical blanks are written; %03d gives 2 as f002.
    console::host::FrameCapture numbered(CaptureSettings{(dir / "f%03d.png").string(), {2, 4}});
    for (uint64_t vblank = 1; vblank <= 5; ++vblank)
        numbered.onFrame(vblank, picture);
    EXPECT_TRUE(fs::exists(dir / "f002.png"));
    EXPECT_TRUE(fs::exists(dir / "f004.png"));
    EXPECT_FALSE(fs::exists(dir / "f003.png"));

    // A numbered path with no frame list writes every frame it is given: 7 becomes e7.png.
    console::host::FrameCapture every(CaptureSettings{(dir / "e%d.png").string(), {}});
    every.onFrame(7, picture);
    EXPECT_TRUE(fs::exists(dir / "e7.png"));

    // A plain path and no list: only the latest picture is kept, so the empty one at blank 1 is
    // replaced, and the file is written by finish().
    console::host::FrameCapture atExit(CaptureSettings{(dir / "last.png").string(), {}});
    atExit.onFrame(1, std::make_shared<const console::gs::Picture>());
    atExit.onFrame(2, picture);
    EXPECT_FALSE(fs::exists(dir / "last.png")) << "written only when the process ends";
    atExit.finish();
    const auto last = readPng((dir / "last.png").string());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->pixels, picture->pixels);
}

// A headless run of the library: a picture loaded into buffer 0 and swapped in, captured at
// vertical blank 2; the process ends at vertical blank 3 with status 0.
void runHeadless(const std::string& capture, const char* frames) {
    // The variables must be set before the machine is built below, since it reads them then.
    setenv("BLOCKBREAK_FRONTEND", "headless", 1);
    setenv("BLOCKBREAK_VSYNC", "unthrottled", 1);
    setenv("BLOCKBREAK_CAPTURE", capture.c_str(), 1);
    if (frames)
        setenv("BLOCKBREAK_CAPTURE_FRAME", frames, 1);
    setenv("BLOCKBREAK_EXIT_FRAME", "3", 1);
    // The program's machine, built from what is set now, until the process ends.
    static machinetest::ScopedMachine machine;
    // A 64x32 display in 32-bit colour with two buffers, matching the size expectSplitPicture
    // checks.
    ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, 0, PS2_GS_60Hz);
    ps2_gs_dbuff db;
    ps2_gs_set_dbuff(&db, PS2_GS_PSMCT32, 64, 32, 0, PS2_GS_PSMZ24, 1);
    ps2_gs_start_display(1);
    std::vector<uint32_t> pixels(64 * 32);
    // The first 16 rows get one value and the last 16 the other, so the first and last pixels
    // differ.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i < 64 * 16 ? 0x0000FF : 0xFF0000;
    ps2_image img;
    ps2_gs_set_image(&img, 0, 1, PS2_GS_PSMCT32, 0, 0, 64, 32, pixels.data());
    ps2_gs_load_image(&img);
    // Buffer 0, where the image was loaded, becomes the one shown.
    ps2_gs_swap_dbuff(&db, 0);
    // Ten blanks is past exit frame 3, so the process should end inside this loop.
    for (int i = 0; i < 10; ++i)
        ps2_gs_sync_v(0);
    std::fputs("ran past the exit frame\n", stderr);
    // _Exit with status 1 skips destructors and fails the death test's ExitedWithCode(0).
    std::_Exit(1);
}

void expectSplitPicture(const std::string& path) {
    // The first and last pixels come back with a top byte of 0xFF added to the loaded values.
    const auto shot = readPng(path);
    ASSERT_TRUE(shot) << path;
    ASSERT_EQ(shot->width, 64);
    ASSERT_EQ(shot->height, 32);
    EXPECT_EQ(shot->pixels.front(), 0xFF0000FFu);
    EXPECT_EQ(shot->pixels.back(), 0xFFFF0000u);
}

class HeadlessRunDeathTest : public testing::Test {
  protected:
    // The threadsafe style starts the test binary again in the child and runs the body from the
    // start, so freshDirectory must find the parent's directory.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HeadlessRunDeathTest, CapturesAtTheChosenBlankAndEndsAtTheExitFrame) {
    const auto dir = freshDirectory("headless_run");
    const auto path = (dir / "frame%d.png").string();
    // The empty pattern accepts any stderr; only the status is checked, then the files the child
    // left.
    EXPECT_EXIT(runHeadless(path, "2"), testing::ExitedWithCode(0), "");
    expectSplitPicture((dir / "frame2.png").string());
    // Blanks 1 and 3 were not in the list, so no files exist for them.
    EXPECT_FALSE(fs::exists(dir / "frame1.png"));
    EXPECT_FALSE(fs::exists(dir / "frame3.png"));
}

TEST_F(HeadlessRunDeathTest, CapturesTheLastFrameAtExit) {
    const auto dir = freshDirectory("headless_exit");
    const auto path = (dir / "last.png").string();
    // No frame list and a plain path: the picture is written when the exit frame ends the process.
    EXPECT_EXIT(runHeadless(path, nullptr), testing::ExitedWithCode(0), "");
    expectSplitPicture(path);
}

TEST(Letterbox, FitsTheAspectWithBars) {
    struct Case {
        int outW, outH;
        double aspect;
        console::host::Rect expected;
    };
    // 800x480 at 4/3 keeps height 480, width 640, bars of 80 each side. 1920x1080 at 1.25 gives
    // width 1350 and x=(1920-1350)/2=285. In 101x100 the odd column goes to the right: x stays 0.
    const Case cases[] = {
        {640, 480, 4.0 / 3.0, {0, 0, 640, 480}},   // exact fit
        {800, 480, 4.0 / 3.0, {80, 0, 640, 480}},  // bars left and right
        {640, 600, 4.0 / 3.0, {0, 60, 640, 480}},  // bars top and bottom
        {1920, 1080, 1.25, {285, 0, 1350, 1080}},  // 1280x1024 on a wide screen
        {101, 100, 1.0, {0, 0, 100, 100}},         // odd remainder: one column left over
        {0, 100, 1.0, {0, 0, 0, 0}},               // minimised window
    };
    for (const Case& c : cases) {
        const auto r = console::host::letterbox(c.outW, c.outH, c.aspect);
        EXPECT_EQ(r.x, c.expected.x) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.y, c.expected.y) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.w, c.expected.w) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.h, c.expected.h) << c.outW << "x" << c.outH;
    }
}

// The window's place on a desktop: shrunk with its aspect kept so that it fits with its
// frame, centred, never past an edge.
TEST(WindowPlacement, ShrinksAndCentresInsideTheDesktop) {
    using console::host::Borders;
    using console::host::Rect;
    struct Case {
        Rect desktop;
        Borders borders;
        double width, height;
        Rect expected;
    };
    // 1920x1440 is shrunk by 1280/1920 to 1280x960, y=(1024-960)/2=32. The frame case has a top
    // border of 30 and 2 elsewhere: room 1276x992, 992*1.25=1240 wide, x=2+(1276-1240)/2=20. The
    // offset desktop gives 800x300 at y=50+(600-300)/2=200. An unknown desktop leaves the size as
    // asked, at the origin.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, {}, 640, 480, {320, 272, 640, 480}},  // fits: centred
        {{0, 0, 1280, 1024}, {}, 1920, 1440, {0, 32, 1280, 960}},  // scale 3: shrunk
        {{0, 0, 1280, 1024}, {}, 1280, 1024, {0, 0, 1280, 1024}},  // exactly the desktop
        {{0, 0, 1280, 1024}, {30, 2, 2, 2}, 1280, 1024, {20, 30, 1240, 992}},  // with a frame
        {{100, 50, 800, 600}, {}, 1600, 600, {100, 200, 800, 300}},  // offset desktop, wide
        {{0, 0, 0, 0}, {}, 640, 480, {0, 0, 640, 480}},              // desktop not known
    };
    for (const Case& c : cases) {
        const Rect r = console::host::placeWindow(c.desktop, c.borders, c.width, c.height);
        EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(r.w, c.expected.w) << c.width << "x" << c.height;
        EXPECT_EQ(r.h, c.expected.h) << c.width << "x" << c.height;
    }
}

}  // namespace

namespace {

// Random values for every setting: each is read or refused with a message, and what is read
// stays within its range.
TEST(Settings, FuzzedValues) {
    // A fixed seed makes every round the same on each run.
    std::mt19937 random(99);
    // The alphabet holds the characters of the accepted values, so some random values are read and
    // not all refused.
    const std::string alphabet = "0123456789%d,.-+xw/ \tpngheadlsuntr";
    const char* names[] = {"BLOCKBREAK_FRONTEND",     "BLOCKBREAK_VSYNC",
                           "BLOCKBREAK_WINDOW_SCALE", "BLOCKBREAK_FULLSCREEN",
                           "BLOCKBREAK_CAPTURE",      "BLOCKBREAK_CAPTURE_FRAME",
                           "BLOCKBREAK_EXIT_FRAME",   "BLOCKBREAK_PAUSE_ON_FOCUS_LOSS"};
    // Captured once around all rounds so refusal messages do not flood the output; dropped at the
    // end.
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2000; ++round) {
        std::map<std::string, std::string> values;
        for (const char* name : names) {
            std::string value;
            // Lengths run from 0 to 23, so empty values are tried too.
            const size_t length = random() % 24;
            for (size_t i = 0; i < length; ++i)
                value += alphabet[random() % alphabet.size()];
            values[name] = value;
        }
        const auto s = settingsOf(values);
        EXPECT_GE(s.windowScale, 0.25);
        EXPECT_LE(s.windowScale, 8.0);
        if (s.capture.path.find('%') != std::string::npos) {
            EXPECT_TRUE(s.capture.numbered()) << s.capture.path;
            console::host::FrameCapture capture(s.capture);
            // The widths allowed in a conversion are bounded, so even a large frame number makes a
            // name less than 100 characters longer than the pattern.
            EXPECT_LT(capture.fileFor(123456).size(), s.capture.path.size() + 100);
        }
        if (!s.capture.path.empty()) {
            EXPECT_EQ(s.capture.path.substr(s.capture.path.size() - 4), ".png") << s.capture.path;
        }
        // Frame 0 is refused, so every frame left in the list is positive.
        for (uint64_t frame : s.capture.frames)
            EXPECT_GT(frame, 0u);
        if (s.exitFrame) {
            EXPECT_GT(*s.exitFrame, 0u);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
