// The game as a player meets it: the real binary run headless in a scratch folder with the
// generated data files, driven by pad scripts; checked by exit status, messages, captured
// frames and captured sound.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "run_game.h"

namespace {

using e2e::GameFolder;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

std::optional<Picture> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return p;
}

// Pixel (x, y) of a 24-bit bottom-up BMP file as r, g, b.
std::array<uint8_t, 3> bmpPixel(const std::string& bmp, int x, int y) {
    auto le32 = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint8_t>(bmp[at]) |
                                    static_cast<uint8_t>(bmp[at + 1]) << 8 |
                                    static_cast<uint8_t>(bmp[at + 2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 3])) << 24);
    };
    const int width = le32(18), height = le32(22);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t at =
        54 + stride * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x) * 3;
    return {static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]),
            static_cast<uint8_t>(bmp[at])};
}

// Sample bytes of a WAV file with the canonical 44-byte header.
std::string wavSamples(const std::string& wav) {
    return wav.size() > 44 ? wav.substr(44) : "";
}

// True when `sound`'s samples were played into the capture (a stretch from its middle).
bool soundPlayed(const std::string& capture, const std::string& sound) {
    const std::string samples = wavSamples(sound);
    if (samples.size() < 2048)
        return false;
    const std::string probe = samples.substr(samples.size() / 2, 1024);
    return capture.find(probe) != std::string::npos;
}

// The play field is mostly warm: orange blocks and red brick walls. The title picture is
// mostly dark blue, and an empty frame is the dark clear colour.
bool looksLikePlayField(const Picture& p) {
    size_t warm = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        if (p.rgb[i] > 150 && p.rgb[i] > p.rgb[i + 2] + 60)
            warm++;
    }
    return warm * 3 > p.rgb.size() / 3;  // over a third of the pixels
}

// The overlay's first line starts at (10, 10): some glyph pixel of "Record" is bright.
bool hasOverlayText(const Picture& p) {
    for (int y = 10; y < 26; y++)
        for (int x = 10; x < 74; x++)
            if (p.at(x, y)[0] > 200 && p.at(x, y)[1] > 200 && p.at(x, y)[2] > 200)
                return true;
    return false;
}

TEST(GameEndToEnd, TitleThenARoundIsDrawnAndHeard) {
    GameFolder game;
    game.write("pads.txt", "10 tap start\n+30 tap l2\n");
    const auto result = game.run({}, {{"BLOCKBREAK_PAD_SCRIPT", "pads.txt"},
                                      {"BLOCKBREAK_CAPTURE", "frame%d.png"},
                                      {"BLOCKBREAK_CAPTURE_FRAME", "2,40"},
                                      {"BLOCKBREAK_EXIT_FRAME", "40"},
                                      {"BLOCKBREAK_SOUND_CAPTURE", "sound.wav"}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("dspID="), std::string::npos);
    EXPECT_NE(result.out.find("dsp1ID="), std::string::npos);
    EXPECT_NE(result.out.find("vmem_ addr:"), std::string::npos);

    // The title picture fills the screen. Resampled to its own size it stays within a step
    // or two of the file's pixels (the scaler truncates its sums).
    const auto title = readPng(game / "frame2.png");
    ASSERT_TRUE(title);
    ASSERT_EQ(title->width, 640);
    ASSERT_EQ(title->height, 480);
    const std::string bmp = game.read("title01.bmp");
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 479}}) {
        const auto want = bmpPixel(bmp, x, y);
        const uint8_t* got = title->at(x, y);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(got[c], want[c], 2) << x << "," << y;
    }

    const auto play = readPng(game / "frame40.png");
    ASSERT_TRUE(play);
    EXPECT_TRUE(looksLikePlayField(*play));
    EXPECT_FALSE(looksLikePlayField(*title));
    EXPECT_TRUE(hasOverlayText(*play));

    // The start-up chime played on the blocking device before anything else.
    const std::string capture = game.read("sound.wav");
    EXPECT_TRUE(soundPlayed(capture, game.read("WindowsLogon.wav")));
    EXPECT_FALSE(game.read("lqzScreencapDebug.txt").empty());
}

TEST(GameEndToEnd, BadOptionPrintsUsageAfterTheStartupSound) {
    GameFolder game;
    const auto result = game.run({"-pal", "-PAL"}, {{"BLOCKBREAK_SOUND_CAPTURE", "sound.wav"}});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string name = BLOCKBREAK_EXE;
    const std::string expected = name + ": illegal optopn -PAL\n" + "Usage: " + name +
                                 " [<ii>] [<mode>] [<ff>] [<reso>] [<rate>] [<bpp>] [<z-bpp>]\n"
                                 "    ii: interlace or noninterlace\n        -inter, -nointer\n"
                                 "    mode: video mode\n        -ntsc, -pal, -dtv, -vesa\n"
                                 "    ff: field/frame mode\n        -frame, -field\n"
                                 "    reso: resolution\n        -640x480, -800x600, -1024x768\n"
                                 "    rate: refresh rate\n        -60, -75\n"
                                 "    bpp: color bits per pixel\n        -16, -24, -32\n"
                                 "    z-bpp: depth bits per pixel\n        -z0, -z16, -z24\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_TRUE(soundPlayed(game.read("sound.wav"), game.read("WindowsLogon.wav")));
}

