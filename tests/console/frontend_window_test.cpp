// The SDL window front end, on a real X display (scripts/test runs the suite under Xvfb;
// without a display these tests are skipped): the picture is shown letterboxed and field-mode
// pictures at full height, and closing the window ends the process with status 0.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "api/vc.h"
#include "host/display.h"
#include "host/window.h"
#include "ps2gs.h"

namespace {

using console::host::Frame;
using console::host::WindowFrontend;
using console::host::WindowOptions;
using namespace std::chrono_literals;

// Also picks SDL's software renderer: the GL driver of a virtual X server allocates on threads
// of its own and is unloaded at the end, which the sanitizer build's leak check reports; the
// window's own code is the same with either renderer.
bool haveDisplay() {
    setenv("SDL_RENDER_DRIVER", "software", 0);
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

std::shared_ptr<const console::gs::Picture> quadrants(int w, int h, uint32_t tl, uint32_t tr,
                                                      uint32_t bl, uint32_t br) {
    auto picture = std::make_shared<console::gs::Picture>();
    picture->width = w;
    picture->height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            picture->pixels.push_back(bottom ? (right ? br : bl) : (right ? tr : tl));
        }
    }
    return picture;
}

class Window : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        WindowOptions options;
        options.closeGraceMilliseconds = -1;  // never end the test process
        std::string error;
        window = WindowFrontend::open(options, &error);
        ASSERT_TRUE(window) << error;
    }

    // The window's contents once it has the given size (a window manager may take a moment).
    console::gs::Picture contentsAt(int w, int h) {
        window->resize(w, h);
        console::gs::Picture shot;
        for (int attempt = 0; attempt < 200; ++attempt) {
            auto read = window->readWindow();
            if (read.wait_for(10s) != std::future_status::ready)
                break;
            shot = read.get();
            if (shot.width == w && shot.height == h)
                break;
            std::this_thread::sleep_for(20ms);
        }
        return shot;
    }

    std::unique_ptr<WindowFrontend> window;
};

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

TEST_F(Window, ShowsThePictureLetterboxed) {
    window->present(Frame{quadrants(64, 64, kRed, kGreen, kBlue, kWhite), 1.0, 1});
    const auto shot = contentsAt(400, 200);
    ASSERT_EQ(shot.width, 400);
    ASSERT_EQ(shot.height, 200);
    auto at = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y) * 400 + x] | kBlack; };
    // A square picture in a 2:1 window: 100-pixel bars left and right.
    EXPECT_EQ(at(50, 100), kBlack);
    EXPECT_EQ(at(350, 100), kBlack);
    EXPECT_EQ(at(150, 50), kRed);
    EXPECT_EQ(at(250, 50), kGreen);
    EXPECT_EQ(at(150, 150), kBlue);
    EXPECT_EQ(at(250, 150), kWhite);
}

TEST_F(Window, FieldPictureIsShownAtFullHeight) {
    // 64 x 16 lines shown at 4:3, as a field mode's buffer is.
    window->present(Frame{quadrants(64, 16, kRed, kRed, kBlue, kBlue), 4.0 / 3.0, 1});
    const auto shot = contentsAt(320, 240);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    auto at = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y) * 320 + x] | kBlack; };
    EXPECT_EQ(at(160, 10), kRed);
    EXPECT_EQ(at(160, 100), kRed);
    EXPECT_EQ(at(160, 140), kBlue);
    EXPECT_EQ(at(160, 230), kBlue);
    EXPECT_EQ(at(5, 230), kBlue) << "no bars: the picture fills the 4:3 window";
}

void pressKey(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
    for (Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }
}

TEST_F(Window, FullScreenKeysToggleFullScreen) {
    window->present(Frame{quadrants(64, 48, kRed, kGreen, kBlue, kWhite), 4.0 / 3.0, 1});
    const auto windowed = contentsAt(320, 240);
    ASSERT_EQ(windowed.width, 320);
    // The window's contents once its width is no longer `from` after the key.
    auto afterKey = [&](SDL_Keycode key, Uint16 modifiers, int from) {
        pressKey(key, modifiers);
        console::gs::Picture shot;
        for (int attempt = 0; attempt < 100; ++attempt) {
            shot = window->readWindow().get();
            if (shot.width != from)
                break;
            std::this_thread::sleep_for(20ms);
        }
        return shot;
    };
    const auto full = afterKey(SDLK_F11, KMOD_NONE, 320);
    EXPECT_GT(full.width, 320);
    const auto back = afterKey(SDLK_RETURN, KMOD_LALT, full.width);
    EXPECT_EQ(back.width, 320) << "Alt+Enter leaves full screen again";
}

// F12 switches the virtual console away; the window keeps running and a second F12 brings
// it back. The test's thread is the game's: it sleeps in the switch while away.
std::atomic<int> gReleases{0}, gAcquires{0};
int countRelease() {
    return ++gReleases, 0;
}
int countAcquire() {
    return ++gAcquires, 0;
}

TEST_F(Window, F12SwitchesTheConsoleAwayAndBack) {
    ASSERT_EQ(ps2_gs_vc_enablevcswitch(countAcquire, countRelease), 0);
    std::thread user([] {
        pressKey(SDLK_F12);
        for (int i = 0; i < 2000 && console::vc::phase() != console::vc::Phase::Away; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        pressKey(SDLK_F12);
    });
    for (int i = 0; i < 4000 && gAcquires.load() == 0; ++i)
        std::this_thread::sleep_for(5ms);
    user.join();
    ps2_gs_vc_enablevcswitch(nullptr, nullptr);
    EXPECT_EQ(gReleases.load(), 1);
    EXPECT_EQ(gAcquires.load(), 1);
}

class WindowDeathTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// The game's thread keeps waiting for vertical blanks: the close ends the process there.
void closeWhileRunning() {
    setenv("BLOCKBREAK_FRONTEND", "headless", 1);  // the display's own choice, replaced below
    std::string error;
    auto window = WindowFrontend::open(WindowOptions{}, &error);
    if (!window)
        std::_Exit(5);
    WindowFrontend* shown = window.get();
    console::host::theDisplay().useFrontend(std::move(window));
    shown->close();
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < giveUp)
        ps2_gs_sync_v(0);
    std::_Exit(1);
}

// The game's thread is busy in a loop of its own: the window thread ends the process.
void closeWhileBusy() {
    std::string error;
    WindowOptions options;
    options.closeGraceMilliseconds = 100;
    auto window = WindowFrontend::open(options, &error);
    if (!window)
        std::_Exit(5);
    window->close();
    std::this_thread::sleep_for(20s);
    std::_Exit(1);
}

TEST_F(WindowDeathTest, ClosingEndsTheProcessWithStatusZero) {
    EXPECT_EXIT(closeWhileRunning(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(closeWhileBusy(), testing::ExitedWithCode(0), "");
}

}  // namespace
