// The console's display: what the video output shows, the vertical blank that paces the game,
// and the front end and frame capture that receive each shown frame.
#include "host/display.h"

#include <cstdio>
#include <cstdlib>

#include "host/process_end.h"

namespace console::host {

Display::Display(settings::DisplaySettings settings, gs::Gs& gs, devices::PadInput& pads,
                 VblankListeners& vblanks, FrontendOpener openFrontend)
    : settings_(std::move(settings)),
      openFrontend_(std::move(openFrontend)),
      gs_(gs),
      pads_(pads),
      listeners_(vblanks),
      pacer_(settings_.paced),
      capture_(settings_.capture) {
    pacer_.setRate(mode_.refreshHz);
}

Display::~Display() {
    capture_.finish();
    frontend_.reset();
}

void Display::setMode(const VideoMode& mode) {
    // This runs inside the console-switch handler too (the acquire callback resets the mode),
    // so it frees nothing: the next vertical blank replaces the latched picture.
    mode_ = mode;
    enabled_ = false;
    shown_ = false;
    overlapping_ = false;
    swappedSinceBlank_ = false;
    pacer_.setRate(mode.refreshHz);
    gs_.setDisplay(gs::DisplaySource{});
}

void Display::setEnabled(bool on) {
    enabled_ = on;
    source_.enabled = on && shown_;
    gs_.setDisplay(source_);
}

void Display::show(const gs::DisplaySource& source, bool overlapping) {
    ensureFrontend();
    source_ = source;
    shown_ = true;
    source_.enabled = enabled_;
    overlapping_ = overlapping;
    gs_.setDisplay(source_);
    swappedSinceBlank_ = true;
    latched_ = needPictures() ? readShown() : nullptr;
    endIfClosed();
}

int Display::verticalBlank() {
    blank();
    ++waits_;
    return mode_.interlacedScan ? static_cast<int>(waits_ & 1) : 1;
}

void Display::idleBlank() {
    blank();
}

void Display::blank() {
    ensureFrontend();
    pacer_.wait();
    ++vblanks_;
    if (needPictures()) {
        // The picture taken at the swap stands for the whole frame; without a swap the output
        // reads the buffer again, unless drawing may have reached its pages since.
        if (!swappedSinceBlank_ && (!overlapping_ || !latched_))
            latched_ = readShown();
        const Frame frame{latched_, mode_.displayAspect, vblanks_};
        if (frontend_)
            frontend_->present(frame);
        capture_.onFrame(vblanks_, latched_);
    }
    swappedSinceBlank_ = false;
    if (frontend_)
        frontend_->pollInput(pads_);
    listeners_.notify(vblanks_);
    if (settings_.exitFrame && vblanks_ >= *settings_.exitFrame)
        end(0);
    endIfClosed();
}

void Display::useFrontend(std::unique_ptr<Frontend> frontend) {
    frontend_ = std::move(frontend);
    frontendChosen_ = true;
}

void Display::ensureFrontend() {
    // Chosen when the first frame is shown, so a program that only sets a mode or moves
    // pictures (the image library's tests, for one) never opens a window.
    if (frontendChosen_)
        return;
    frontendChosen_ = true;
    frontend_ = openFrontend_(settings_);
}

void Display::useCapture(settings::CaptureSettings capture) {
    capture_.finish();
    capture_ = FrameCapture(std::move(capture));
}

void Display::usePacing(bool paced) {
    pacer_ = VblankPacer(paced);
    pacer_.setRate(mode_.refreshHz);
}

bool Display::needPictures() const {
    return (frontend_ && frontend_->wantsPictures()) || capture_.active();
}

std::shared_ptr<const gs::Picture> Display::readShown() const {
    if (enabled_ && shown_)
        return std::make_shared<gs::Picture>(gs_.readPicture(source_));
    // Switched off: black at the size of the mode.
    auto black = std::make_shared<gs::Picture>();
    black->width = mode_.width;
    black->height = mode_.height;
    black->pixels.assign(static_cast<size_t>(mode_.width) * mode_.height, 0xFF000000u);
    return black;
}

void Display::endIfClosed() {
    if (frontend_ && frontend_->closeRequested())
        end(0);
}

void Display::end(int status) {
    // The front end's threads stop first: exit then takes apart only objects nobody uses.
    frontend_.reset();
    endProcess(status);
}

}  // namespace console::host
