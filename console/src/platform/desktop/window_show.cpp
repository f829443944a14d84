// Showing a new window without waiting forever for a window manager.
#include "platform/desktop/window_show.h"

#include <SDL_syswm.h>

namespace console::host {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// How often the mapped state is looked at, and how often the map is asked for again: a window
// manager that lost the first request (it went away with it) sees the next one, and with no
// manager left the server maps the window itself.
constexpr std::chrono::milliseconds kMapPoll{10};
constexpr std::chrono::milliseconds kMapRepeat{1000};

bool mapped(Display* display, Window xwindow) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, xwindow, &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

bool mapWithin(Display* display, Window xwindow, std::chrono::milliseconds limit) {
    for (std::chrono::milliseconds waited{0}; waited <= limit; waited += kMapPoll) {
        if (waited % kMapRepeat == std::chrono::milliseconds{0}) {
            XMapRaised(display, xwindow);
            XFlush(display);
        }
        if (mapped(display, xwindow))
            return true;
        SDL_Delay(static_cast<Uint32>(kMapPoll.count()));
    }
    return mapped(display, xwindow);
}
#endif

}  // namespace

bool showWindowWithin(SDL_Window* window, std::chrono::milliseconds limit) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
        !mapWithin(info.info.x11.display, info.info.x11.window, limit))
        return false;
#else
    (void)limit;
#endif
    // Mapped already: SDL sees that and only does the rest of its show (focus, borders).
    SDL_ShowWindow(window);
    return true;
}

}  // namespace console::host
