// Showing a new window without waiting forever for a window manager.
#pragma once

#include <SDL.h>

#include <chrono>

namespace console::host {

// Shows a window created hidden. SDL's own show on X11 waits, without a time limit, for the
// server to report the window mapped; when a window manager takes the map request and never
// acts on it (one that dies or restarts at that moment), the caller hangs for good. Here the
// map is asked for again now and then, and the wait ends after `limit`: false then, and the
// window stays hidden. Other window systems show it at once.
bool showWindowWithin(SDL_Window* window, std::chrono::milliseconds limit);

}  // namespace console::host
