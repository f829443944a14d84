// The game's thread and the browser: waits suspend the WebAssembly stack (Asyncify) until the
// page's timer or its next event resumes it; the page's queued events are then applied here,
// on the game's thread, as the desktop's window thread would apply them.
#include "platform/web/browser.h"

#include <emscripten.h>
#include <signal.h>

#include "base/vc.h"
#include "platform/web/web_input.h"

// The page's host object (web/host.js) does the browser's part of each call.
EM_JS(void, bb_wait, (double milliseconds), {
    return Asyncify.handleSleep(
        function(wakeUp) { Module.blockbreakHost.sleep(milliseconds, wakeUp); });
});
EM_JS(int, bb_next_event, (int* out), { return Module.blockbreakHost.nextEvent(out); });

namespace console::web {
namespace {

bool switchSignalBlocked() {
    sigset_t current;
    sigemptyset(&current);
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, SIGUSR1) == 1;
}

}  // namespace

// The tab hidden is the console switched away, shown again is the console back: requested
// through the virtual console like the desktop's switch key. A switch away is asked for only
// where its signal runs at once or is held for the unlock, never where it would run the
// release from the end of one of the console's own calls.
void Browser::followVisibility() {
    const vc::Phase phase = vc::phase();
    if (hidden_.load() && phase == vc::Phase::Active)
        awayOwed_.store(true);
    if (phase == vc::Phase::Active && (!switchSignalBlocked() || vc::lockCount() > 0) &&
        awayOwed_.exchange(false)) {
        // Settled before asking: outside the lock the whole switch runs inside the request,
        // and the return it waits for is asked for from in there.
        if (!vc::requestSwitchAway())
            awayOwed_.store(true);
    }
    const vc::Phase now = vc::phase();
    if (!hidden_.load() && !awayOwed_.load() &&
        (now == vc::Phase::Leaving || now == vc::Phase::Away))
        vc::requestReturn();
}

double browserNow() {
    return emscripten_get_now();
}

void Browser::applyEvents() {
    int event[4];
    while (bb_next_event(event) != 0) {
        switch (event[0]) {
            case 1:
                input_.key(event[1], event[2] != 0);
                break;
            case 2:
                hidden_.store(event[1] != 0);
                followVisibility();
                break;
            case 3:
                input_.controllerButton(event[1], event[2], event[3]);
                break;
            case 4:
                input_.controllerAxis(event[1], event[2], event[3]);
                break;
            case 5:
                input_.controllerGone(event[1]);
                break;
            default:
                break;
        }
    }
    followVisibility();
}

void Browser::wait(double milliseconds) {
    turns_.fetch_add(1);
    bb_wait(milliseconds < 0 ? 0 : milliseconds);
    applyEvents();
}

}  // namespace console::web
