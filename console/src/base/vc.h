// The virtual console: graphics or text mode, the console lock and the switch to another
// console and back, as the game's thread sees it through signals. The library's ps2_gs_vc_*
// calls are thin wrappers over this; the front ends and the pad script make their switch
// requests here.
//
// A switch request arrives as SIGUSR1 on the game's thread (the thread that registered the
// callbacks). Outside the console lock the release callback runs in the signal handler at once;
// inside it, the request waits for the unlock that brings the count to 0. A release that
// returns a negative value refuses the switch. After a release the thread sleeps in the handler
// until a return is requested, then runs the acquire callback, again after a short pause for as
// long as it fails.
#pragma once

#include <signal.h>

namespace console::vc {

enum class Phase {
    Active,     // the console is the game's
    Leaving,    // a switch away was requested and has not run yet (e.g. the lock is held)
    Away,       // released; the game's thread sleeps until a return is requested
    Returning,  // acquiring again
};

// Asks the game's thread to give the console away. Thread-safe. False when no callbacks are
// registered or a switch is already under way. The game's thread sleeps from the release until
// requestReturn(): called on the game's thread itself (outside the lock) it only returns once
// another thread asked for the return; use requestSwitchAwayAndBack() there.
bool requestSwitchAway();

// Asks for the console to come back. Thread-safe. False when it is not away or leaving.
bool requestReturn();

// A switch away and straight back (release, then acquire), safe from any thread including the
// game's own: both requests are made before the switch can run.
bool requestSwitchAwayAndBack();

Phase phase();
bool graphicsMode();
int lockCount();

// The game's callbacks: acquire takes the console back (0 when it has), release gives it away
// (negative refuses).
using Callback = int (*)();
// Runs on the game's thread, in the signal handler, before each release: what the release may
// read must be ready (the GS draws what it was given). Must be async-signal-safe.
using BeforeRelease = void (*)();

// Registers the callbacks and makes the calling thread the game's: switch requests run on it.
// False with errno set when the wake pipe or the signal handler cannot be set up.
bool enableSwitch(Callback acquire, Callback release, BeforeRelease beforeRelease);
// No callbacks: switch requests are refused from now on.
void disableSwitch();

// Graphics mode; the first entry also arranges for text mode to come back when the process
// ends, by exit or by a fatal signal.
void enterGraphicsMode();
void enterTextMode();

// The console lock. unlock() runs a switch that waited for the count to reach 0; false when
// the console was not locked.
void lock();
bool unlock();

// Holds back switch requests on this thread for its lifetime, as a system call does: the
// console's own calls take one so that a release never runs in the middle of them. A request
// that arrives meanwhile runs when the guard ends.
class DeferSwitch {
  public:
    DeferSwitch();
    ~DeferSwitch();
    DeferSwitch(const DeferSwitch&) = delete;
    DeferSwitch& operator=(const DeferSwitch&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace console::vc