TEST(GameEndToEnd, MissingFilesEndStartUpWithTheirMessages) {
    struct Case {
        const char* removed;
        const char* message;
    };
    for (const Case& c :
         {Case{"flower.elf", "vpuobj_open: No such file or directory\n"},
          Case{"GLASS.WAV", "can't open file.\n"}, Case{"pong.wav", "can't open file.\n"}}) {
        GameFolder game;
        std::filesystem::remove(game / c.removed);
        const auto result = game.run({}, {});
        EXPECT_EQ(result.exitStatus, 1) << c.removed;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.removed << ": " << result.err;
    }
}

TEST(GameEndToEnd, ConsoleSwitchDuringPlayGivesTheDevicesBackAndTakesThemAgain) {
    GameFolder game;
    // Away and back during the round; then a launch must still work, so the pads reopened.
    game.write("pads.txt", "10 tap start\n+30 away\n+30 return\n+20 tap l2\n");
    const auto result = game.run({}, {{"BLOCKBREAK_PAD_SCRIPT", "pads.txt"},
                                      {"BLOCKBREAK_CAPTURE", "after.png"},
                                      {"BLOCKBREAK_CAPTURE_FRAME", "110"},
                                      {"BLOCKBREAK_EXIT_FRAME", "110"},
                                      {"BLOCKBREAK_SOUND_CAPTURE", "sound.wav"}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string capture = game.read("sound.wav");
    EXPECT_TRUE(soundPlayed(capture, game.read("WindowsLogoff.wav")));
    const auto after = readPng(game / "after.png");
    ASSERT_TRUE(after);
    EXPECT_TRUE(looksLikePlayField(*after));
}

TEST(GameEndToEnd, SelectEndsTheRoundAndBringsBackTheTitle) {
    GameFolder game;
    game.write("pads.txt", "10 tap start\n+40 tap select\n+40 tap start\n");
    const auto result = game.run({}, {{"BLOCKBREAK_PAD_SCRIPT", "pads.txt"},
                                      {"BLOCKBREAK_CAPTURE", "frame%d.png"},
                                      {"BLOCKBREAK_EXIT_FRAME", "100"}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Frames in order: the title, the first round, the title again, the second round.
    const auto title = readPng(game / "frame2.png");
    ASSERT_TRUE(title);
    std::vector<char> seen;  // 'T' title, 'P' play field, one letter per change
    for (int frame = 2; frame <= 100; frame++) {
        const auto p = readPng(game / ("frame" + std::to_string(frame) + ".png"));
        ASSERT_TRUE(p) << frame;
        const char kind = p->rgb == title->rgb ? 'T' : looksLikePlayField(*p) ? 'P' : '?';
        if (kind != '?' && (seen.empty() || seen.back() != kind))
            seen.push_back(kind);
    }
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "TPTP");
    // No clear happened, so no record was written.
    EXPECT_FALSE(std::filesystem::exists(game / "recode.dat"));
}

// The GS's loops held to narrower vectors draw a round with the same bits as the widest the
// processor runs: every pixel of the play field, balls launched and the camera turned, but the
// line of the wall-clock time, which differs from run to run. (Highway's portable form is left
// to the GS's own tests: a round of it takes minutes in the sanitizers' build.)
TEST(GameEndToEnd, TheGsVectorsWidthChangesNoPixel) {
    const std::string pads =
        "10 tap start\n20 tap l2\n25 stick 30000 0\n30 tap l1\n35 stick -30000 0\n"
        "40 tap circle\n45 press triangle r1\n50 release triangle r1\n55 stick 0 0\n";
    const int frames[] = {40, 60};
    auto playRound = [&](const std::string& vectors) {
        GameFolder game;
        game.write("pads.txt", pads);
        const auto result = game.run({}, {{"BLOCKBREAK_PAD_SCRIPT", "pads.txt"},
                                          {"BLOCKBREAK_CAPTURE", "frame%d.png"},
                                          {"BLOCKBREAK_CAPTURE_FRAME", "40,60"},
                                          {"BLOCKBREAK_EXIT_FRAME", "60"},
                                          {"BLOCKBREAK_GS_VECTORS", vectors}});
        EXPECT_EQ(result.exitStatus, 0) << vectors << ": " << result.err;
        std::vector<Picture> pictures;
        for (const int frame : frames) {
            auto p = readPng(game / ("frame" + std::to_string(frame) + ".png"));
            EXPECT_TRUE(p) << vectors << " frame " << frame;
            pictures.push_back(p.value_or(Picture{}));
        }
        return pictures;
    };
    // The time's line of text: rows 26 to 41.
    auto differingPixels = [](const Picture& a, const Picture& b) {
        int count = 0;
        for (int y = 0; y < a.height; y++) {
            if (y >= 26 && y < 42)
                continue;
            for (int x = 0; x < a.width; x++)
                count += !std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y));
        }
        return count;
    };

    const auto widest = playRound("widest");
    ASSERT_EQ(widest.size(), std::size(frames));
    for (const Picture& p : widest)
        ASSERT_TRUE(looksLikePlayField(p));
    for (const char* vectors : {"256", "128"}) {
        const auto pictures = playRound(vectors);
        for (size_t i = 0; i < std::size(frames); i++) {
            ASSERT_EQ(pictures[i].width, widest[i].width) << vectors;
            ASSERT_EQ(pictures[i].height, widest[i].height) << vectors;
            EXPECT_EQ(differingPixels(pictures[i], widest[i]), 0)
                << vectors << " frame " << frames[i];
        }
    }
}

}  // namespace
