// The desktop's front end: the SDL window the settings ask for, or headless.
#include <cstdio>
#include <string>

#include "platform/desktop/window.h"
#include "platform/platform.h"

namespace console::platform {

// Window when asked for, or by default when DISPLAY or WAYLAND_DISPLAY is set and SDL can open
// a window there; headless otherwise (also, with a message, when an asked-for window fails).
std::unique_ptr<host::Frontend> openFrontend(const settings::DisplaySettings& display, Devices&) {
    if (display.windowWanted()) {
        std::string error;
        host::WindowOptions options;
        options.displayPresent = display.displayPresent;
        options.waylandNamed = display.waylandNamed;
        options.scale = display.windowScale;
        options.fullscreen = display.fullscreen;
        options.pauseOnFocusLoss = display.pauseOnFocusLoss;
        options.screenshotFormat = display.screenshotFormat;
        options.keyMap = display.keyMap;
        if (auto window = host::WindowFrontend::open(options, &error))
            return window;
        if (display.frontend == settings::FrontendChoice::Window) {
            std::fprintf(stderr, "blockbreak: cannot open the window (%s); running headless\n",
                         error.c_str());
        }
    }
    return std::make_unique<host::HeadlessFrontend>();
}

}  // namespace console::platform
