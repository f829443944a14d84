// The GS device and the video output: opening and closing, the video mode reset, switching the
// display on, and the vertical-blank wait.
#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/report.h"
#include "base/vc.h"
#include "base/video_mode.h"
#include "core/console.h"
#include "gs/gs.h"
#include "host/display.h"
#include "ps2gs.h"
#include "settings/settings.h"

namespace console::api {
namespace {

// BLOCKBREAK_FAULT_GS_OPEN: every open fails, or the first N of the machine's, so tests can
// make the device vanish. Works without the heap: opening happens inside the console-switch
// signal handler.
bool injectOpenFailure(LibraryState& library) {
    if (library.gsOpenFailures == settings::kEveryGsOpen)
        return true;
    if (library.gsOpensFailed < library.gsOpenFailures) {
        ++library.gsOpensFailed;
        return true;
    }
    return false;
}

}  // namespace
}  // namespace console::api

extern "C" ps2_gs_gparam* ps2_gs_get_gparam(void) {
    return &console::theConsole().library().param;
}

extern "C" int ps2_gs_open(int fd) {
    int& gsDescriptor = console::theConsole().library().gsDescriptor;
    if (gsDescriptor >= 0) {
        errno = EBUSY;
        return -1;
    }
    if (console::api::injectOpenFailure(console::theConsole().library())) {
        errno = ENODEV;
        return -1;
    }
    // The stand-in's device has nothing to read or write; an event descriptor is a real one
    // that needs no path.
    const int descriptor = fd >= 0 ? fd : eventfd(0, EFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    gsDescriptor = descriptor;
    return descriptor;
}

extern "C" int ps2_gs_close(void) {
    int& gsDescriptor = console::theConsole().library().gsDescriptor;
    if (gsDescriptor < 0) {
        errno = EBADF;
        return -1;
    }
    // Closing the device lets go of the chip: what was sent is drawn first.
    console::theConsole().gs().drain();
    const int descriptor = gsDescriptor;
    gsDescriptor = -1;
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
    console::theConsole().library().param =
        ps2_gs_gparam{video->width, video->height, 2048,   2048,       video->pixelRatio,
                      inter,        omode,         ffmode, resolution, refresh_rate};
    console::theConsole().display().setMode(*video);
    return 0;
}

extern "C" int ps2_gs_start_display(int onoff) {
    console::vc::DeferSwitch hold;
    console::theConsole().display().setEnabled(onoff != 0);
    return 0;
}

extern "C" int ps2_gs_sync_v(int) {
    console::vc::DeferSwitch hold;
    // The blank comes after the chip has drawn what it was given, so the frame it shows (and
    // captures) is whole.
    console::theConsole().gs().drain();
    return console::theConsole().display().verticalBlank();
}
