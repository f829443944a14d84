// The SDL2 window front end. The window lives on a thread of its own: it shows the newest
// frame the game's thread presented, scaled to fit with black bars (aspect kept, field modes
// at full height), resizable, always placed inside the desktop, with F11 or Alt+Enter for full
// screen, F12 to switch the virtual console away and back (losing the focus does the same),
// F10 for a screenshot, M to mute the host's audio. Every other event becomes pad input,
// gathered on the window's thread and handed to the pads on the game's thread at each vertical
// blank. Closing it asks the game's thread to end the process with status 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/frontend.h"
#include "host/letterbox.h"
#include "host/pad_input_queue.h"
#include "settings/settings.h"

namespace console::host {

struct WindowOptions {
    // Whether DISPLAY or WAYLAND_DISPLAY names a display, and whether WAYLAND_DISPLAY does:
    // without one the window does not try, and Wayland is tried only where one is named.
    bool displayPresent = true;
    bool waylandNamed = false;
    double scale = 1.0;       // window size over the picture size (as shown) at a mode change
    bool fullscreen = false;  // start in full screen
    // Switch the virtual console away while the window has lost the focus.
    bool pauseOnFocusLoss = false;
    // Where F10 writes its screenshots (the game's folder by default).
    std::string screenshotFolder = ".";
    settings::ImageFormat screenshotFormat = settings::ImageFormat::png;
    // The keyboard's keys for the pad's controls that differ from the controls table.
    std::vector<settings::KeyMapEntry> keyMap;
    // When the user closes the window and the game's thread does not reach a vertical blank
    // or swap within this time (it may be busy in a loop of its own), the process is ended
    // from the window's thread at once (endProcessAtOnce). Negative: never.
    int closeGraceMilliseconds = 500;
    // How long a new window may take to be shown: a window manager answers in milliseconds, a
    // busy one in a second or two. One that never shows it makes opening fail after this.
    int showLimitMilliseconds = 20000;
};

// What the window shows, read back from its thread: the contents as drawn and the place the
// window has on the screen (as the window system reports it).
struct WindowShot {
    gs::Picture contents;
    Rect placement;
    Rect desktop;  // the usable area of the window's display
    bool fullscreen = false;
    std::string title;
};

class WindowFrontend final : public Frontend {
  public:
    // Opens the window; null with *error set when SDL cannot (no display, no video driver).
    static std::unique_ptr<WindowFrontend> open(const WindowOptions& options, std::string* error);
    ~WindowFrontend() override;

    bool wantsPictures() const override { return true; }
    void present(const Frame& frame) override;
    void pollInput(devices::PadInput& pads) override { input_.deliverTo(pads); }
    bool closeRequested() const override { return closeRequested_.load(); }

    // The window's contents after it has drawn the newest frame, and its place.
    std::future<WindowShot> readWindow();
    // Resizes the window (as a user would).
    void resize(int width, int height);
    // Closes the window as its close button does.
    void close();

    // Stops the window's thread and closes the window (also done by the destructor).
    void shutDown();

    struct Session;  // the SDL objects, owned by the window thread

    // Made only by open().
    class Key {
        friend class WindowFrontend;
        Key() = default;
    };
    explicit WindowFrontend(Key) {}

  private:
    void run(WindowOptions options, std::promise<std::string> started);
    void wake();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeRequested_{false};
    PadInputQueue input_;  // filled by the window's thread

    friend struct Session;
    std::mutex mutex_;  // guards the requests below, handed from other threads
    std::condition_variable requested_;
    bool woken_ = false;  // a request or the stop since the thread last looked
    Frame newest_;
    bool newFrame_ = false;
    std::vector<std::promise<WindowShot>> reads_;
    int resizeWidth_ = 0;
    int resizeHeight_ = 0;
    bool closeAsked_ = false;
};

}  // namespace console::host
