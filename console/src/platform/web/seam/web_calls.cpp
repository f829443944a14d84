// The link-time seam of the web build: programs linked with the console_devices target of the
// web build reach these for open(), close(), read(), write(), ioctl() (the device paths and
// their descriptors are served by the web pads and sound card), and for the calls that wait
// (poll(), nanosleep()), which give the browser its turn instead of blocking the page. raise()
// runs the console-switch handler from WebAssembly itself, so that the game's release and
// acquire may wait too. Everything else goes on to the C library.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <string_view>

#include "core/console.h"

namespace {

// The longest single turn a waiting call gives the browser before it looks again.
constexpr double kLongestTurnMs = 50.0;

using console::builtConsole;
using console::theConsole;

// The page, whose turns the waiting calls give.
console::web::Browser& browser() {
    return theConsole().devices().browser;
}

}  // namespace

extern "C" {

int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real_write(int fd, const void* buffer, size_t size);
int __real_ioctl(int fd, int request, ...);
int __real_poll(struct pollfd* fds, nfds_t count, int timeout);
int __real_raise(int signal);

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const std::string_view name(path != nullptr ? path : "");
    const int pad = name == "/dev/js0" ? 0 : name == "/dev/js1" ? 1 : -1;
    const bool sound = name == "/dev/dsp" || name == "/dev/dsp1";
    if (pad < 0 && !sound)
        return __real_open(path, flags, mode);
    console::Console& machine = theConsole();
    if (machine.library().deviceMissing(name)) {
        errno = ENOENT;
        return -1;
    }
    // The descriptor number comes from the C library, so it is unique among the open files.
    const int fd = __real_open("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0)
        return -1;
    if (pad >= 0) {
        machine.pads().open(fd, pad, flags);
    } else if (!machine.sound().open(fd, name, flags)) {
        const int error = errno;
        __real_close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Without a machine no device is open: the calls go straight on, and build none.
int __wrap_close(int fd) {
    if (console::Console* machine = builtConsole()) {
        machine->pads().close(fd);
        machine->sound().close(fd);
    }
    return __real_close(fd);
}

ssize_t __wrap_read(int fd, void* buffer, size_t size) {
    console::Console* machine = builtConsole();
    if (machine != nullptr && machine->pads().owns(fd))
        return machine->pads().read(fd, buffer, size);
    return __real_read(fd, buffer, size);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t size) {
    console::Console* machine = builtConsole();
    if (machine != nullptr && machine->sound().owns(fd))
        return machine->sound().write(fd, buffer, size);
    return __real_write(fd, buffer, size);
}

int __wrap_ioctl(int fd, int request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    int result = 0;
    console::Console* machine = builtConsole();
    if (machine != nullptr &&
        machine->sound().ioctl(fd, static_cast<unsigned int>(request), arg, result))
        return result;
    return __real_ioctl(fd, request, arg);
}

// Looks at the descriptors without waiting, and gives the browser turns until one is ready or
// the timeout has passed (a negative timeout waits for ever).
int __wrap_poll(struct pollfd* fds, nfds_t count, int timeout) {
    const double deadline = console::web::browserNow() + timeout;
    for (;;) {
        const int ready = __real_poll(fds, count, 0);
        if (ready != 0 || timeout == 0)
            return ready;
        double wait = kLongestTurnMs;
        if (timeout > 0) {
            const double left = deadline - console::web::browserNow();
            if (left <= 0)
                return 0;
            wait = left < wait ? left : wait;
        }
        browser().wait(wait);
    }
}

int __wrap_nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (request == nullptr || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L ||
        request->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    const double deadline =
        console::web::browserNow() + request->tv_sec * 1000.0 + request->tv_nsec / 1.0e6;
    for (;;) {
        const double left = deadline - console::web::browserNow();
        if (left <= 0)
            break;
        browser().wait(left);
    }
    if (remaining != nullptr)
        *remaining = timespec{};
    return 0;
}

// A signal that is not blocked runs its handler here, called from WebAssembly; a blocked one
// is left to the C library, which keeps it pending and raises it again when it is unblocked.
int __wrap_raise(int signal) {
    sigset_t blocked;
    sigemptyset(&blocked);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    struct sigaction action {};
    if (signal <= 0 || signal >= NSIG || sigismember(&blocked, signal) == 1 ||
        sigaction(signal, nullptr, &action) != 0)
        return __real_raise(signal);
    if ((action.sa_flags & SA_SIGINFO) != 0) {
        siginfo_t info{};
        info.si_signo = signal;
        action.sa_sigaction(signal, &info, nullptr);
        return 0;
    }
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)
        return __real_raise(signal);
    action.sa_handler(signal);
    return 0;
}

// The web build has one thread: a signal for it is raised at once.
int pthread_kill(pthread_t thread, int signal) {
    if (!pthread_equal(thread, pthread_self()))
        return ESRCH;
    if (signal == 0)
        return 0;
    return raise(signal) == 0 ? 0 : errno;
}

}  // extern "C"
