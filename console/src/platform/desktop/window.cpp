// The SDL2 window front end, running on a thread of its own.
#include "platform/desktop/window.h"

#include <SDL.h>
// GCC says it builds with the address sanitizer by the macro, clang by the feature test.
#if defined(__SANITIZE_ADDRESS__)
#define BLOCKBREAK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCKBREAK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(BLOCKBREAK_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "base/vc.h"
#include "host/process_end.h"
#include "host/window_fit.h"
#include "platform/desktop/screenshot.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/sdl_input.h"
#include "platform/desktop/window_show.h"

namespace console::host {
namespace {

template <auto Destroy>
struct SdlDeleter {
    template <class T>
    void operator()(T* p) const {
        Destroy(p);
    }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_DestroyTexture>>;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultWidth = 640;  // the window's size before the first frame says otherwise
constexpr int kDefaultHeight = 480;
constexpr int kVideoAttempts = 5;
constexpr int kVideoRetryMilliseconds = 50;
// How often the window's thread looks at its events (keys, focus, closing) when no request
// wakes it: a few milliseconds of input delay at most, less than a frame.
constexpr std::chrono::milliseconds kEventPoll{4};
// How long the window waits, at most, for a window manager to announce a window's new frame:
// it takes a moment, longer on a busy machine.
constexpr int kFrameChecks = 400;
constexpr int kFrameCheckMilliseconds = 5;

// Switch requests are for the game's thread; this one never takes them.
void blockSwitchSignal() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
}

// SDL's X11 back end loads X libraries, which register allocations with the display, and
// unloads them again when video stops; the sanitizer build's leak check would then report
// those allocations of the system's libraries as ours. The window thread runs with the leak
// check looking away (memory errors are still caught); its own objects are all owned by RAII.
#if defined(BLOCKBREAK_ADDRESS_SANITIZER)
using SystemLibraryAllocations = __lsan::ScopedDisabler;
#else
struct SystemLibraryAllocations {
    SystemLibraryAllocations() {}  // user-provided: an unused object draws no warning
};
#endif

// SDL keeps per-thread data (the text of its last error) that only SDL_Quit frees, and only
// for the thread that calls it. When the sound outlives the window, SDL_Quit runs on another
// thread, so the window's thread frees its own when it ends.
struct SdlThreadStorage {
    SdlThreadStorage() = default;
    ~SdlThreadStorage() { SDL_TLSCleanup(); }
    SdlThreadStorage(const SdlThreadStorage&) = delete;
    SdlThreadStorage& operator=(const SdlThreadStorage&) = delete;
};

void chooseSdlBackends(bool waylandNamed) {
    // The game's own signal handling stays in charge (SDL would turn SIGINT into a quit event).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Only drivers that put a window on a desktop. Without a display SDL would otherwise go on
    // to its offscreen driver: an invisible "window" drawn by the system's OpenGL driver.
    // Wayland only where WAYLAND_DISPLAY names one: the Wayland library's attempt elsewhere
    // prints an error of its own to standard error at every try.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, waylandNamed ? "x11,wayland" : "x11");
    // The picture is drawn by SDL's software renderer into the window system's shared-memory
    // picture. Without this SDL decides how to back a window by opening a hidden OpenGL window
    // first, which loads the system's GL driver into the process from this thread: that driver
    // (Mesa's software rasterizer and LLVM) makes static objects of its own, which exit then
    // destroys before the display's, under this thread still running.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Full screen is a borderless window over the display: losing the focus must not iconify
    // it (the console is switched away instead, when asked).
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

// SDL says a video driver is "not available" when it finds no display to talk to; with a
// display named, that display is what does not answer, and the message names it.
std::string videoFailure(const std::string& sdlError) {
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        named += (named.empty() ? "" : " or ") + std::string(variable) + "=" + value;
    }
    if (named.empty() || sdlError.find("not available") == std::string::npos)
        return "SDL video: " + sdlError;
    return "no display answers at " + named + " (SDL video: " + sdlError + ")";
}

bool isAway(vc::Phase phase) {
    return phase == vc::Phase::Away || phase == vc::Phase::Returning;
}

bool isReturnKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

Rect toRect(const SDL_Rect& r) {
    return {r.x, r.y, r.w, r.h};
}

// The window that is open, for the exit guard below.
std::atomic<WindowFrontend*> gOpenWindow{nullptr};

// Registered when the first window has opened, so it runs before the destructors of everything
// made before (the display among them) when the program itself calls exit: the window's
// thread is stopped before any object it may use is taken apart.
void closeOpenWindowAtExit() {
    if (WindowFrontend* window = gOpenWindow.load())
        window->shutDown();
}

}  // namespace

// The window thread's SDL objects and what it shows. Closes SDL again when it ends.
struct WindowFrontend::Session {
    Session(const WindowOptions& o, devices::PadInput& padInput)
        : options(o), input(padInput, KeyMap(o.keyMap)) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string open();

