// The SDL window front end, on a real X display (scripts/test runs the suite under Xvfb, with
// no window manager; without a display these tests are skipped): the picture is shown
// letterboxed and field-mode pictures at full height, the window fits the desktop at every
// scale and mode, full screen covers the screen (also under a window manager, on an X server
// of the test's own) and gives the window its place back, the window keys (F10 screenshot,
// F11, F12, M) and the focus do what they say, the title says what brings the console back,
// and closing the window ends the process with status 0.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "base/vc.h"
#include "core/console.h"
#include "frontend_png.h"
#include "host/display.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/window.h"
#include "ps2gs.h"
#include "stalled_manager.h"

namespace {

using console::host::Frame;
using console::host::Rect;
using console::host::WindowFrontend;
using console::host::WindowOptions;
using console::test::StalledManager;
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
        openWith(WindowOptions{});
    }

    void openWith(WindowOptions options) {
        window.reset();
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
            shot = read.get().contents;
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
            shot = window->readWindow().get().contents;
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

// The window's place as the X server has it. The tests' X server runs no window manager, so
// the window is a child of the root and its geometry is its place on the screen.
std::optional<Rect> serverPlacement() {
    std::FILE* pipe = popen("xwininfo -root -children 2>/dev/null", "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    pclose(pipe);
    static const std::regex line(
        "\"blockbreak[^\n]*\\s([0-9]+)x([0-9]+)\\+(-?[0-9]+)\\+(-?[0-9]+)");
    std::smatch m;
    if (!std::regex_search(text, m, line))
        return std::nullopt;
    return Rect{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
}

}  // namespace

namespace console::host {
bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}
}  // namespace console::host

namespace {

// Reads the window until `done` holds for what it shows and where the X server has it (the
// window system applies a new place a moment later); returns the last reading.
template <class Done>
std::pair<console::host::WindowShot, Rect> settle(WindowFrontend& window, Done done) {
    console::host::WindowShot shot;
    Rect server;
    for (int attempt = 0; attempt < 300; ++attempt) {
        auto read = window.readWindow();
        if (read.wait_for(10s) != std::future_status::ready)
            break;
        shot = read.get();
        server = serverPlacement().value_or(Rect{});
        if (done(shot, server))
            break;
        std::this_thread::sleep_for(20ms);
    }
    return {shot, server};
}

bool inside(const Rect& r, const Rect& area) {
    return r.w > 0 && r.h > 0 && r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w &&
           r.y + r.h <= area.y + area.h;
}

TEST_F(Window, FitsTheDesktopAtEveryScaleAndMode) {
    struct Case {
        int width, height;  // the picture
        double aspect;      // as shown
        double scale;
    };
    const Case cases[] = {
        {640, 480, 4.0 / 3.0, 3.0},   // larger than the desktop: shrunk, not off screen
        {1280, 1024, 1.25, 1.0},      // the largest VESA mode on a screen of that size
        {640, 224, 4.0 / 3.0, 2.0},   // a field mode, shown at full height
        {1024, 768, 4.0 / 3.0, 8.0},  // the largest scale
        {640, 480, 4.0 / 3.0, 0.25},  // the smallest
        {1280, 1024, 1.25, 0.5},
    };
    for (const Case& c : cases) {
        WindowOptions options;
        options.scale = c.scale;
        openWith(options);
        window->present(
            Frame{quadrants(c.width, c.height, kRed, kGreen, kBlue, kWhite), c.aspect, 1});
        const double wantW = c.width * c.scale;
        const double wantH = wantW / c.aspect;
        auto fits = [&](const console::host::WindowShot& shot, const Rect& server) {
            const Rect& d = shot.desktop;
            const Rect& p = shot.placement;
            const bool full = std::abs(p.w - wantW) <= 1 && std::abs(p.h - wantH) <= 1;
            const bool shrunk = (p.w >= d.w - 1 || p.h >= d.h - 1) && p.w <= wantW && p.h <= wantH;
            return server == p && inside(p, d) && std::abs(p.w - p.h * c.aspect) <= 1.5 &&
                   (full || shrunk) && shot.contents.width == p.w && shot.contents.height == p.h;
        };
        const auto [shot, server] = settle(*window, fits);
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at scale " << c.scale << ": window "
                     << server << " on the desktop " << shot.desktop);
        EXPECT_TRUE(fits(shot, server))
            << "placement as SDL has it " << shot.placement << ", contents " << shot.contents.width
            << "x" << shot.contents.height;
        // Centred on the desktop.
        EXPECT_LE(std::abs((server.x - shot.desktop.x) * 2 + server.w - shot.desktop.w), 1);
        EXPECT_LE(std::abs((server.y - shot.desktop.y) * 2 + server.h - shot.desktop.h), 1);
    }
}

// Full screen without a window manager: the window itself covers the screen, and the picture
// is letterboxed into all of it (not a corner of a larger picture).
TEST_F(Window, FullScreenCoversTheScreenWithoutAWindowManager) {
    window->present(Frame{quadrants(64, 48, kRed, kGreen, kBlue, kWhite), 4.0 / 3.0, 1});
    auto windowed = settle(*window, [](const auto& shot, const Rect& server) {
        return server == shot.placement && shot.contents.width == server.w;
    });
    pressKey(SDLK_F11);
    auto covers = [](const console::host::WindowShot& shot, const Rect& server) {
        return shot.fullscreen && server.x == 0 && server.y == 0 && server.w == shot.desktop.w &&
               server.h == shot.desktop.h && shot.contents.width == server.w &&
               shot.contents.height == server.h;
    };
    const auto [full, server] = settle(*window, covers);
    ASSERT_TRUE(covers(full, server)) << "window " << server << ", desktop " << full.desktop;
    const auto box = console::host::letterbox(server.w, server.h, 4.0 / 3.0);
    const auto& contents = full.contents;
    auto at = [&](int x, int y) {
        return contents.pixels[static_cast<size_t>(y) * contents.width + x] | kBlack;
    };
    EXPECT_EQ(at(box.x + box.w / 4, box.y + box.h / 4), kRed);
    EXPECT_EQ(at(box.x + box.w * 3 / 4, box.y + box.h / 4), kGreen);
    EXPECT_EQ(at(box.x + box.w / 4, box.y + box.h * 3 / 4), kBlue);
    EXPECT_EQ(at(box.x + box.w * 3 / 4, box.y + box.h * 3 / 4), kWhite);
    pressKey(SDLK_F11);
    const auto [back, backServer] = settle(*window, [&](const auto& shot, const Rect& s) {
        return !shot.fullscreen && s == windowed.second;
    });
    EXPECT_EQ(backServer, windowed.second) << "F11 again gives the window its place back";
}

// An X server of the test's own: Xvfb on a display number it picks (so the tests that share
// the suite's display are never disturbed), with Openbox managing its windows or with no
// manager. Both are ended with the object.
class OwnDisplay {
  public:
    enum class Manager { openbox, none };
    explicit OwnDisplay(Manager manager) {
        if (std::system("command -v Xvfb >/dev/null && command -v openbox >/dev/null && "
                        "command -v xprop >/dev/null && command -v xwininfo >/dev/null") != 0) {
            missing_ = "Xvfb, openbox, xprop or xwininfo is not installed";
            return;
        }
        int ready[2];
        if (pipe(ready) != 0)
            return;
        server_ = fork();
        if (server_ == 0) {
            close(ready[0]);
            quiet();
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty())
            return;
        name_ = ":" + number;
        if (manager == Manager::none) {
            ready_ = true;
            return;
        }
        manager_ = startOpenbox();
        // The window manager is running once it has announced itself on the root window. On a
        // busy machine a fresh server now and then drops a first connection, and Openbox then
        // exits: it is started again.
        const std::string check =
            "xprop -display " + name_ +
            " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
        for (int attempt = 0; attempt < 1000 && !ready_; ++attempt) {
            ready_ = std::system(check.c_str()) == 0;
            if (ready_)
                break;
            if (manager_ > 0 && waitpid(manager_, nullptr, WNOHANG) == manager_)
                manager_ = startOpenbox();
            std::this_thread::sleep_for(20ms);
        }
    }
    ~OwnDisplay() {
        for (pid_t pid : {manager_, server_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    const std::string& missing() const { return missing_; }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

  private:
    pid_t startOpenbox() const {
        const pid_t pid = fork();
        if (pid == 0) {
            quiet();
            setenv("DISPLAY", name_.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    static void quiet() {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
    }
    std::string missing_;
    std::string name_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    bool ready_ = false;
};

// Points DISPLAY at another server while it lives.
class DisplayOverride {
  public:
    explicit DisplayOverride(const std::string& name) : suite_(std::getenv("DISPLAY")) {
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~DisplayOverride() { setenv("DISPLAY", suite_.c_str(), 1); }
    DisplayOverride(const DisplayOverride&) = delete;
    DisplayOverride& operator=(const DisplayOverride&) = delete;

  private:
    std::string suite_;
};

// A test with DISPLAY pointing at an X server of its own for its whole length.
template <OwnDisplay::Manager kManager>
class OnOwnDisplay : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        display_.emplace(kManager);
        if (!display_->missing().empty())
            GTEST_SKIP() << display_->missing();
        ASSERT_TRUE(display_->ready()) << "no X server or window manager came up on " << name();
        onto_.emplace(name());
    }
    const std::string& name() const { return display_->name(); }

  private:
    std::optional<OwnDisplay> display_;
    std::optional<DisplayOverride> onto_;  // ends before the server does
};
using WindowManaged = OnOwnDisplay<OwnDisplay::Manager::openbox>;
using WindowStalledManager = OnOwnDisplay<OwnDisplay::Manager::none>;

// The window's own area on the screen (inside any frame), as the X server has it.
std::optional<Rect> clientPlacement(const std::string& display) {
    const std::string command = "xwininfo -display " + display + " -name blockbreak 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    pclose(pipe);
    Rect r;
    int found = 0;
    for (const auto& [label, field] :
         {std::pair{"Absolute upper-left X:", &r.x}, std::pair{"Absolute upper-left Y:", &r.y},
          std::pair{"Width:", &r.w}, std::pair{"Height:", &r.h}}) {
        const std::regex line(std::string(label) + "\\s*(-?[0-9]+)");
        std::smatch match;
        if (std::regex_search(text, match, line)) {
            *field = std::stoi(match[1]);
            ++found;
        }
    }
    return found == 4 ? std::optional<Rect>(r) : std::nullopt;
}

// Under a window manager, which frames the window: full screen covers the whole screen from
// its corner, and every return puts the window back where it was.
TEST_F(WindowManaged, FullScreenCoversTheScreenAndReturnsToTheSamePlace) {
    WindowOptions options;
    options.closeGraceMilliseconds = -1;
    std::string error;
    auto window = WindowFrontend::open(options, &error);
    ASSERT_TRUE(window) << error;
    window->present(Frame{quadrants(64, 48, kRed, kGreen, kBlue, kWhite), 4.0 / 3.0, 1});
    // The window's place once the server has it where SDL does.
    auto until = [&](auto done) {
        Rect server;
        for (int attempt = 0; attempt < 500; ++attempt) {
            auto read = window->readWindow();
            if (read.wait_for(10s) != std::future_status::ready)
                break;
            const auto shot = read.get();
            server = clientPlacement(name()).value_or(Rect{});
            if (done(shot, server))
                break;
            std::this_thread::sleep_for(20ms);
        }
        return server;
    };
    const Rect windowed = until([](const console::host::WindowShot& shot, const Rect& server) {
        return !shot.fullscreen && server == shot.placement && shot.contents.width == server.w;
    });
    ASSERT_GT(windowed.w, 0);
    const Rect screen{0, 0, 1280, 1024};
    for (int toggle = 0; toggle < 2; ++toggle) {
        SCOPED_TRACE(toggle);
        pressKey(SDLK_F11);
        EXPECT_EQ(until([&](const auto& shot, const Rect& server) {
                      return shot.fullscreen && server == screen;
                  }),
                  screen);
        pressKey(SDLK_F11);
        EXPECT_EQ(until([&](const auto& shot, const Rect& server) {
                      return !shot.fullscreen && server == windowed;
                  }),
                  windowed);
    }
}

// The map request of the new window taken and then left unanswered: the window asks again;
// with the manager gone the server maps it; with one that keeps every request, opening fails
// after its time limit with a message instead of hanging.
TEST_F(WindowStalledManager, AMapRequestTheManagerNeverAnswersEndsInTime) {
    struct Case {
        StalledManager::Then then;
        bool opens;
    };
    for (const Case c :
         {Case{StalledManager::Then::leave, true}, Case{StalledManager::Then::keep, false}}) {
        SCOPED_TRACE(c.opens);
        StalledManager manager(name(), c.then);
        ASSERT_TRUE(manager.connected());
        WindowOptions options;
        options.closeGraceMilliseconds = -1;
        options.showLimitMilliseconds = 3000;
        std::string error;
        auto window = WindowFrontend::open(options, &error);
        EXPECT_EQ(manager.requests(), 1);
        if (c.opens) {
            EXPECT_TRUE(window) << error;
        } else {
            EXPECT_FALSE(window);
            EXPECT_EQ(error, "the window manager did not show the window within 3 s");
        }
    }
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

// The title while the console is away, once the window shows it.
std::string awayTitle(WindowFrontend& window) {
    std::string title;
    for (int i = 0; i < 400 && title.find("switched away") == std::string::npos; ++i) {
        auto read = window.readWindow();
        if (read.wait_for(10s) != std::future_status::ready)
            break;
        title = read.get().title;
    }
    return title;
}

TEST_F(Window, F12SwitchesTheConsoleAwayAndBack) {
    ASSERT_EQ(ps2_gs_vc_enablevcswitch(countAcquire, countRelease), 0);
    std::string title;
    std::thread user([&] {
        pressKey(SDLK_F12);
        for (int i = 0; i < 2000 && console::vc::phase() != console::vc::Phase::Away; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        title = awayTitle(*window);
        pressKey(SDLK_F12);
    });
    for (int i = 0; i < 4000 && gAcquires.load() == 0; ++i)
        std::this_thread::sleep_for(5ms);
    user.join();
    ps2_gs_vc_enablevcswitch(nullptr, nullptr);
    EXPECT_EQ(gReleases.load(), 1);
    EXPECT_EQ(gAcquires.load(), 1);
    EXPECT_EQ(title, "blockbreak - console switched away (F12 returns)");
}

void pushWindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    SDL_PushEvent(&event);
}

// Keeps the X server's own focus changes out while it lives: a window shown under a server with
// no window manager may gain or lose the focus at any moment, and a real loss after the test's
// return would switch the console away with nothing to bring it back. The events the test
// pushes name no window; the server's name the window they are for. SDL forgets the filter
// when its video stops, so this is made after the window opens; what is already queued is
// filtered too.
class OnlyPushedFocusEvents {
  public:
    OnlyPushedFocusEvents() {
        SDL_SetEventFilter(&keep, nullptr);
        SDL_FilterEvents(&keep, nullptr);
    }
    ~OnlyPushedFocusEvents() { SDL_SetEventFilter(nullptr, nullptr); }
    OnlyPushedFocusEvents(const OnlyPushedFocusEvents&) = delete;
    OnlyPushedFocusEvents& operator=(const OnlyPushedFocusEvents&) = delete;

  private:
    static int SDLCALL keep(void*, SDL_Event* event) {
        const bool focus =
            event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                               event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        return !focus || event->window.windowID == 0 ? 1 : 0;
    }
};

// Losing the focus switches the console away as F12 does, and the focus brings it back; with
// the setting off the focus changes nothing.
TEST_F(Window, FocusLossSwitchesTheConsoleAwayUnlessTurnedOff) {
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause on focus loss" : "setting off");
        WindowOptions options;
        options.pauseOnFocusLoss = pause;
        openWith(options);
        const OnlyPushedFocusEvents onlyPushed;
        gReleases = 0;
        gAcquires = 0;
        ASSERT_EQ(ps2_gs_vc_enablevcswitch(countAcquire, countRelease), 0);
        std::string title;
        std::thread user([&] {
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            window->readWindow().get();  // the window has handled the event
            for (int i = 0; pause && i < 2000 && gReleases.load() == 0; ++i)
                std::this_thread::sleep_for(5ms);
            if (pause)
                title = awayTitle(*window);
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
            window->readWindow().get();
        });
        for (int i = 0; pause && i < 4000 && gAcquires.load() == 0; ++i)
            std::this_thread::sleep_for(5ms);
        user.join();
        ps2_gs_vc_enablevcswitch(nullptr, nullptr);
        EXPECT_EQ(gReleases.load(), pause ? 1 : 0);
        EXPECT_EQ(gAcquires.load(), pause ? 1 : 0);
        EXPECT_EQ(console::vc::phase(), console::vc::Phase::Active);
        // F12 cannot be pressed in a window without the focus: the title says what returns.
        if (pause) {
            EXPECT_EQ(title, "blockbreak - console switched away (the focus returns)");
        }
    }
}

// F10 writes the shown picture (at its own size) under a new name in the game's folder and
// says so; a file already there is never written over.
TEST_F(Window, ScreenshotKeySavesTheShownPictureUnderANewName) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("shots_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "blockbreak-0001.png") << "kept";
    WindowOptions options;
    options.screenshotFolder = dir.string();
    openWith(options);
    const auto picture = quadrants(8, 6, kRed, kGreen, kBlue, kWhite);
    window->present(Frame{picture, 4.0 / 3.0, 1});
    window->readWindow().get();  // shown
    testing::internal::CaptureStderr();
    pressKey(SDLK_F10);
    pressKey(SDLK_F10);
    window->readWindow().get();  // both keys handled
    const std::string said = testing::internal::GetCapturedStderr();
    for (const char* name : {"blockbreak-0002.png", "blockbreak-0003.png"}) {
        const auto shot = frontendtest::readPng((dir / name).string());
        ASSERT_TRUE(shot) << name;
        EXPECT_EQ(shot->width, 8);
        EXPECT_EQ(shot->height, 6);
        EXPECT_EQ(shot->pixels, picture->pixels) << name;
        EXPECT_NE(said.find(name), std::string::npos) << said;
    }
    std::ifstream kept(dir / "blockbreak-0001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    fs::remove_all(dir);
}

TEST_F(Window, MuteKeyTogglesTheHostAudio) {
    ASSERT_FALSE(console::devices::hostAudioMuted());
    pressKey(SDLK_m);
    window->readWindow().get();
    EXPECT_TRUE(console::devices::hostAudioMuted());
    pressKey(SDLK_m);
    window->readWindow().get();
    EXPECT_FALSE(console::devices::hostAudioMuted());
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
