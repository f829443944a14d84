// Chooses the front end the settings ask for: the SDL window, or headless.
#include "host/frontend_select.h"

#include <cstdio>
#include <string>

#include "host/window.h"

namespace console::host {
std::unique_ptr<Frontend> openFrontend(const settings::DisplaySettings& display) {
    if (display.windowWanted()) {
        std::string error;
        WindowOptions options;
        options.scale = display.windowScale;
        options.fullscreen = display.fullscreen;
        options.pauseOnFocusLoss = display.pauseOnFocusLoss;
        options.screenshotFormat = display.screenshotFormat;
        options.keyMap = display.keyMap;
        if (auto window = WindowFrontend::open(options, &error))
            return window;
        if (display.frontend == settings::FrontendChoice::Window) {
            std::fprintf(stderr, "blockbreak: cannot open the window (%s); running headless\n",
                         error.c_str());
        }
    }
    return std::make_unique<HeadlessFrontend>();
}

}  // namespace console::host