    // Events.
    void handle(WindowFrontend& owner, const SDL_Event& event);
    bool handleKey(const SDL_KeyboardEvent& key);
    void handleWindowEvent(const SDL_WindowEvent& event);

    // Window keys.
    void toggleFullscreen();
    void enterFullscreen();
    void leaveFullscreen();
    bool hasFrame() const;
    void awaitFrame(bool framed);
    void toggleConsole();
    void toggleMute();
    void takeScreenshot() const;

    // What is shown.
    void show(Frame frame);
    void updateTitle();
    void render(std::vector<std::promise<WindowShot>>& reads);

    Rect desktop() const;
    Rect fittedPlacement(const Frame& frame) const;
    void place(const Rect& r);

    WindowOptions options;
    SdlInput input;
    bool videoStarted = false;
    bool controllersStarted = false;
    WindowPtr window;
    RendererPtr renderer;
    TexturePtr texture;
    int textureWidth = 0;
    int textureHeight = 0;
    Frame shown;
    bool fullscreen = false;
    std::optional<Rect> windowed;  // the place to go back to when full screen ends
    bool framedWindow = false;     // a window manager framed it before full screen
    bool returnKeyTaken = false;   // the Return of Alt+Enter: its release is no pad input
    bool dirty = true;
    bool away = false;
    bool awayForFocus = false;  // switched away by a focus loss: the focus brings it back
    bool muted = false;
    std::optional<Clock::time_point> closedAt;
};

std::string WindowFrontend::Session::open() {
    if (!options.displayPresent)
        return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    // An X server under load now and then drops a new connection while setting it up (seen
    // with Xvfb: a few in a hundred quick opens); a display that is there answers a retry.
    for (int attempt = 1; !videoStarted && attempt <= kVideoAttempts; ++attempt) {
        videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!videoStarted && attempt < kVideoAttempts)
            SDL_Delay(kVideoRetryMilliseconds);
    }
    if (!videoStarted)
        return videoFailure(SDL_GetError());
    // Game controllers are a bonus: the keyboard works without them.
    controllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    const Rect start = placeWindow(desktop(), Borders{}, kDefaultWidth * options.scale,
                                   kDefaultHeight * options.scale);
    window.reset(
        SDL_CreateWindow("blockbreak", start.x, start.y, start.w, start.h,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window)
        return std::string("SDL window: ") + SDL_GetError();
    if (!showWindowWithin(window.get(), std::chrono::milliseconds(options.showLimitMilliseconds)))
        return "the window manager did not show the window within " +
               std::to_string(options.showLimitMilliseconds / 1000) + " s";
    renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    // A window system without a shared-memory picture for windows (Wayland without X): the
    // renderer SDL picks there.
    if (!renderer)
        renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer)
        return std::string("SDL renderer: ") + SDL_GetError();
    if (options.fullscreen)
        enterFullscreen();
    return "";
}

WindowFrontend::Session::~Session() {
    input.closeControllers();
    texture.reset();
    renderer.reset();
    window.reset();
    if (controllersStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With nothing else of SDL in use (audio may run without a subsystem count of its own),
    // let it free what it keeps for the process: its D-Bus connection, its hints. Audio still
    // playing does it when it ends.
    devices::endSdlIfUnused();
}

void WindowFrontend::Session::handle(WindowFrontend& owner, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            owner.closeRequested_.store(true);
            if (!closedAt)
                closedAt = Clock::now();
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!handleKey(event.key))
                input.handle(event);
            break;
        default:
            input.handle(event);
            break;
    }
}

