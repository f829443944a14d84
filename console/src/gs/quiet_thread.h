// Starting the GS's own threads: with every signal blocked, so that signals meant for the
// process (the console switch among them) go to the game's thread, and with a name that
// debuggers and profilers show.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace console::gs {

template <class Body>
std::thread startQuietThread(const char* name, Body&& body) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread(std::forward<Body>(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#ifdef __GLIBC__
    pthread_setname_np(thread.native_handle(), name);
#else
    (void)name;
#endif
    return thread;
}

}  // namespace console::gs
