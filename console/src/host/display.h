// The console's display: what the video output shows (the buffer picked by the last swap, or
// black while it is switched off), the vertical blank that paces the game, and the front end
// and frame capture that receive each shown frame. Used on the game's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/vblank.h"
#include "base/video_mode.h"
#include "devices/pad_input.h"
#include "gs/gs.h"
#include "host/capture.h"
#include "host/frontend.h"
#include "host/pacer.h"
#include "settings/settings.h"

namespace console::host {

// Opens the front end the display settings ask for.
using FrontendOpener = std::function<std::unique_ptr<Frontend>(const settings::DisplaySettings&)>;

class Display {
  public:
    // Shows what `gs` holds on the front end `openFrontend` gives when the first frame is
    // shown; the front end's pad input goes to `pads`; `vblanks` hear of every vertical blank.
    Display(settings::DisplaySettings settings, gs::Gs& gs, devices::PadInput& pads,
            VblankListeners& vblanks, FrontendOpener openFrontend);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // A new video mode; the output is switched off until setEnabled(true).
    void setMode(const VideoMode& mode);
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // The swap: from now on the output shows source. With overlapping buffers the drawing
    // that follows may write into the shown buffer's pages, so its picture is taken now.
    void show(const gs::DisplaySource& source, bool overlapping);

    // Waits for the next vertical blank, hands the shown frame to the front end and the
    // capture, tells the vertical-blank listeners, and ends the process when the window was
    // closed or the exit frame is reached. Returns the field bit: alternating with each wait
    // in interlaced scan, else 1.
    int verticalBlank();
    // A vertical blank the game did not wait for (it polls its pads on the title screen):
    // the same, counted with the others, without a field bit.
    void idleBlank();

    uint64_t vblankCount() const { return vblanks_; }
    const VideoMode& mode() const { return mode_; }

    // Replaces the front end and the capture (tests, and the first use).
    void useFrontend(std::unique_ptr<Frontend> frontend);
    void useCapture(settings::CaptureSettings capture);
    void usePacing(bool paced);

  private:
    bool needPictures() const;
    std::shared_ptr<const gs::Picture> readShown() const;
    void endIfClosed();
    // The process ends here, on the game's thread, after the front end has closed.
    [[noreturn]] void end(int status);
    void ensureFrontend();
    void blank();

    settings::DisplaySettings settings_;
    FrontendOpener openFrontend_;
    gs::Gs& gs_;
    devices::PadInput& pads_;
    VblankListeners& listeners_;
    VideoMode mode_;
    bool enabled_ = false;
    bool shown_ = false;  // a swap has picked a buffer since the last reset
    gs::DisplaySource source_;
    bool overlapping_ = false;
    bool swappedSinceBlank_ = false;
    std::shared_ptr<const gs::Picture> latched_;
    uint64_t vblanks_ = 0;
    uint64_t waits_ = 0;  // the blanks the game waited for
    VblankPacer pacer_;
    FrameCapture capture_;
    std::unique_ptr<Frontend> frontend_;
    bool frontendChosen_ = false;
};

}  // namespace console::host
