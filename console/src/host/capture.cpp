// Captures shown frames to picture files: at chosen vertical blanks, at every one into numbered
// files, or the last frame shown before the process exits.
#include "host/capture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/image_files.h"

namespace console::host {

FrameCapture::FrameCapture(settings::CaptureSettings settings) : settings_(std::move(settings)) {
    atExit_ = active() && settings_.frames.empty() && !settings_.numbered();
}

bool FrameCapture::wants(uint64_t vblank) const {
    if (!active())
        return false;
    if (atExit_)
        return true;
    if (settings_.frames.empty())
        return true;  // numbered: every frame
    return std::find(settings_.frames.begin(), settings_.frames.end(), vblank) !=
           settings_.frames.end();
}

std::string FrameCapture::fileFor(uint64_t vblank) const {
    if (!settings_.numbered())
        return settings_.path;
    const int needed = std::snprintf(nullptr, 0, settings_.path.c_str(), static_cast<int>(vblank));
    std::vector<char> name(static_cast<size_t>(needed) + 1);
    std::snprintf(name.data(), name.size(), settings_.path.c_str(), static_cast<int>(vblank));
    return name.data();
}

void FrameCapture::onFrame(uint64_t vblank, std::shared_ptr<const gs::Picture> picture) {
    if (!wants(vblank) || !picture)
        return;
    if (atExit_) {
        last_ = std::move(picture);
        lastVblank_ = vblank;
        return;
    }
    write(vblank, *picture);
}

void FrameCapture::finish() {
    if (atExit_ && last_)
        write(lastVblank_, *last_);
    last_.reset();
}

void FrameCapture::write(uint64_t vblank, const gs::Picture& picture) const {
    const std::string file = fileFor(vblank);
    std::string error;
    if (!writeImage(settings_.format(), file, picture, &error)) {
        std::fprintf(stderr, "blockbreak: cannot write the frame capture %s: %s\n", file.c_str(),
                     error.c_str());
    }
}

}  // namespace console::host
