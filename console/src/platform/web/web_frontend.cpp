// The web front end: each shown frame goes to the page's canvas, which scales it to the page
// with its aspect kept; pad input and the tab's visibility come from the page's events, which
// are applied at every vertical blank and at every other turn the browser gets.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/frontend.h"
#include "platform/platform.h"

EM_JS(void, bb_present, (const uint8_t* rgba, int width, int height, double aspect), {
    Module.blockbreakHost.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                                  aspect);
});

namespace console::platform {
namespace {

using host::Frame;

class WebFrontend final : public host::Frontend {
  public:
    explicit WebFrontend(web::Browser& browser) : browser_(browser) {}

    bool wantsPictures() const override { return true; }

    void present(const Frame& frame) override {
        if (!frame.picture || frame.picture->width <= 0 || frame.picture->height <= 0)
            return;
        const gs::Picture& picture = *frame.picture;
        // Pictures hold 0xAABBGGRR words (bytes R, G, B, A), the canvas's order; the video
        // output has no alpha, so every pixel is made opaque.
        rgba_.resize(picture.pixels.size());
        for (std::size_t i = 0; i < picture.pixels.size(); ++i)
            rgba_[i] = picture.pixels[i] | 0xFF000000u;
        bb_present(reinterpret_cast<const uint8_t*>(rgba_.data()), picture.width, picture.height,
                   frame.aspect);
    }

    // The page's input goes to the machine's pads through its own input (web_input); it is
    // applied here, at the blank, as on the desktop.
    void pollInput(devices::PadInput&) override { browser_.applyEvents(); }
    bool closeRequested() const override { return false; }

  private:
    web::Browser& browser_;
    std::vector<uint32_t> rgba_;
};

}  // namespace

// The web build's choice: the page, whatever the settings say.
std::unique_ptr<host::Frontend> openFrontend(const settings::DisplaySettings&, Devices& devices) {
    return std::make_unique<WebFrontend>(devices.browser);
}

}  // namespace console::platform
