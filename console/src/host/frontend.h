// The fixed interface between the console's display and a host front end (an SDL window, or
// nothing at all when headless): everything that crosses between them goes through it. The
// display presents each frame, takes the input gathered since the last blank and asks whether
// the user wants out; the process itself is ended by the display, on the game's thread.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/pad_input.h"
#include "gs/gs.h"

namespace console::host {

// One shown frame: the picture of the shown buffer and the aspect the screen shows it at
// (a picture of a field mode is stretched to full height by that).
struct Frame {
    std::shared_ptr<const gs::Picture> picture;
    double aspect = 4.0 / 3.0;  // width over height on the screen
    uint64_t vblank = 0;        // count of vertical blanks so far
};

class Frontend {
  public:
    virtual ~Frontend() = default;

    // False when the front end shows nothing, so the display need not convert pictures.
    virtual bool wantsPictures() const = 0;
    // Called on the game's thread at each vertical blank; must not block for long.
    virtual void present(const Frame& frame) = 0;
    // Called on the game's thread at each vertical blank: hands the pad input gathered since
    // the last call to `pads`, in the order it came.
    virtual void pollInput(devices::PadInput& pads) = 0;
    // True once the user has asked to end the program (closed the window).
    virtual bool closeRequested() const = 0;
};

// The headless front end: shows nothing, reads no input, is never closed.
class HeadlessFrontend final : public Frontend {
  public:
    bool wantsPictures() const override { return false; }
    void present(const Frame&) override {}
    void pollInput(devices::PadInput&) override {}
    bool closeRequested() const override { return false; }
};

}  // namespace console::host
