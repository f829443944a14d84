// The game's thread and the browser: waits suspend the WebAssembly stack (Asyncify) until the
// page's timer or its next event resumes it; the page's queued events are then applied here,
// on the game's thread, as the desktop's window thread would apply them.
#include "web/browser.h"

#include <emscripten.h>
#include <signal.h>

#include "base/vc.h"
#include "web/web_input.h"

// The page's host object (web/host.js) does the browser's part of each call.
EM_JS(void, bb_wait, (double milliseconds), {
    return Asyncify.handleSleep(
        function(wakeUp) { Module.blockbreakHost.sleep(milliseconds, wakeUp); });
});
EM_JS(int, bb_next_event, (int* out), { return Module.blockbreakHost.nextEvent(out); });

namespace console::web {
namespace {

unsigned long gTurns = 0;
bool gHidden = false;
// The tab was hidden and the switch away has not been asked for yet: owed even when the tab
// is shown again before the game's thread could ask, so a short hide still switches away and
// back, as the desktop's switch key does.
bool gAwayOwed = false;

bool switchSignalBlocked() {
    sigset_t current;
    sigemptyset(&current);
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, SIGUSR1) == 1;
}

// The tab hidden is the console switched away, shown again is the console back: requested
// through the virtual console like the desktop's switch key. A switch away is asked for only
// where its signal runs at once or is held for the unlock, never where it would run the
// release from the end of one of the console's own calls.
void followVisibility() {
    const vc::Phase phase = vc::phase();
    if (gHidden && phase == vc::Phase::Active)
        gAwayOwed = true;
    if (gAwayOwed && phase == vc::Phase::Active &&
        (!switchSignalBlocked() || vc::lockCount() > 0)) {
        // Settled before asking: outside the lock the whole switch runs inside the request,
        // and the return it waits for is asked for from in there.
        gAwayOwed = false;
        if (!vc::requestSwitchAway())
            gAwayOwed = true;
    }
    const vc::Phase now = vc::phase();
    if (!gHidden && !gAwayOwed && (now == vc::Phase::Leaving || now == vc::Phase::Away))
        vc::requestReturn();
}

}  // namespace

double browserNow() {
    return emscripten_get_now();
}

void applyBrowserEvents() {
    int event[4];
    while (bb_next_event(event) != 0) {
        switch (event[0]) {
            case 1:
                webInput().key(event[1], event[2] != 0);
                break;
            case 2:
                gHidden = event[1] != 0;
                followVisibility();
                break;
            case 3:
                webInput().controllerButton(event[1], event[2], event[3]);
                break;
            case 4:
                webInput().controllerAxis(event[1], event[2], event[3]);
                break;
            case 5:
                webInput().controllerGone(event[1]);
                break;
            default:
                break;
        }
    }
    followVisibility();
}

void waitForBrowser(double milliseconds) {
    ++gTurns;
    bb_wait(milliseconds < 0 ? 0 : milliseconds);
    applyBrowserEvents();
}

unsigned long browserTurns() {
    return gTurns;
}

}  // namespace console::web
