// The front ends start and end cleanly at any moment, with or without a display, while the CPU
// is kept busy: a window closed at any point of its first frames, or the exit frame reached
// with the window open, ends the process with status 0 (never a crash or a hang), the window
// loads no system GL driver (whose static objects exit would take apart under it), and a
// window asked for where there is no display falls back to headless with a message. Each case
// runs many times in a child process of its own.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "host/display.h"
#include "machine_scope.h"
#include "platform/desktop/window.h"
#include "ps2gs.h"

namespace {

using console::host::WindowFrontend;
using console::host::WindowOptions;
using namespace std::chrono_literals;

constexpr int kRuns = 12;

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

bool inDeathTestChild() {
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

// Keeps every core busy at the lowest priority for its lifetime (in the parent only), so the
// children start, draw and end on a loaded machine.
class BusyCpu {
  public:
    BusyCpu() {
        if (inDeathTestChild())
            return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            spinners_.emplace_back([this] {
                setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCpu() {
        stop_.store(true);
        for (auto& t : spinners_)
            t.join();
    }
    BusyCpu(const BusyCpu&) = delete;
    BusyCpu& operator=(const BusyCpu&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// A game's start: a mode, two buffers, the display on.
void startGraphics() {
    setenv("BLOCKBREAK_VSYNC", "unthrottled", 1);
    // The program's machine, built from what is set now, until the process ends.
    static machinetest::ScopedMachine machine;
    ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, 0, PS2_GS_60Hz);
    static ps2_gs_dbuff db;
    ps2_gs_set_dbuff(&db, PS2_GS_PSMCT32, 64, 32, 0, PS2_GS_PSMZ24, 1);
    ps2_gs_start_display(1);
}

// The game's loop: swaps and vertical blanks, until the process is ended for it.
[[noreturn]] void runFrames() {
    static ps2_gs_dbuff db;
    ps2_gs_set_dbuff(&db, PS2_GS_PSMCT32, 64, 32, 0, PS2_GS_PSMZ24, 1);
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    for (int frame = 0; std::chrono::steady_clock::now() < giveUp; ++frame) {
        ps2_gs_swap_dbuff(&db, frame & 1);
        ps2_gs_sync_v(0);
    }
    std::_Exit(1);
}

// The window is opened by the display itself and closed by the user `delay` after it opened,
// while the game's thread draws; with `sound`, while the game plays sound through SDL's audio
// (its dummy driver, heard nowhere), which outlives the window.
void closeAfter(std::chrono::microseconds delay, bool sound = false) {
    setenv("BLOCKBREAK_FRONTEND", "headless", 1);  // the display's own choice, replaced below
    if (sound) {
        setenv("BLOCKBREAK_AUDIO", "sdl", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    startGraphics();
    if (sound) {
        const int dsp = console::devices::soundCard().open("/dev/dsp", O_WRONLY);
        if (dsp < 0)
            std::_Exit(6);
        const std::vector<uint8_t> tone(4000, 0x90);
        if (write(dsp, tone.data(), tone.size()) != static_cast<ssize_t>(tone.size()))
            std::_Exit(7);
    }
    std::string error;
    WindowOptions options;
    options.closeGraceMilliseconds = 10000;  // the game's thread is not busy: it ends it
    auto window = WindowFrontend::open(options, &error);
    if (!window)
        std::_Exit(5);
    WindowFrontend* shown = window.get();
    console::host::theDisplay().useFrontend(std::move(window));
    std::thread user([shown, delay] {
        std::this_thread::sleep_for(delay);
        shown->close();
    });
    user.detach();
    runFrames();
}

// The display opens the window it is told to, and the run ends at a fixed vertical blank.
void exitAtFrame(int frame) {
    setenv("BLOCKBREAK_FRONTEND", "window", 1);
    setenv("BLOCKBREAK_EXIT_FRAME", std::to_string(frame).c_str(), 1);
    startGraphics();
    runFrames();
}

class FrontendLifetimeDeathTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FrontendLifetimeDeathTest, ClosingTheWindowAtAnyMomentEndsWithStatusZero) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    const BusyCpu busy;
    for (int run = 0; run < kRuns; ++run) {
        const auto delay = std::chrono::microseconds(run * 7919 % 120000);
        EXPECT_EXIT(closeAfter(delay), testing::ExitedWithCode(0), "")
            << "closed after " << delay.count() << " us";
    }
}

// SDL's audio still running when the window ends: nothing of SDL's is left behind (the
// sanitizer build's leak check ends the process with an error status otherwise).
TEST_F(FrontendLifetimeDeathTest, ClosingTheWindowWhileSoundPlaysEndsWithStatusZero) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    for (int run = 0; run < 3; ++run) {
        const auto delay = std::chrono::microseconds(20000 + run * 40000);
        EXPECT_EXIT(closeAfter(delay, true), testing::ExitedWithCode(0), "")
            << "closed after " << delay.count() << " us";
    }
}

TEST_F(FrontendLifetimeDeathTest, ExitFrameWithTheWindowOpenEndsWithStatusZero) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    const BusyCpu busy;
    for (int run = 0; run < kRuns; ++run) {
        const int frame = 1 + run * 7 % 40;
        EXPECT_EXIT(exitAtFrame(frame), testing::ExitedWithCode(0), "") << "exit at " << frame;
    }
}

// A window asked for where there is none: no display named, or one nobody serves.
void windowWithoutDisplay(const char* display) {
    if (display) {
        setenv("DISPLAY", display, 1);
    } else {
        unsetenv("DISPLAY");
    }
    unsetenv("WAYLAND_DISPLAY");
    exitAtFrame(3);
}

TEST_F(FrontendLifetimeDeathTest, WindowWithoutADisplayRunsHeadlessWithAMessage) {
    const BusyCpu busy;
    // The message says which display is missing or does not answer.
    const struct {
        const char* display;
        const char* message;
    } cases[] = {
        {nullptr,
         "cannot open the window \\(no display \\(DISPLAY and WAYLAND_DISPLAY are not "
         "set\\)\\); running headless"},
        {":4711",
         "cannot open the window \\(no display answers at DISPLAY=:4711 \\(SDL video: "
         ".+\\)\\); running headless"},
    };
    for (const auto& c : cases) {
        for (int run = 0; run < kRuns / 2; ++run) {
            EXPECT_EXIT(windowWithoutDisplay(c.display), testing::ExitedWithCode(0), c.message)
                << "DISPLAY " << (c.display ? c.display : "unset");
        }
    }
}

// The root of the crashes at exit: nothing the window uses may register static objects of its
// own after the display. The system's GL driver does (Mesa's software rasterizer and LLVM);
// the window draws without it.
TEST(WindowLibraries, TheWindowLoadsNoGlDriver) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    std::string error;
    auto window = WindowFrontend::open(WindowOptions{}, &error);
    ASSERT_TRUE(window) << error;
    auto picture = std::make_shared<console::gs::Picture>();
    picture->width = 4;
    picture->height = 4;
    picture->pixels.assign(16, 0xFF336699u);
    window->present(console::host::Frame{picture, 1.0, 1});
    window->readWindow().get();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* driver : {"libGL.so", "libGLX", "libEGL", "/dri/", "libLLVM"})
            EXPECT_EQ(line.find(driver), std::string::npos) << line;
    }
}

}  // namespace
