// C library functions the console uses that Emscripten's C library lacks, in the form the web
// build needs: eventfd() gives a descriptor that stands for the GS device, signalfd() gives
// none (the page brings the console back itself, not a second switch signal),
// at_quick_exit() registers nothing, and quick_exit() ends the program at once, running no
// handlers.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdlib>

extern "C" {

int __real_open(const char* path, int flags, ...);

// A descriptor of its own; the console reads and writes nothing through it.
int eventfd(unsigned int, int flags) {
    return __real_open("/dev/null", O_RDWR | ((flags & EFD_CLOEXEC) != 0 ? O_CLOEXEC : 0));
}

int signalfd(int, const sigset_t*, int) {
    errno = ENOSYS;
    return -1;
}

int at_quick_exit(void (*function)(void)) {
    return function != nullptr ? 0 : -1;
}

void quick_exit(int status) {
    _Exit(status);
}

}  // extern "C"
