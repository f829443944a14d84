// The SDL2 window front end, running on a thread of its own.
#include "host/window.h"

#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "api/vc.h"
#include "host/letterbox.h"
#include "host/sdl_input.h"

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

constexpr const char* kTitle = "blockbreak";
constexpr const char* kTitleAway = "blockbreak - console switched away (F12 returns)";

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
#if defined(__SANITIZE_ADDRESS__)
using SystemLibraryAllocations = __lsan::ScopedDisabler;
#else
struct SystemLibraryAllocations {
    SystemLibraryAllocations() {}  // user-provided: an unused object draws no warning
};
#endif

bool isAway(vc::Phase phase) {
    return phase == vc::Phase::Away || phase == vc::Phase::Returning;
}

}  // namespace

struct WindowFrontend::Session {
    WindowOptions options;
    WindowPtr window;
    RendererPtr renderer;
    TexturePtr texture;
    int textureWidth = 0;
    int textureHeight = 0;
    Frame shown;
    bool fullscreen = false;
    int windowedWidth = 0;  // the size to go back to when full screen ends
    int windowedHeight = 0;
    bool returnKeyTaken = false;  // the Return of Alt+Enter: its release is no pad input
    bool dirty = true;
    bool away = false;
    std::optional<Clock::time_point> closedAt;
};

// SDL's video and event queue serve one window thread at a time.
std::atomic<bool> gWindowOpen{false};

std::unique_ptr<WindowFrontend> WindowFrontend::open(const WindowOptions& options,
                                                     std::string* error) {
    if (gWindowOpen.exchange(true)) {
        if (error)
            *error = "a window is already open";
        return nullptr;
    }
    auto frontend = std::make_unique<WindowFrontend>(Key{});
    std::promise<std::string> started;
    auto result = started.get_future();
    frontend->thread_ =
        std::thread(&WindowFrontend::run, frontend.get(), options, std::move(started));
    std::string failure = result.get();
    if (!failure.empty()) {
        frontend->thread_.join();
        gWindowOpen.store(false);
        if (error)
            *error = failure;
        return nullptr;
    }
    return frontend;
}

