// The SDL2 window front end. The window lives on a thread of its own: it shows the newest
// frame the game's thread presented, scaled to fit with black bars (aspect kept, field modes
// at full height), resizable, with F11 or Alt+Enter for full screen, F12 to switch the virtual
// console away and back, and every other event handed to the pad input. Closing it ends the
// process with status 0.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/frontend.h"

namespace console::host {

struct WindowOptions {
    double scale = 1.0;       // window size over the picture size (as shown) at a mode change
    bool fullscreen = false;  // start in full screen
    // When the user closes the window and the game's thread does not reach a vertical blank
    // or swap within this time (it may be busy in a loop of its own), the window thread ends
    // the process itself with quick_exit(0).
    int closeGraceMilliseconds = 500;
};

class WindowFrontend final : public Frontend {
  public:
    // Opens the window; null with *error set when SDL cannot (no display, no video driver).
    static std::unique_ptr<WindowFrontend> open(const WindowOptions& options, std::string* error);
    ~WindowFrontend() override;

    bool wantsPictures() const override { return true; }
    void present(const Frame& frame) override;
    void pollInput() override {}
    bool closeRequested() const override { return closeRequested_.load(); }

    // The window's contents after it has drawn the newest frame, read back from the renderer.
    std::future<gs::Picture> readWindow();
    // Resizes the window (as a user would).
    void resize(int width, int height);
    // Closes the window as its close button does.
    void close();

    struct Session;  // the SDL objects, owned by the window thread

    // Made only by open().
    class Key {
        friend class WindowFrontend;
        Key() = default;
    };
    explicit WindowFrontend(Key) {}

  private:
    void run(WindowOptions options, std::promise<std::string> started);
    void wake() const;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<uint32_t> wakeEvent_{0};  // the SDL event type that wakes the thread

    std::mutex mutex_;  // guards the requests below, handed from other threads
    Frame newest_;
    bool newFrame_ = false;
    std::vector<std::promise<gs::Picture>> reads_;
    int resizeWidth_ = 0;
    int resizeHeight_ = 0;
    bool closeAsked_ = false;
};

}  // namespace console::host