// Window keys are used here; everything else goes to the pads. True when the event was used.
bool WindowFrontend::Session::handleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    const bool press = key.type == SDL_KEYDOWN && !key.repeat;
    switch (code) {
        case SDLK_F10:
            if (press)
                takeScreenshot();
            return true;
        case SDLK_F11:
            if (press)
                toggleFullscreen();
            return true;
        case SDLK_F12:
            if (press)
                toggleConsole();
            return true;
        case SDLK_m:
            if (press)
                toggleMute();
            return true;
        default:
            break;
    }
    if (isReturnKey(code)) {
        if (key.type == SDL_KEYDOWN && (key.keysym.mod & KMOD_ALT) != 0) {
            if (!key.repeat)
                toggleFullscreen();
            returnKeyTaken = true;
            return true;
        }
        if (key.type == SDL_KEYUP && returnKeyTaken) {
            returnKeyTaken = false;
            return true;
        }
    }
    return false;
}

void WindowFrontend::Session::handleWindowEvent(const SDL_WindowEvent& event) {
    dirty = true;
    if (!options.pauseOnFocusLoss)
        return;
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        if (vc::phase() == vc::Phase::Active && vc::requestSwitchAway())
            awayForFocus = true;
    } else if (event.event == SDL_WINDOWEVENT_FOCUS_GAINED && awayForFocus) {
        awayForFocus = false;
        vc::requestReturn();
    }
}

void WindowFrontend::Session::toggleFullscreen() {
    if (fullscreen) {
        leaveFullscreen();
    } else {
        enterFullscreen();
    }
    dirty = true;
}

// Full screen is a borderless window over the whole display, placed by the window itself: it
// works the same with a window manager (which treats such a window as full screen) and
// without one (where SDL's own full-screen request, a message to the window manager, would
// not resize the window at all).
//
// On X, SDL moves a window by its frame: from the place asked for it subtracts the frame the
// window manager last announced. A window manager announces the frame of a window whose
// border was switched on or off a moment later, so the window is moved only once SDL knows
// its new frame: moved with the old one, full screen would start above and left of the screen
// by the old frame, and each return would put the frame where the window was.
void WindowFrontend::Session::enterFullscreen() {
    Rect current;
    SDL_GetWindowPosition(window.get(), &current.x, &current.y);
    SDL_GetWindowSize(window.get(), &current.w, &current.h);
    windowed = current;
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window.get()));
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0)
        return;
    fullscreen = true;
    framedWindow = hasFrame();
    SDL_SetWindowBordered(window.get(), SDL_FALSE);
    if (framedWindow)
        awaitFrame(false);
    SDL_SetWindowResizable(window.get(), SDL_FALSE);
    place(toRect(bounds));
    SDL_RaiseWindow(window.get());
}

void WindowFrontend::Session::leaveFullscreen() {
    fullscreen = false;
    SDL_SetWindowBordered(window.get(), SDL_TRUE);
    if (framedWindow)
        awaitFrame(true);
    SDL_SetWindowResizable(window.get(), SDL_TRUE);
    if (windowed)
        place(*windowed);
}

bool WindowFrontend::Session::hasFrame() const {
    Borders b;
    if (SDL_GetWindowBordersSize(window.get(), &b.top, &b.left, &b.bottom, &b.right) != 0)
        return false;
    return b.top != 0 || b.left != 0 || b.bottom != 0 || b.right != 0;
}

// Takes in the window system's news until SDL has the window framed or not, as asked. A window
// manager that never says gives up the wait after a bound.
void WindowFrontend::Session::awaitFrame(bool framed) {
    for (int check = 0; check < kFrameChecks && hasFrame() != framed; ++check) {
        SDL_Delay(kFrameCheckMilliseconds);
        SDL_PumpEvents();
    }
}

void WindowFrontend::Session::toggleConsole() {
    awayForFocus = false;
    if (vc::phase() == vc::Phase::Active) {
        vc::requestSwitchAway();
    } else {
        vc::requestReturn();
    }
}

void WindowFrontend::Session::toggleMute() {
    muted = !muted;
    devices::setHostAudioMuted(muted);
    updateTitle();
}

