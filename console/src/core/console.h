// The console stand-in as one machine: the GS, VU1, the pads, the sound devices, the display
// with its front end, the vertical-blank listeners with the pad script and input recording,
// and what the library keeps for the game (its device handles and the current video mode).
// Built whole from its settings at start-up; its parts refer to one another, never to a
// global, so a test can build a machine of its own beside the program's.
#pragma once

#include <cstdint>
#include <memory>

#include "base/vblank.h"
#include "devices/pad_input.h"
#if !defined(__EMSCRIPTEN__)
#include "devices/pad_recording.h"
#include "devices/pad_script.h"
#include "devices/pads.h"
#include "devices/sound_card.h"
#endif
#include "gs/gs.h"
#include "host/display.h"
#include "ps2gs.h"
#include "settings/settings.h"
#include "vu/vpu_units.h"
#include "vu/vu1.h"

namespace console {

// What the library keeps for the game between its calls.
struct LibraryState {
    int gsDescriptor = -1;  // the open GS device, -1 when closed
    ps2_gs_gparam param;    // the current video mode's parameters
    vu::VpuUnits vpuUnits;
    // GS opens failed on purpose (BLOCKBREAK_FAULT_GS_OPEN), counted for these settings.
    const settings::Settings* gsOpenFaultsCountedFor = nullptr;
    uint64_t gsOpensFailed = 0;
};

class Console {
  public:
    // Built from the settings: which GS threading, which display and front end, which pad
    // script and recording. (The devices read their fault settings as they are used.)
    explicit Console(const settings::Settings& settings);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    gs::Gs& gs() { return gs_; }
    vu::Vu1& vu1() { return vu1_; }
    VblankListeners& vblanks() { return vblanks_; }
    host::Display& display() { return display_; }
    LibraryState& library() { return library_; }
#if !defined(__EMSCRIPTEN__)
    devices::Pads& pads() {
        return pads_;
    }
    devices::SoundCard& sound() {
        return sound_;
    }

    // Hands an event the game read to the input recording, if one runs.
    void recordPadEvent(int pad, const js_event& event);
#endif

  private:
    // In the order they are built: each part is made after the parts it uses and taken apart
    // before them.
    gs::Gs gs_;
    vu::Vu1 vu1_;
#if defined(__EMSCRIPTEN__)
    // The browser's pads and sound devices are the page's own (web/), served by its own seam.
    devices::PadInput& pads_;
#else
    devices::Pads pads_;
    devices::SoundCard sound_;
#endif
    VblankListeners vblanks_;
    LibraryState library_;
    host::Display display_;
#if !defined(__EMSCRIPTEN__)
    std::unique_ptr<devices::PadScriptRun> padScript_;
    std::unique_ptr<devices::PadRecording> padRecording_;
#endif
};

// The program's machine, built from the settings in force (settings::current()) on first use:
// the library's calls and the device seam reach it here (the real console is one machine too).
Console& theConsole();
// The program's machine if it has been built, else null; never builds it.
Console* builtConsole();

// The parts of the program's machine, for the library and tests.
namespace gs {
Gs& theGs();
}
namespace vu {
Vu1& theVu1();
}
namespace host {
Display& theDisplay();
}
#if !defined(__EMSCRIPTEN__)
namespace devices {
Pads& pads();
SoundCard& soundCard();
}  // namespace devices
#endif

}  // namespace console
