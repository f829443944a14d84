// The console stand-in as one machine: the GS, VU1, the platform's pads and sound devices,
// the display with its front end, the vertical-blank listeners with the pad script and input
// recording, and what the library keeps for the game (its device handles and the current
// video mode). Built whole from one description, each part handed its own slice of it; its
// parts refer to one another, never to a global, so a test can build a machine of its own
// beside the program's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/vblank.h"
#include "devices/pad_input.h"
#include "devices/pad_recording.h"
#include "devices/pad_script.h"
#include "gs/gs.h"
#include "host/display.h"
#include "platform/platform.h"
#include "ps2gs.h"
#include "settings/settings.h"
#include "vu/vpu_units.h"
#include "vu/vu1.h"

namespace console {

// What a machine is built from.
struct ConsoleDescription {
    // Its settings: the GS's threading, the display's, the devices', the library's faults.
    settings::Settings settings;
    // Its platform parts beside the devices (platform/platform.h): the front end the display
    // opens when it shows its first frame, the platform's own unless a test gives another.
    std::function<std::unique_ptr<host::Frontend>(const settings::DisplaySettings&,
                                                  platform::Devices&)>
        openFrontend = platform::openFrontend;
};

// What the library keeps for the game between its calls.
struct LibraryState {
    int gsDescriptor = -1;  // the open GS device, -1 when closed
    ps2_gs_gparam param;    // the current video mode's parameters
    vu::VpuUnits vpuUnits;
    // GS opens that fail on purpose (BLOCKBREAK_FAULT_GS_OPEN): none, the first N, or every
    // one (settings::kEveryGsOpen); and how many have failed so far.
    uint64_t gsOpenFailures = 0;
    uint64_t gsOpensFailed = 0;
    // Device paths whose opens fail with ENOENT (BLOCKBREAK_DEV_MISSING).
    std::vector<std::string> missingDevices;

    bool deviceMissing(std::string_view path) const;
};

class Console {
  public:
    explicit Console(const ConsoleDescription& description);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    gs::Gs& gs() { return gs_; }
    vu::Vu1& vu1() { return vu1_; }
    VblankListeners& vblanks() { return vblanks_; }
    host::Display& display() { return display_; }
    LibraryState& library() { return library_; }
    platform::Devices& devices() { return devices_; }
    platform::Pads& pads() { return devices_.pads; }
    platform::SoundCard& sound() { return devices_.sound; }

    // Hands an event the game read to the input recording, if one runs.
    void recordPadEvent(int pad, const js_event& event);

  private:
    // In the order they are built: each part is made after the parts it uses and taken apart
    // before them.
    gs::Gs gs_;
    vu::Vu1 vu1_;
    platform::Devices devices_;
    VblankListeners vblanks_;
    LibraryState library_;
    host::Display display_;
    std::unique_ptr<devices::PadScriptRun> padScript_;
    std::unique_ptr<devices::PadRecording> padRecording_;
};

// The program's machine: the one a test put in its place (ProgramMachine) if there is one,
// else the one built on first use from the process's settings (settings::current()). The
// library's calls and the device seam reach it here (the real console is one machine too).
Console& theConsole();
// The program's machine if it has been built or put in place, else null; never builds it.
Console* builtConsole();

// Makes a machine built from a description the program's for its lifetime (tests): the
// library's calls and the device seam reach it instead of the process's, or instead of the
// one put in place before it, which is the program's again afterwards.
class ProgramMachine {
  public:
    explicit ProgramMachine(const ConsoleDescription& description);
    ~ProgramMachine();
    ProgramMachine(const ProgramMachine&) = delete;
    ProgramMachine& operator=(const ProgramMachine&) = delete;

    Console& machine() { return machine_; }

  private:
    Console machine_;
    Console* previous_;
};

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
namespace devices {
platform::Pads& pads();
platform::SoundCard& soundCard();
}  // namespace devices

}  // namespace console