void WindowFrontend::Session::takeScreenshot() const {
    if (!shown.picture) {
        std::fprintf(stderr, "blockbreak: no screenshot: nothing is shown yet\n");
        return;
    }
    std::string error;
    if (auto path = saveScreenshot(options.screenshotFolder, *shown.picture, &error,
                                   options.screenshotFormat)) {
        std::fprintf(stderr, "blockbreak: screenshot saved as %s\n", path->c_str());
    } else {
        std::fprintf(stderr, "blockbreak: cannot save the screenshot: %s\n", error.c_str());
    }
}

Rect WindowFrontend::Session::desktop() const {
    const int index = window ? std::max(0, SDL_GetWindowDisplayIndex(window.get())) : 0;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0)
        return {};
    return toRect(usable);
}

// The window's place for a newly shown mode: the picture's width times the scale, the height
// from the aspect, shrunk and centred to fit the desktop with the window's frame.
Rect WindowFrontend::Session::fittedPlacement(const Frame& frame) const {
    const double width = frame.picture->width * options.scale;
    Borders borders;
    if (window && !fullscreen &&
        SDL_GetWindowBordersSize(window.get(), &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
        borders = Borders{};
    }
    return placeWindow(desktop(), borders, width, width / frame.aspect);
}

void WindowFrontend::Session::place(const Rect& r) {
    SDL_SetWindowSize(window.get(), r.w, r.h);
    SDL_SetWindowPosition(window.get(), r.x, r.y);
    dirty = true;
}

void WindowFrontend::Session::show(Frame frame) {
    const bool newMode = !shown.picture || shown.picture->width != frame.picture->width ||
                         shown.picture->height != frame.picture->height ||
                         shown.aspect != frame.aspect;
    if (newMode) {
        const Rect fitted = fittedPlacement(frame);
        if (fullscreen) {
            windowed = fitted;  // the size this mode gets when full screen ends
        } else {
            place(fitted);
        }
    }
    const gs::Picture& picture = *frame.picture;
    if (!texture || textureWidth != picture.width || textureHeight != picture.height) {
        texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                        SDL_TEXTUREACCESS_STREAMING, picture.width,
                                        picture.height));
        textureWidth = picture.width;
        textureHeight = picture.height;
    }
    // Pictures hold 0xAABBGGRR words: bytes R, G, B, A in memory, which is RGBA32.
    if (texture)
        SDL_UpdateTexture(texture.get(), nullptr, picture.pixels.data(), picture.width * 4);
    shown = std::move(frame);
    dirty = true;
}

void WindowFrontend::Session::updateTitle() {
    std::string title = "blockbreak";
    if (away)
        title += awayForFocus ? " - console switched away (the focus returns)"
                              : " - console switched away (F12 returns)";
    if (muted)
        title += " - muted (M)";
    SDL_SetWindowTitle(window.get(), title.c_str());
}

void WindowFrontend::Session::render(std::vector<std::promise<WindowShot>>& reads) {
    SDL_Renderer* r = renderer.get();
    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(r, &outWidth, &outHeight);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (!away && texture) {
        const Rect box = letterbox(outWidth, outHeight, shown.aspect);
        const SDL_Rect target{box.x, box.y, box.w, box.h};
        SDL_RenderCopy(r, texture.get(), nullptr, &target);
    }
    // Read back before presenting: after a present the back buffer's contents are undefined.
    for (auto& read : reads) {
        WindowShot shot;
        shot.contents.width = outWidth;
        shot.contents.height = outHeight;
        shot.contents.pixels.assign(static_cast<size_t>(outWidth) * outHeight, 0);
        SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, shot.contents.pixels.data(),
                             outWidth * 4);
        SDL_GetWindowPosition(window.get(), &shot.placement.x, &shot.placement.y);
        SDL_GetWindowSize(window.get(), &shot.placement.w, &shot.placement.h);
        shot.desktop = desktop();
        shot.fullscreen = fullscreen;
        shot.title = SDL_GetWindowTitle(window.get());
        read.set_value(std::move(shot));
    }
    reads.clear();
    SDL_RenderPresent(r);
    dirty = false;
}