WindowFrontend::~WindowFrontend() {
    stop_.store(true);
    wake();
    if (thread_.joinable()) {
        thread_.join();
        gWindowOpen.store(false);
    }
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

std::future<gs::Picture> WindowFrontend::readWindow() {
    std::future<gs::Picture> result;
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

void WindowFrontend::wake() const {
    const uint32_t type = wakeEvent_.load();
    if (type == 0)
        return;
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

namespace {

void toggleFullscreen(WindowFrontend::Session& s) {
    s.fullscreen = !s.fullscreen;
    if (s.fullscreen) {
        SDL_GetWindowSize(s.window.get(), &s.windowedWidth, &s.windowedHeight);
    }
    SDL_SetWindowFullscreen(s.window.get(), s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Not every window manager (or none at all) gives the old size back.
    if (!s.fullscreen && s.windowedWidth > 0) {
        SDL_SetWindowSize(s.window.get(), s.windowedWidth, s.windowedHeight);
    }
    s.dirty = true;
}

void toggleConsole() {
    if (vc::phase() == vc::Phase::Active) {
        vc::requestSwitchAway();
    } else {
        vc::requestReturn();
    }
}

bool isReturnKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// Window keys are used here; everything else goes to the pads. True when the event was used.
bool handleKey(WindowFrontend::Session& s, const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    const bool down = key.type == SDL_KEYDOWN;
    if (code == SDLK_F11 || code == SDLK_F12) {
        if (down && !key.repeat) {
            if (code == SDLK_F11) {
                toggleFullscreen(s);
            } else {
                toggleConsole();
            }
        }
        return true;
    }
    if (isReturnKey(code)) {
        if (down && (key.keysym.mod & KMOD_ALT) != 0) {
            if (!key.repeat)
                toggleFullscreen(s);
            s.returnKeyTaken = true;
            return true;
        }
        if (!down && s.returnKeyTaken) {
            s.returnKeyTaken = false;
            return true;
        }
    }
    return false;
}

// The window's size for a newly shown mode: the picture's width times the scale, the height
// from the aspect, shrunk to fit the desktop.
void fitWindowToFrame(WindowFrontend::Session& s, const Frame& frame) {
    if (s.fullscreen || !frame.picture)
        return;
    double width = frame.picture->width * s.options.scale;
    double height = width / frame.aspect;
    SDL_Rect usable;
    const int displayIndex = SDL_GetWindowDisplayIndex(s.window.get());
    if (displayIndex >= 0 && SDL_GetDisplayUsableBounds(displayIndex, &usable) == 0 &&
        usable.w > 0 && usable.h > 0) {
        const double shrink = std::min({1.0, usable.w / width, usable.h / height});
        width *= shrink;
        height *= shrink;
    }
    SDL_SetWindowSize(s.window.get(), std::max(1, static_cast<int>(std::lround(width))),
                      std::max(1, static_cast<int>(std::lround(height))));
}

void upload(WindowFrontend::Session& s, const gs::Picture& picture) {
    if (!s.texture || s.textureWidth != picture.width || s.textureHeight != picture.height) {
        s.texture.reset(SDL_CreateTexture(s.renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                          SDL_TEXTUREACCESS_STREAMING, picture.width,
                                          picture.height));
        s.textureWidth = picture.width;
        s.textureHeight = picture.height;
    }
    // Pictures hold 0xAABBGGRR words: bytes R, G, B, A in memory, which is RGBA32.
    if (s.texture) {
        SDL_UpdateTexture(s.texture.get(), nullptr, picture.pixels.data(), picture.width * 4);
    }
}

void render(WindowFrontend::Session& s, std::vector<std::promise<gs::Picture>>& reads) {
    SDL_Renderer* renderer = s.renderer.get();
    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (!s.away && s.texture) {
        const Rect r = letterbox(outWidth, outHeight, s.shown.aspect);
        const SDL_Rect target{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer, s.texture.get(), nullptr, &target);
    }
    // Read back before presenting: after a present the back buffer's contents are undefined.
    for (auto& read : reads) {
        gs::Picture picture;
        picture.width = outWidth;
        picture.height = outHeight;
        picture.pixels.assign(static_cast<size_t>(outWidth) * outHeight, 0);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, picture.pixels.data(),
                             outWidth * 4);
        read.set_value(std::move(picture));
    }
    reads.clear();
    SDL_RenderPresent(renderer);
    s.dirty = false;
}

}  // namespace

void WindowFrontend::run(WindowOptions options, std::promise<std::string> started) {
    blockSwitchSignal();
    // The game's own signal handling stays in charge (SDL would turn SIGINT into a quit event).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const SystemLibraryAllocations untracked;
    Session s;
    s.options = options;
    s.fullscreen = options.fullscreen;
    bool video = false;
    bool controllers = false;
    {
        video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // Game controllers are a bonus: the keyboard works without them.
        controllers = video && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                             (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        const int width = std::max(1, static_cast<int>(std::lround(640 * options.scale)));
        const int height = std::max(1, static_cast<int>(std::lround(480 * options.scale)));
        if (video) {
            s.window.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                            width, height, flags));
        }
        if (s.window) {
            s.renderer.reset(SDL_CreateRenderer(s.window.get(), -1, SDL_RENDERER_ACCELERATED));
            if (!s.renderer) {
                s.renderer.reset(SDL_CreateRenderer(s.window.get(), -1, SDL_RENDERER_SOFTWARE));
            }
        }
    }
    if (!video) {
        started.set_value(std::string("SDL video: ") + SDL_GetError());
        return;
    }
    if (!s.window || !s.renderer) {
        std::string failure = std::string("SDL window: ") + SDL_GetError();
        s.renderer.reset();
        s.window.reset();
        if (controllers)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        started.set_value(failure);
        return;
    }
    const uint32_t wakeEvent = SDL_RegisterEvents(1);
    wakeEvent_.store(wakeEvent);
    started.set_value("");

    std::vector<std::promise<gs::Picture>> reads;
    while (!stop_.load()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 50) != 0) {
            do {
                if (event.type == wakeEvent)
                    continue;
                switch (event.type) {
                    case SDL_QUIT:
                        closeRequested_.store(true);
                        if (!s.closedAt)
                            s.closedAt = Clock::now();
                        break;
                    case SDL_WINDOWEVENT:
                        s.dirty = true;
                        break;
                    case SDL_KEYDOWN:
                    case SDL_KEYUP:
                        if (!handleKey(s, event.key))
                            handleSdlInput(event);
                        break;
                    default:
                        handleSdlInput(event);
                        break;
                }
            } while (SDL_PollEvent(&event) != 0);
        }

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
        if (frame && frame->picture) {
            const bool newMode = !s.shown.picture ||
                                 s.shown.picture->width != frame->picture->width ||
                                 s.shown.picture->height != frame->picture->height ||
                                 s.shown.aspect != frame->aspect;
            if (newMode)
                fitWindowToFrame(s, *frame);
            upload(s, *frame->picture);
            s.shown = std::move(*frame);
            s.dirty = true;
        }
        if (resizeWidth > 0 && resizeHeight > 0) {
            SDL_SetWindowSize(s.window.get(), resizeWidth, resizeHeight);
            s.dirty = true;
        }
        const bool away = isAway(vc::phase());
        if (away != s.away) {
            s.away = away;
            SDL_SetWindowTitle(s.window.get(), away ? kTitleAway : kTitle);
            s.dirty = true;
        }
        if (s.dirty || !reads.empty())
            render(s, reads);

        // The game's thread ends the process at its next vertical blank; when it is busy
        // elsewhere, the window does it.
        if (s.closedAt && options.closeGraceMilliseconds >= 0 && !stop_.load() &&
            Clock::now() - *s.closedAt >
                std::chrono::milliseconds(options.closeGraceMilliseconds)) {
            std::fflush(nullptr);
            std::quick_exit(0);
        }
    }

    wakeEvent_.store(0);
    s.texture.reset();
    s.renderer.reset();
    s.window.reset();
    if (controllers)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With nothing else of SDL in use (audio may run without a subsystem count of its own),
    // let it free what it keeps for the process: its D-Bus connection, its hints.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0 && SDL_GetCurrentAudioDriver() == nullptr)
        SDL_Quit();
}

}  // namespace console::host
