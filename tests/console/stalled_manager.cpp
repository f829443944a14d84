#include "stalled_manager.h"

#include <X11/Xlib.h>

#include <chrono>

namespace console::test {
namespace {

// Taking the root window's substructure redirect is what makes a client the window manager;
// a second client asking for it gets an error instead.
bool redirectFailed = false;
int noteRedirectError(Display*, XErrorEvent*) {
    redirectFailed = true;
    return 0;
}

}  // namespace

StalledManager::StalledManager(const std::string& display, Then then) : display_(nullptr) {
    // A busy X server now and then drops a new connection while setting it up; one that is
    // there answers a retry.
    for (int attempt = 0; attempt < 20 && display_ == nullptr; ++attempt) {
        display_ = XOpenDisplay(display.c_str());
        if (display_ == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto* x = static_cast<Display*>(display_);
    if (x == nullptr)
        return;
    redirectFailed = false;
    const auto previous = XSetErrorHandler(noteRedirectError);
    XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask);
    XSync(x, False);
    XSetErrorHandler(previous);
    connected_ = !redirectFailed;
    if (!connected_)
        return;
    thread_ = std::thread([this, x, then] {
        XEvent event;
        do
            XNextEvent(x, &event);
        while (event.type != MapRequest);
        requests_.fetch_add(1);
        if (then == Then::leave)
            closeDisplay();
    });
}

StalledManager::~StalledManager() {
    if (thread_.joinable())
        thread_.join();
    closeDisplay();
}

int StalledManager::requests() {
    if (thread_.joinable())
        thread_.join();
    return requests_.load();
}

void StalledManager::closeDisplay() {
    if (display_ != nullptr)
        XCloseDisplay(static_cast<Display*>(display_));
    display_ = nullptr;
}

}  // namespace console::test
