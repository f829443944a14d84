// The console stand-in as one machine, and the program's own.
#include "core/console.h"

#include <algorithm>
#include <atomic>

#include "base/video_mode.h"
#include "core/gs_options.h"
#include "settings/current.h"

namespace console {
namespace {

// The library's parameters before the first reset: 640x480 VESA at 60 Hz.
ps2_gs_gparam defaultParam() {
    // These codes are VESA at 60 Hz and 640x480, which videoModeFor always answers, so the
    // optional is always filled: 640x480 with a pixel ratio of (640/480)*480/640 = 1.0.
    const VideoMode mode =
        *videoModeFor(PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_640x480, PS2_GS_60Hz);
    return ps2_gs_gparam{mode.width,      mode.height,        2048,        2048,
                         mode.pixelRatio, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME,
                         PS2_GS_640x480,  PS2_GS_60Hz};
}

// The program's machine once built, and a test's machine put in its place.
std::atomic<Console*> gBuilt{nullptr};
// The innermost ProgramMachine's machine, or null; each ProgramMachine keeps the one it displaced
// and puts it back when it ends.
std::atomic<Console*> gReplacement{nullptr};

}  // namespace

bool LibraryState::deviceMissing(std::string_view path) const {
    return std::find(missingDevices.begin(), missingDevices.end(), path) != missingDevices.end();
}

// Members are built in declaration order, so display_ receives vblanks_ and the pads of devices_
// already built. The front-end lambda captures this machine and a copy of the description's
// opener, so the front end opened later gets this machine's devices_, not the program's.
Console::Console(const ConsoleDescription& description)
    : gs_(gsOptionsFrom(description.settings)),
      vu1_(gs_),
      devices_(description.settings.devices, description.settings.audioOutputWanted()),
      display_(description.settings.display, gs_, devices_.pads, vblanks_,
               [this, open = description.openFrontend](const settings::DisplaySettings& d) {
                   return open(d, devices_);
               }) {
    const settings::Settings& settings = description.settings;
    library_.param = defaultParam();
    library_.gsOpenFailures = settings.gsOpenFailures;
    library_.missingDevices = settings.devices.missing;
    // Set only once display_ exists, because the handler forwards the listeners' idle blanks to
    // it.
    vblanks_.setIdleBlankHandler([this] { display_.idleBlank(); });
    // The pad script and the recording start only when their setting paths are non-empty.
    // Otherwise the pointers stay null and recordPadEvent does nothing.
    if (!settings.devices.padScript.empty())
        padScript_ =
            devices::PadScriptRun::start(settings.devices.padScript, devices_.pads, vblanks_);
    if (!settings.devices.padRecord.empty())
        padRecording_ = devices::PadRecording::start(settings.devices.padRecord, vblanks_);
}

Console::~Console() {
    Console* self = this;
    // Clears gBuilt only while it points at this machine, so destroying a test's machine leaves
    // the published program machine alone.
    gBuilt.compare_exchange_strong(self, nullptr);
}

void Console::recordPadEvent(int pad, const js_event& event) {
    if (padRecording_)
        padRecording_->onEvent(pad, event);
}

Console& theConsole() {
    if (Console* replacement = gReplacement.load(std::memory_order_acquire))
        return *replacement;
    // A function-local static: built once, on the first call that finds no replacement, and
    // initialised only once even when threads race. A test's ProgramMachine put in place earlier
    // keeps the process's machine from being built at all.
    static Console machine(ConsoleDescription{settings::current()});
    // Publishes the address once, after construction, so builtConsole() can see it without
    // building anything.
    [[maybe_unused]] static const bool published =
        (gBuilt.store(&machine, std::memory_order_release), true);
    return machine;
}

Console* builtConsole() {
    if (Console* replacement = gReplacement.load(std::memory_order_acquire))
        return replacement;
    return gBuilt.load(std::memory_order_acquire);
}

// machine_ is declared before previous_, so the swap into gReplacement happens only after the
// Console is fully built. A constructor that throws leaves gReplacement as it was.
ProgramMachine::ProgramMachine(const ConsoleDescription& description)
    : machine_(description),
      previous_(gReplacement.exchange(&machine_, std::memory_order_acq_rel)) {}

ProgramMachine::~ProgramMachine() {
    // Restores what was in place when this one started, so nested ProgramMachines unwind correctly
    // only when they end in reverse order.
    gReplacement.store(previous_, std::memory_order_release);
}

namespace gs {
// Each of these goes through theConsole(), so the first call can build the process's machine from
// its settings.
Gs& theGs() {
    return theConsole().gs();
}
}  // namespace gs

namespace vu {
Vu1& theVu1() {
    return theConsole().vu1();
}
}  // namespace vu

namespace host {
Display& theDisplay() {
    return theConsole().display();
}
}  // namespace host

namespace devices {
platform::Pads& pads() {
    return theConsole().pads();
}
platform::SoundCard& soundCard() {
    return theConsole().sound();
}
}  // namespace devices

}  // namespace console
