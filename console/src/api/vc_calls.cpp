// The library's virtual-console calls: graphics and text mode, the console-switch callbacks
// and the console lock, over the console's virtual console.
#include <cstdio>

#include "base/vc.h"
#include "core/console.h"
#include "gs/gs.h"
#include "ps2gs.h"

namespace {

// Async-signal-safe: the wait for the GS thread uses only atomics and futexes.
void drainGs() {
    console::theConsole().gs().drain();
}

}  // namespace

extern "C" int ps2_gs_vc_graphicsmode(void) {
    console::vc::enterGraphicsMode();
    return 0;
}

extern "C" int ps2_gs_vc_textmode(void) {
    console::vc::enterTextMode();
    return 0;
}

extern "C" int ps2_gs_vc_enablevcswitch(int (*acqfunc)(void), int (*relfunc)(void)) {
    if (acqfunc == nullptr || relfunc == nullptr) {
        console::vc::disableSwitch();
        return 0;
    }
    // The GS (and its thread) exists before any handler can need it.
    console::theConsole().gs();
    if (!console::vc::enableSwitch(acqfunc, relfunc, drainGs)) {
        std::perror("ps2_gs_vc_enablevcswitch");
        return -1;
    }
    return 0;
}

extern "C" void ps2_gs_vc_lock(void) {
    console::vc::lock();
}

extern "C" void ps2_gs_vc_unlock(void) {
    if (!console::vc::unlock())
        std::fputs("ps2_gs_vc_unlock: the console is not locked\n", stderr);
}
