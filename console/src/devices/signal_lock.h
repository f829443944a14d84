// A mutex lock that also blocks signals on the calling thread while held. The game opens its
// pads from inside the console-switch signal handler; with signals blocked, that handler can
// never interrupt the same thread while it holds a device lock, so it cannot deadlock on it.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <mutex>

namespace console::devices {

class SignalBlockedLock {
  public:
    explicit SignalBlockedLock(std::mutex& mutex) : mutex_(mutex) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
        mutex_.lock();
    }
    ~SignalBlockedLock() {
        mutex_.unlock();
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SignalBlockedLock(const SignalBlockedLock&) = delete;
    SignalBlockedLock& operator=(const SignalBlockedLock&) = delete;

  private:
    std::mutex& mutex_;
    sigset_t saved_;
};

}  // namespace console::devices
