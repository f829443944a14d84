// Captures shown frames to picture files (the format the name asks for): at chosen vertical blanks,
// at every one into numbered files, or the last frame shown before the process exits.
#pragma once

#include <cstdint>
#include <memory>

#include "gs/gs.h"
#include "settings/settings.h"

namespace console::host {

class FrameCapture {
  public:
    explicit FrameCapture(settings::CaptureSettings settings);

    bool active() const { return !settings_.path.empty(); }
    // True when the frame of this vertical blank is to be written (or kept for the exit).
    bool wants(uint64_t vblank) const;
    void onFrame(uint64_t vblank, std::shared_ptr<const gs::Picture> picture);
    // Writes the last frame when capturing at exit.
    void finish();

    // The file name of a vertical blank's frame.
    std::string fileFor(uint64_t vblank) const;

  private:
    void write(uint64_t vblank, const gs::Picture& picture) const;

    settings::CaptureSettings settings_;
    bool atExit_ = false;
    std::shared_ptr<const gs::Picture> last_;
    uint64_t lastVblank_ = 0;
};

}  // namespace console::host
