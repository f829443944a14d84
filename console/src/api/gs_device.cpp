// The GS device and the video output: opening and closing, the video mode reset, switching the
// display on, and the vertical-blank wait.
#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/library_state.h"
#include "api/report.h"
#include "base/vc.h"
#include "base/video_mode.h"
#include "gs/gs.h"
#include "host/display.h"
#include "ps2gs.h"
#include "settings/current.h"

namespace console::api {
namespace {

int gGsDescriptor = -1;

ps2_gs_gparam defaultParam() {
    const VideoMode mode =
        *videoModeFor(PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_640x480, PS2_GS_60Hz);
    return ps2_gs_gparam{mode.width,      mode.height,        2048,        2048,
                         mode.pixelRatio, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME,
                         PS2_GS_640x480,  PS2_GS_60Hz};
}

// BLOCKBREAK_FAULT_GS_OPEN: every open fails, or the first N (counted again when settings are
// installed anew), so tests can make the device vanish. Works without the heap: opening
// happens inside the console-switch signal handler.
bool injectOpenFailure() {
    static const console::settings::Settings* countedFor = nullptr;
    static uint64_t failed = 0;
    const console::settings::Settings& chosen = console::settings::current();
    if (&chosen != countedFor) {
        countedFor = &chosen;
        failed = 0;
    }
    if (chosen.gsOpenFailures == console::settings::kEveryGsOpen)
        return true;
    if (failed < chosen.gsOpenFailures) {
        ++failed;
        return true;
    }
    return false;
}

}  // namespace

ps2_gs_gparam& currentParam() {
    static ps2_gs_gparam param = defaultParam();
    return param;
}

}  // namespace console::api

using console::api::currentParam;

extern "C" ps2_gs_gparam* ps2_gs_get_gparam(void) {
    return &currentParam();
}

extern "C" int ps2_gs_open(int fd) {
    using console::api::gGsDescriptor;
    if (gGsDescriptor >= 0) {
        errno = EBUSY;
        return -1;
    }
    if (console::api::injectOpenFailure()) {
        errno = ENODEV;
        return -1;
    }
    // The stand-in's device has nothing to read or write; an event descriptor is a real one
    // that needs no path.
    const int descriptor = fd >= 0 ? fd : eventfd(0, EFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    gGsDescriptor = descriptor;
    return descriptor;
}

extern "C" int ps2_gs_close(void) {
    using console::api::gGsDescriptor;
    if (gGsDescriptor < 0) {
        errno = EBADF;
        return -1;
    }
    // Closing the device lets go of the chip: what was sent is drawn first.
    console::gs::theGs().drain();
    const int descriptor = gGsDescriptor;
    gGsDescriptor = -1;
    return close(descriptor);
}

extern "C" int ps2_gs_reset(int mode, int inter, int omode, int ffmode, int resolution,
                            int refresh_rate) {
    console::vc::DeferSwitch hold;
    const auto video = console::videoModeFor(inter, omode, ffmode, resolution, refresh_rate);
    if (mode != 0 || !video) {
        console::api::reportError(
            "ps2_gs_reset: no video mode for mode %d, interlace %d, output %d, "
            "field/frame 0x%x, resolution %d, refresh 0x%x\n",
            mode, inter, omode, ffmode, resolution, refresh_rate);
        return -1;
    }
    currentParam() =
        ps2_gs_gparam{video->width, video->height, 2048,   2048,       video->pixelRatio,
                      inter,        omode,         ffmode, resolution, refresh_rate};
    console::host::theDisplay().setMode(*video);
    return 0;
}

extern "C" int ps2_gs_start_display(int onoff) {
    console::vc::DeferSwitch hold;
    console::host::theDisplay().setEnabled(onoff != 0);
    return 0;
}

extern "C" int ps2_gs_sync_v(int) {
    console::vc::DeferSwitch hold;
    // The blank comes after the chip has drawn what it was given, so the frame it shows (and
    // captures) is whole.
    console::gs::theGs().drain();
    return console::host::theDisplay().verticalBlank();
}
