// Waiting between the GS's threads without locks: a futex sleep on a flag word, its wake, and a
// short spin before either. Raw system calls only, so that the waits stay async-signal-safe.
#pragma once

#include <atomic>
#include <cstdint>

#if __has_include(<linux/futex.h>)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#define BLOCKBREAK_HAVE_FUTEX 1
#else
#include <thread>
#endif

namespace console::gs {

static_assert(std::atomic<uint32_t>::is_always_lock_free &&
              sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// Sleeps while word holds expected (or until woken). errno is left as it was for the code a
// signal handler interrupted.
inline void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
#ifdef BLOCKBREAK_HAVE_FUTEX
    const int saved = errno;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
    errno = saved;
#else
    // Without futexes every wait re-checks its condition after a yield.
    (void)word;
    (void)expected;
    std::this_thread::yield();
#endif
}

inline void futexWake(std::atomic<uint32_t>& word) {
#ifdef BLOCKBREAK_HAVE_FUTEX
    const int saved = errno;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
    errno = saved;
#else
    (void)word;
#endif
}

// Keeps a store to one word ahead of a later load of another, the order a sleep flag's check
// needs on both sides (below). Sequentially consistent stores and loads keep it already, but
// qemu's user-mode ARM on an x86 host lets a release store pass a later acquire load (it puts
// no barrier between them); a full fence is kept by every machine and emulator. It costs one
// barrier per wake, next to the futex call or cache line move that a wake stands for.
// ThreadSanitizer checks the atomics' own order and has no model of a fence (g++ refuses one).
inline void storeBeforeLoad() {
#ifndef __SANITIZE_THREAD__
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

// Spins up to `rounds` pauses for ready() to hold.
template <class Ready>
bool spinFor(int rounds, Ready ready) {
    for (int i = 0; i < rounds; ++i) {
        if (ready())
            return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return ready();
}

// One side's sleep flag: 1 while that side sleeps or is about to. The sleeper announces the
// sleep and then looks at its condition again, so a waker that changed the condition either
// sees the flag and wakes it or the sleeper sees the change (sequentially consistent order on
// both sides).
class Sleeper {
  public:
    // Waits until ready() holds: a spin of `rounds` pauses, then futex sleeps.
    template <class Ready>
    void waitUntil(int rounds, Ready ready) {
        while (!spinFor(rounds, ready)) {
            sleeping_.store(1);
            storeBeforeLoad();
            if (ready()) {
                sleeping_.store(0);
                break;
            }
            futexWait(sleeping_, 1);
        }
    }
    // Wakes the sleeper if it sleeps; costs a fence and one load otherwise. The caller has
    // just changed the sleeper's condition.
    void wake() {
        storeBeforeLoad();
        if (sleeping_.load() != 0 && sleeping_.exchange(0) != 0)
            futexWake(sleeping_);
    }

  private:
    std::atomic<uint32_t> sleeping_{0};
};

}  // namespace console::gs
