// The pad script: its text format, the player (its clock of vertical blanks, taps held until a
// poll, switches away), the input recording's lines, and a script file driving the pads in a
// fresh process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/vblank.h"
#include "core/console.h"
#include "devices/pad_recording.h"
#include "devices/pad_script.h"
#include "platform/desktop/pads.h"

namespace console::devices {

// Readable steps in failure messages.
std::ostream& operator<<(std::ostream& os, const PadStep& s) {
    return os << "{vblank " << s.vblank << ", pad " << s.pad << ", action "
              << static_cast<int>(s.action) << ", number " << s.number << ", value " << s.value
              << "}";
}

}  // namespace console::devices

namespace {

using console::devices::PadScriptPlayer;
using console::devices::PadStep;
using console::devices::parsePadScript;
using Action = PadStep::Action;

PadStep step(uint64_t vblank, Action action, int number = 0, int value = 0, int pad = 0) {
    PadStep s;
    s.vblank = vblank;
    s.action = action;
    s.number = number;
    s.value = value;
    s.pad = pad;
    return s;
}

PadStep tapRelease(uint64_t vblank, int button) {
    PadStep s = step(vblank, Action::release, button);
    s.afterPoll = true;
    return s;
}

TEST(PadScriptParse, ValidLines) {
    struct Case {
        const char* text;
        std::vector<PadStep> steps;
    };
    const std::vector<Case> cases = {
        {"10 press start", {step(10, Action::press, 9)}},
        {"10 press 0 l1 r2 31",
         {step(10, Action::press, 0), step(10, Action::press, 4), step(10, Action::press, 7),
          step(10, Action::press, 31)}},
        {"  7\tpad1  release  cross  # let go\r", {step(7, Action::release, 1, 0, 1)}},
        {"5 tap circle", {step(5, Action::press, 3), tapRelease(6, 3)}},
        {"3 axis 1 -32768", {step(3, Action::axis, 1, -32768)}},
        {"3 stick 32767 -5", {step(3, Action::axis, 0, 32767), step(3, Action::axis, 1, -5)}},
        {"100 away\n+60 return", {step(100, Action::away), step(160, Action::back)}},
        {"# comment only\n\n20 press 1\n+5 release 1\n+0 press 2",
         {step(20, Action::press, 1), step(25, Action::release, 1), step(25, Action::press, 2)}},
        // Steps are ordered by vertical blank, those of one blank as written.
        {"30 press 1\n10 press 2\n30 release 3\n10 release 4",
         {step(10, Action::press, 2), step(10, Action::release, 4), step(30, Action::press, 1),
          step(30, Action::release, 3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto script = parsePadScript(c.text);
        EXPECT_TRUE(script.errors.empty()) << script.errors.front();
        EXPECT_EQ(script.steps, c.steps);
    }
}

TEST(PadScriptParse, BadLinesAreReportedAndSkipped) {
    const auto script = parsePadScript(
        "10 press start\n"
        "x press 1\n"
        "12 jump\n"
        "13 press\n"
        "14 press 32\n"
        "15 press lx\n"
        "16 axis 2 0\n"
        "17 axis 0 40000\n"
        "18 stick 1\n"
        "19 away now\n"
        "20 pad2 press 1\n"
        "21\n"
        "99999999999999999999 press 1\n"
        "+5 release start\n");
    const std::vector<std::string> expected = {
        "line 2: bad vertical-blank number \"x\"",
        "line 3: unknown command \"jump\"",
        "line 4: \"press\" needs at least one button",
        "line 5: unknown button \"32\"",
        "line 6: unknown button \"lx\"",
        "line 7: axis must be 0 or 1",
        "line 8: axis value out of -32768..32767",
        "line 9: \"stick\" needs two numbers",
        "line 10: \"away\" takes no arguments",
        "line 11: unknown command \"pad2\"",
        "line 12: missing command",
        "line 13: bad vertical-blank number \"99999999999999999999\"",
    };
    EXPECT_EQ(script.errors, expected);
    // A relative step counts from the last good one.
    EXPECT_EQ(script.steps,
              (std::vector<PadStep>{step(10, Action::press, 9), step(15, Action::release, 9)}));
}

// Seeded mutations of a valid script, and plain random bytes: the parser reports or skips,
// never crashes, and its results keep their promises.
TEST(PadScriptParse, FuzzedTextIsHandled) {
    const std::string seed =
        "10 press start\n+2 release start\n30 pad1 stick -32767 100\n40 tap l2 r1\n"
        "50 axis 0 0\n60 away\n+30 return\n";
    std::mt19937 rng(77);
    for (int i = 0; i < 3000; ++i) {
        std::string text = seed;
        if (i % 4 == 0) {
            text.assign(static_cast<std::size_t>(rng() % 300), '\0');
            for (char& c : text)
                c = static_cast<char>(rng());
        } else {
            for (int e = 0; e < 1 + static_cast<int>(rng() % 6); ++e) {
                const std::size_t at = rng() % text.size();
                switch (rng() % 3) {
                    case 0:
                        text[at] = static_cast<char>(rng());
                        break;
                    case 1:
                        text.erase(at, rng() % 8);
                        break;
                    default:
                        text.insert(at, 1, "0123456789+-# \n\tx"[rng() % 17]);
                        break;
                }
                if (text.empty())
                    text = "\n";
            }
        }
        const auto script = parsePadScript(text);
        const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
        for (const auto& error : script.errors) {
            ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
            ASSERT_LE(std::stol(error.substr(5)), lines) << error;
        }
        for (std::size_t s = 0; s < script.steps.size(); ++s) {
            const auto& st = script.steps[s];
            ASSERT_TRUE(st.pad == 0 || st.pad == 1);
            if (s > 0) {
                ASSERT_LE(script.steps[s - 1].vblank, st.vblank);
            }
            if (st.action == Action::axis) {
                ASSERT_TRUE(st.number == 0 || st.number == 1);
                ASSERT_TRUE(st.value >= -32768 && st.value <= 32767);
            } else if (st.action == Action::press || st.action == Action::release) {
                ASSERT_TRUE(st.number >= 0 && st.number < 32);
            }
        }
    }
}

// Records what the player does, with polls of the pads counted by hand.
struct RecordingTarget final : PadScriptPlayer::Target {
    void apply(const PadStep& s) override { applied.push_back(s); }
    uint64_t polls(int pad) override { return pollCount[pad]; }
    bool countsPolls(int pad) override { return open[pad]; }
    std::vector<PadStep> applied;
    uint64_t pollCount[2] = {};
    bool open[2] = {true, true};
};

TEST(PadScriptPlayer, StepsRunAtTheirBlanksAndATapLastsUntilAPoll) {
    RecordingTarget target;
    PadScriptPlayer player(
        parsePadScript("0 press 1\n2 tap start\n2 pad1 tap l1\n5 axis 0 9\n").steps, target);
    player.onVblank();  // 1: the step at 0
    EXPECT_EQ(target.applied, (std::vector<PadStep>{step(0, Action::press, 1)}));
    player.onVblank();  // 2: both presses
    ASSERT_EQ(target.applied.size(), 3u);
    // Pad 0 is polled, pad 1 is not: only pad 0's release comes at 3.
    target.pollCount[0]++;
    player.onVblank();
    ASSERT_EQ(target.applied.size(), 4u);
    EXPECT_EQ(target.applied.back(), tapRelease(3, 9));
    player.onVblank();  // 4: still no poll of pad 1
    EXPECT_EQ(target.applied.size(), 4u);
    EXPECT_FALSE(player.done());
    // A pad nobody holds open cannot see a press: its release is not held any longer.
    target.open[1] = false;
    player.onVblank();  // 5: the held release, then the axis
    EXPECT_EQ(std::vector<PadStep>(target.applied.begin() + 4, target.applied.end()),
              (std::vector<PadStep>{[] {
                                        PadStep s = tapRelease(3, 4);
                                        s.pad = 1;
                                        return s;
                                    }(),
                                    step(5, Action::axis, 0, 9)}));
    EXPECT_TRUE(player.done());
    EXPECT_EQ(player.clock(), 5u);
}

TEST(PadScriptPlayer, WhatHappensWhileAwayRunsWithTheSwitch) {
    RecordingTarget target;
    PadScriptPlayer player(parsePadScript("2 away\n+10 press 2\n+20 return\n+5 press 3\n").steps,
                           target);
    player.onVblank();
    EXPECT_TRUE(target.applied.empty());
    player.onVblank();  // 2: the switch, what the script does meanwhile, and the return
    EXPECT_EQ(target.applied,
              (std::vector<PadStep>{step(2, Action::away), step(12, Action::press, 2),
                                    step(32, Action::back)}));
    // The steps after the return keep their own blanks.
    for (int blank = 3; blank < 37; ++blank)
        player.onVblank();
    EXPECT_EQ(target.applied.size(), 3u);
    player.onVblank();
    EXPECT_EQ(target.applied.back(), step(37, Action::press, 3));
}

TEST(PadRecording, LinesPlayBackAsTheChangesTheyRecord) {
    struct Case {
        uint64_t vblank;
        int pad;
        js_event event;
        const char* line;
    };
    const std::vector<Case> cases = {
        {7, 0, {0, 1, JS_EVENT_BUTTON, 9}, "7 press start"},
        {8, 1, {0, 0, JS_EVENT_BUTTON, 2}, "8 pad1 release square"},
        {9, 0, {0, 1, JS_EVENT_BUTTON, 17}, "9 press 17"},
        {10, 0, {0, -32768, JS_EVENT_AXIS, 1}, "10 axis 1 -32768"},
    };
    for (const auto& c : cases) {
        const std::string line = console::devices::PadRecorder::stepLine(c.vblank, c.pad, c.event);
        EXPECT_EQ(line, c.line);
        const auto script = parsePadScript(line);
        ASSERT_EQ(script.steps.size(), 1u) << line;
        EXPECT_EQ(script.steps[0].vblank, c.vblank);
        EXPECT_EQ(script.steps[0].pad, c.pad);
        EXPECT_EQ(script.steps[0].number, c.event.number);
    }
}

// A script file named by the settings drives the pads through the vertical-blank listeners
// of the program's machine. It runs in a child process: the script starts with the machine.
TEST(PadScriptFile, DrivesThePadsAndReportsBadLines) {
    // Death tests re-run this program for the one test: no console thread is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / ("pads_" + std::to_string(getpid()) + ".txt");
    std::ofstream(path) << "1 press start l1\n2 bogus\n3 release start\n3 stick -32767 0\n";
    setenv("BLOCKBREAK_PAD_SCRIPT", path.c_str(), 1);
    EXPECT_EXIT(
        {
            using console::devices::pads;
            for (uint64_t blank = 1; blank <= 3; ++blank)
                console::theConsole().vblanks().notify(blank);
            std::exit(pads().buttons(0) == 0x10u && pads().axis(0, 0) == -32767 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "pad script .* line 2: unknown command \"bogus\"");
    setenv("BLOCKBREAK_PAD_SCRIPT", (path.string() + ".absent").c_str(), 1);
    EXPECT_EXIT((console::theConsole(), std::exit(0)), testing::ExitedWithCode(0),
                "cannot read pad script .*absent");
    unsetenv("BLOCKBREAK_PAD_SCRIPT");
    std::filesystem::remove(path);
}

}  // namespace
