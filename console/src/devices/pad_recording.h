// The input recording: what the game read from its pads, written as a pad script by vertical
// blank, so that playing it back with BLOCKBREAK_PAD_SCRIPT gives the game the same pad states
// at the same polls.
#pragma once

#include <linux/joystick.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/vblank.h"

namespace console::devices {

// Turns the events the game reads into script steps. An event read after vertical blank N (and
// before N + 1) becomes a step at N: the player runs the steps of N at that blank, before the
// game's next poll, which then reads the same events. Only changes are written: the initial
// state events of an open repeat what is known.
class PadRecorder {
  public:
    explicit PadRecorder(std::FILE* out) : out_(out) {}

    void onVblank();
    void onEvent(int pad, const js_event& event);
    // The line for one change, without its newline (also used by tests).
    static std::string stepLine(uint64_t vblank, int pad, const js_event& event);

  private:
    std::FILE* out_;
    uint64_t clock_ = 0;
    bool written_ = false;
    uint32_t buttons_[2] = {};
    int16_t axes_[2][2] = {};
};

// A recording into a file, clocked by a machine's vertical blanks.
class PadRecording {
  public:
    // Opens the file and starts recording: null, with a message, when it cannot be written.
    static std::unique_ptr<PadRecording> start(const std::string& path, VblankListeners& vblanks);

    explicit PadRecording(std::FILE* out) : out_(out), recorder_(out) {}
    ~PadRecording();
    PadRecording(const PadRecording&) = delete;
    PadRecording& operator=(const PadRecording&) = delete;

    // An event the game read.
    void onEvent(int pad, const js_event& event) { recorder_.onEvent(pad, event); }

  private:
    std::FILE* out_;
    PadRecorder recorder_;
};

}  // namespace console::devices