std::unique_ptr<WindowFrontend> WindowFrontend::open(const WindowOptions& options,
                                                     std::string* error) {
    // SDL's video and event queue serve one window thread at a time.
    WindowFrontend* none = nullptr;
    auto frontend = std::make_unique<WindowFrontend>(Key{});
    if (!gOpenWindow.compare_exchange_strong(none, frontend.get())) {
        if (error)
            *error = "a window is already open";
        return nullptr;
    }
    std::promise<std::string> started;
    auto result = started.get_future();
    frontend->thread_ =
        std::thread(&WindowFrontend::run, frontend.get(), options, std::move(started));
    std::string failure = result.get();
    if (!failure.empty()) {
        frontend->shutDown();
        if (error)
            *error = failure;
        return nullptr;
    }
    static std::once_flag guardRegistered;
    std::call_once(guardRegistered, [] { std::atexit(closeOpenWindowAtExit); });
    return frontend;
}

WindowFrontend::~WindowFrontend() {
    shutDown();
}

void WindowFrontend::shutDown() {
    stop_.store(true);
    wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    WindowFrontend* self = this;
    gOpenWindow.compare_exchange_strong(self, nullptr);
}

void WindowFrontend::present(const Frame& frame) {
    bool wasNew;
    {
        std::lock_guard lock(mutex_);
        wasNew = newFrame_;
        newest_ = frame;
        newFrame_ = true;
    }
    if (!wasNew)
        wake();
}

std::future<WindowShot> WindowFrontend::readWindow() {
    std::future<WindowShot> result;
    {
        std::lock_guard lock(mutex_);
        reads_.emplace_back();
        result = reads_.back().get_future();
    }
    wake();
    return result;
}

void WindowFrontend::resize(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        resizeWidth_ = width;
        resizeHeight_ = height;
    }
    wake();
}

void WindowFrontend::close() {
    {
        std::lock_guard lock(mutex_);
        closeAsked_ = true;
    }
    wake();
}

void WindowFrontend::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    requested_.notify_one();
}

void WindowFrontend::run(WindowOptions options, std::promise<std::string> started) {
    blockSwitchSignal();
    chooseSdlBackends(options.waylandNamed);
    const SystemLibraryAllocations untracked;
    const SdlThreadStorage threadStorage;
    Session s(options, input_);
    if (std::string failure = s.open(); !failure.empty()) {
        started.set_value(failure);
        return;
    }
    started.set_value("");

    std::vector<std::promise<WindowShot>> reads;
    while (!stop_.load()) {
        // The thread sleeps on its own requests and looks at the window's events every few
        // milliseconds. It never waits inside SDL: while a thread waits there, every event
        // pushed from another thread (ours or SDL's own) makes SDL send an X event to the
        // window, and one sent as this thread takes the window down was an X error that
        // ends the process.
        {
            std::unique_lock lock(mutex_);
            requested_.wait_for(lock, kEventPoll, [&] { return woken_; });
            woken_ = false;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            s.handle(*this, event);

        // The requests of other threads.
        std::optional<Frame> frame;
        int resizeWidth = 0;
        int resizeHeight = 0;
        bool closeAsked = false;
        {
            std::lock_guard lock(mutex_);
            if (newFrame_)
                frame = std::move(newest_);
            newFrame_ = false;
            for (auto& read : reads_)
                reads.push_back(std::move(read));
            reads_.clear();
            std::swap(resizeWidth, resizeWidth_);
            std::swap(resizeHeight, resizeHeight_);
            std::swap(closeAsked, closeAsked_);
        }
        if (closeAsked) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        if (frame && frame->picture)
            s.show(std::move(*frame));
        if (resizeWidth > 0 && resizeHeight > 0)
            s.place(placeWindow(s.desktop(), Borders{}, resizeWidth, resizeHeight));
        if (const bool away = isAway(vc::phase()); away != s.away) {
            s.away = away;
            s.updateTitle();
            s.dirty = true;
        }
        if (s.dirty || !reads.empty())
            s.render(reads);

        // The game's thread ends the process at its next vertical blank or swap; when it is
        // busy elsewhere (the title waits for the start button without either), this thread
        // does it.
        if (s.closedAt && options.closeGraceMilliseconds >= 0 && !stop_.load() &&
            Clock::now() - *s.closedAt >
                std::chrono::milliseconds(options.closeGraceMilliseconds)) {
            endProcessAtOnce(0);
        }
    }
}

}  // namespace console::host
