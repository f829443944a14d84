// The virtual console: graphics or text mode, the console lock, and the switch away and back
// driven by SIGUSR1 on the game's thread. Everything the signal handler touches is a lock-free
// atomic or a descriptor, and it calls only async-signal-safe functions besides the game's
// callbacks.
#include "base/vc.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace console::vc {
namespace {

std::atomic<Callback> gAcquire{nullptr};
std::atomic<Callback> gRelease{nullptr};
std::atomic<BeforeRelease> gBeforeRelease{nullptr};
std::atomic<int> gLockCount{0};
std::atomic<bool> gPending{false};
std::atomic<Phase> gPhase{Phase::Active};
std::atomic<bool> gGraphics{false};
std::atomic<bool> gHaveGameThread{false};
pthread_t gGameThread;
// A return request is a byte in this pipe; the sleeping handler polls its read end.
std::atomic<int> gWakeRead{-1};
std::atomic<int> gWakeWrite{-1};
// SIGUSR1 pending on the game's thread, which blocks it while the console is away: a switch
// request that comes then brings the console back, as the same signal does for a Linux
// console that asks for it on release and on acquire. Without a window there is no other way
// back for a console sent away from outside. -1 where there is none (the browser).
std::atomic<int> gSwitchSignals{-1};

static_assert(std::atomic<Callback>::is_always_lock_free);
static_assert(std::atomic<BeforeRelease>::is_always_lock_free);
static_assert(std::atomic<Phase>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr long kAcquireRetryNanoseconds = 20'000'000;

void writeStderr(const char* text) {
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    ssize_t ignored = write(STDERR_FILENO, text, length);
    (void)ignored;
}

void drainWake() {
    char buffer[64];
    while (read(gWakeRead.load(), buffer, sizeof buffer) > 0) {
    }
}

// Takes the pending switch request, if there is one.
void takeSwitchSignal() {
    signalfd_siginfo info;
    if (const int fd = gSwitchSignals.load(); fd >= 0) {
        const ssize_t ignored = read(fd, &info, sizeof info);
        (void)ignored;
    }
}

void waitForWake() {
    std::array<pollfd, 2> wake{{{gWakeRead.load(), POLLIN, 0}, {gSwitchSignals.load(), POLLIN, 0}}};
    const nfds_t watched = wake[1].fd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(wake.data(), watched, -1);
        if (ready > 0) {
            takeSwitchSignal();
            break;
        }
        if (ready < 0 && errno != EINTR) {
            writeStderr("virtual console: cannot wait for the return, returning at once\n");
            break;
        }
    }
    drainWake();
}

void pauseBeforeRetry() {
    timespec pause{0, kAcquireRetryNanoseconds};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Runs on the game's thread with SIGUSR1 blocked: in the handler, or from the unlock.
void runSwitch() {
    const Callback release = gRelease.load();
    const Callback acquire = gAcquire.load();
    // The release may read graphics memory back or close the device: what it reads is made
    // ready first.
    if (const BeforeRelease before = gBeforeRelease.load())
        before();
    if (release == nullptr || release() < 0) {
        gPhase.store(Phase::Active);
        drainWake();  // a return asked for a refused switch must not cut the next one short
        return;
    }
    gPhase.store(Phase::Away);
    waitForWake();
    gPhase.store(Phase::Returning);
    while (acquire != nullptr && acquire() != 0)
        pauseBeforeRetry();
    gPhase.store(Phase::Active);
}

void onSwitchSignal(int) {
    const int savedErrno = errno;
    if (!gHaveGameThread.load() || !pthread_equal(pthread_self(), gGameThread)) {
        // A process-wide signal landed on another thread: hand it to the game's thread.
        if (gHaveGameThread.load())
            pthread_kill(gGameThread, SIGUSR1);
        errno = savedErrno;
        return;
    }
    Phase active = Phase::Active;  // a signal from outside the console's own requests
    gPhase.compare_exchange_strong(active, Phase::Leaving);
    if (gLockCount.load() > 0) {
        gPending.store(true);
    } else {
        runSwitch();
    }
    errno = savedErrno;
}

// Fatal signals put the console back into text mode, then take their previous course.
constexpr std::array kFatalSignals{SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT,
                                   SIGBUS, SIGFPE, SIGSEGV, SIGTERM};
std::array<struct sigaction, NSIG> gPreviousAction{};

void onFatalSignal(int signal, siginfo_t* info, void*) {
    gGraphics.store(false);
    sigaction(signal, &gPreviousAction[signal], nullptr);
    const bool hardwareFault =
        (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) &&
        info != nullptr && info->si_code > 0;
    // A fault raised by the processor repeats when the handler returns and then reaches the
    // previous action with its own details; anything sent is sent again.
    if (!hardwareFault)
        raise(signal);
}

void restoreTextModeAtExit() {
    gGraphics.store(false);
}

void installTextModeRestore() {
    std::atexit(restoreTextModeAtExit);
    std::at_quick_exit(restoreTextModeAtExit);
    for (int signal : kFatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &gPreviousAction[signal]);
    }
}

bool openWakePipe() {
    if (gWakeRead.load() >= 0)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    gWakeRead.store(fds[0]);
    gWakeWrite.store(fds[1]);
    return true;
}

// On the game's thread: signalfd reads the signals pending for the thread that reads it.
// Where the C library cannot make one (the browser's answers ENOSYS) it stays -1.
void openSwitchSignals() {
    if (gSwitchSignals.load() >= 0)
        return;
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGUSR1);
    gSwitchSignals.store(signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace

bool requestSwitchAway() {
    if (gRelease.load() == nullptr || !gHaveGameThread.load())
        return false;
    Phase active = Phase::Active;
    if (!gPhase.compare_exchange_strong(active, Phase::Leaving))
        return false;
    if (pthread_kill(gGameThread, SIGUSR1) != 0) {
        gPhase.store(Phase::Active);
        return false;
    }
    return true;
}

bool requestReturn() {
    const Phase now = gPhase.load();
    if (now != Phase::Leaving && now != Phase::Away)
        return false;
    const char byte = 'r';
    const ssize_t written = write(gWakeWrite.load(), &byte, 1);
    return written == 1 || (written < 0 && errno == EAGAIN);  // a full pipe already wakes it
}

bool requestSwitchAwayAndBack() {
    DeferSwitch hold;
    return requestSwitchAway() && requestReturn();
}

Phase phase() {
    return gPhase.load();
}
bool graphicsMode() {
    return gGraphics.load();
}
int lockCount() {
    return gLockCount.load();
}

DeferSwitch::DeferSwitch() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
}

DeferSwitch::~DeferSwitch() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool enableSwitch(Callback acquire, Callback release, BeforeRelease beforeRelease) {
    DeferSwitch hold;
    if (!openWakePipe())
        return false;
    gBeforeRelease.store(beforeRelease);
    gAcquire.store(acquire);
    gRelease.store(release);
    gGameThread = pthread_self();
    gHaveGameThread.store(true);
    openSwitchSignals();
    struct sigaction action {};
    action.sa_handler = onSwitchSignal;
    action.sa_flags = SA_RESTART;  // the game's interrupted calls go on after a return
    sigemptyset(&action.sa_mask);
    return sigaction(SIGUSR1, &action, nullptr) == 0;
}

void disableSwitch() {
    DeferSwitch hold;
    gRelease.store(nullptr);
    gAcquire.store(nullptr);
}

void enterGraphicsMode() {
    static std::once_flag installed;
    std::call_once(installed, installTextModeRestore);
    gGraphics.store(true);
}

void enterTextMode() {
    gGraphics.store(false);
}

void lock() {
    gLockCount.fetch_add(1);
}

bool unlock() {
    DeferSwitch hold;  // a request arriving now waits until the count is settled
    const int count = gLockCount.load();
    if (count <= 0)
        return false;
    gLockCount.store(count - 1);
    if (count == 1 && gPending.exchange(false))
        runSwitch();
    return true;
}

}  // namespace console::vc
