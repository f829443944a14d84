// The console stand-in as one machine, and the program's own.
#include "core/console.h"

#include <atomic>

#include "base/video_mode.h"
#include "core/gs_options.h"
#include "settings/current.h"
#if defined(__EMSCRIPTEN__)
#include "web/web_pads.h"
#endif

namespace console {
namespace {

// The library's parameters before the first reset: 640x480 VESA at 60 Hz.
ps2_gs_gparam defaultParam() {
    const VideoMode mode =
        *videoModeFor(PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_640x480, PS2_GS_60Hz);
    return ps2_gs_gparam{mode.width,      mode.height,        2048,        2048,
                         mode.pixelRatio, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME,
                         PS2_GS_640x480,  PS2_GS_60Hz};
}

std::atomic<Console*> gBuilt{nullptr};

}  // namespace

Console::Console(const settings::Settings& settings)
    : gs_(gsOptionsFrom(settings)),
      vu1_(gs_),
#if defined(__EMSCRIPTEN__)
      pads_(web::webPads()),
#endif
      display_(settings.display, gs_, pads_, vblanks_) {
    library_.param = defaultParam();
    vblanks_.setIdleBlankHandler([this] { display_.idleBlank(); });
#if !defined(__EMSCRIPTEN__)
    if (!settings.devices.padScript.empty())
        padScript_ = devices::PadScriptRun::start(settings.devices.padScript, pads_, vblanks_);
    if (!settings.devices.padRecord.empty())
        padRecording_ = devices::PadRecording::start(settings.devices.padRecord, vblanks_);
#endif
}

Console::~Console() {
    Console* self = this;
    gBuilt.compare_exchange_strong(self, nullptr);
}

#if !defined(__EMSCRIPTEN__)
void Console::recordPadEvent(int pad, const js_event& event) {
    if (padRecording_)
        padRecording_->onEvent(pad, event);
}
#endif

Console& theConsole() {
    static Console machine(settings::current());
    [[maybe_unused]] static const bool published =
        (gBuilt.store(&machine, std::memory_order_release), true);
    return machine;
}

Console* builtConsole() {
    return gBuilt.load(std::memory_order_acquire);
}

namespace gs {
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

#if !defined(__EMSCRIPTEN__)
namespace devices {
Pads& pads() {
    return theConsole().pads();
}
SoundCard& soundCard() {
    return theConsole().sound();
}
}  // namespace devices
#endif

}  // namespace console
