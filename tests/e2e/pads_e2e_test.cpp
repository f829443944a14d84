// Pad scripts against the real game: one script plays one round, frame for frame, at every
// pacing and in the window; an input recording plays back as the round it recorded; a run of
// a fixed length ends on the title screen too.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "run_game.h"

namespace {

using e2e::GameFolder;
using Settings = std::map<std::string, std::string>;

// A round with something of every kind: launches, paddle and camera moves, a zoom, a switch
// away and back, the title again, a second start.
constexpr const char* kRound =
    "10 tap start\n+15 tap l2\n+3 stick 32767 0\n+20 stick 0 0\n+3 tap l1\n+6 press cross\n"
    "+6 release cross\n+3 tap circle\n+6 press triangle r1\n+8 release triangle r1\n"
    "+6 stick 0 -32767\n+6 stick 0 0\n+6 away\n+3 return\n+6 tap l2\n+12 tap select\n"
    "+10 tap start\n+12 tap l2\n";
constexpr int kRoundFrames = 160;
// Every eighth frame is compared: a body or camera out of step stays out of step for longer,
// and each capture costs a PNG encoding.
constexpr int kFrameStep = 8;

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
};

std::optional<Rgb> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Rgb p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    p.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return p;
}

// The frames of a run, with the line of the round's clock blanked out: the game times a round
// with the wall clock, so that line is the one thing that may differ between runs.
std::vector<Rgb> framesOf(const GameFolder& game, int count) {
    constexpr int kClockTop = 24, kClockBottom = 44;
    std::vector<Rgb> frames;
    for (int n = kFrameStep; n <= count; n += kFrameStep) {
        auto frame = readPng(game / ("f" + std::to_string(n) + ".png"));
        if (!frame) {
            ADD_FAILURE() << "frame " << n << " missing";
            return frames;
        }
        for (int y = kClockTop; y < kClockBottom && y < frame->height; ++y) {
            std::fill_n(frame->bytes.begin() + static_cast<std::ptrdiff_t>(y) * frame->width * 3,
                        frame->width * 3, 0);
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

// Runs the game on `script` for `frames` blanks, capturing every kFrameStep-th.
std::vector<Rgb> play(const GameFolder& game, const std::string& script, int frames,
                      Settings settings) {
    game.write("pads.txt", script);
    std::string list;
    for (int n = kFrameStep; n <= frames; n += kFrameStep)
        list += (list.empty() ? "" : ",") + std::to_string(n);
    settings["BLOCKBREAK_PAD_SCRIPT"] = "pads.txt";
    settings["BLOCKBREAK_CAPTURE"] = "f%d.png";
    settings["BLOCKBREAK_CAPTURE_FRAME"] = list;
    settings["BLOCKBREAK_EXIT_FRAME"] = std::to_string(frames);
    const auto result = game.run({}, settings);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return framesOf(game, frames);
}

void expectSameFrames(const std::vector<Rgb>& want, const std::vector<Rgb>& got, const char* what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (std::size_t n = 0; n < want.size(); ++n)
        ASSERT_TRUE(want[n].bytes == got[n].bytes)
            << what << ": frame " << (n + 1) * kFrameStep << " differs";
}

// The run played a round: the start left the title, and the round's frames change.
void expectARound(const std::vector<Rgb>& frames) {
    ASSERT_GT(frames.size(), 6u);
    EXPECT_FALSE(frames[0].bytes == frames[5].bytes);
    EXPECT_FALSE(frames[5].bytes == frames[6].bytes);
}

TEST(PadScriptEndToEnd, OneScriptPlaysOneRoundAtEveryPacing) {
    GameFolder first, second, third;
    const auto quick = play(first, kRound, kRoundFrames, {});
    expectARound(quick);
    // Paced blanks and sounds played at their rate: the game's calls take their real time.
    const auto paced = play(second, kRound, kRoundFrames,
                            {{"BLOCKBREAK_VSYNC", "paced"}, {"BLOCKBREAK_SOUND_PACE", "playback"}});
    expectSameFrames(quick, paced, "paced");
    // In the window when there is a display, else headless with sounds played at their rate.
    // The window keeps playing without the focus: tests running beside this one open windows
    // of their own on the same display and take it.
    const bool window = std::getenv("DISPLAY") != nullptr;
    const auto other = play(third, kRound, kRoundFrames,
                            {{"BLOCKBREAK_FRONTEND", window ? "window" : "headless"},
                             {"BLOCKBREAK_PAUSE_ON_FOCUS_LOSS", "0"},
                             {"BLOCKBREAK_SOUND_PACE", "playback"}});
    expectSameFrames(quick, other, window ? "window" : "sound paced");
}

TEST(PadScriptEndToEnd, ARecordingPlaysBackTheRoundItRecorded) {
    GameFolder recorded, replayed;
    const auto original =
        play(recorded, kRound, kRoundFrames,
             {{"BLOCKBREAK_PAD_RECORD", "recording.txt"}, {"BLOCKBREAK_SOUND_PACE", "playback"}});
    expectARound(original);
    const std::string recording = recorded.read("recording.txt");
    EXPECT_NE(recording.find("press start"), std::string::npos) << recording;
    const auto again = play(replayed, recording, kRoundFrames, {});
    expectSameFrames(original, again, "replay");
}

TEST(PadScriptEndToEnd, AFixedLengthRunEndsOnTheTitle) {
    GameFolder game;
    // Nobody presses start: the game polls on the title until the run's end.
    const auto result = game.run({}, {{"BLOCKBREAK_CAPTURE", "t%d.png"},
                                      {"BLOCKBREAK_CAPTURE_FRAME", "2,30"},
                                      {"BLOCKBREAK_EXIT_FRAME", "30"}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto shown = readPng(game / "t2.png");
    const auto last = readPng(game / "t30.png");
    ASSERT_TRUE(shown && last);
    EXPECT_TRUE(shown->bytes == last->bytes);
}

}  // namespace
