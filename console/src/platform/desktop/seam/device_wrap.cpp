// The link-time seam between the game's plain POSIX calls and the console's devices. Programs
// linked with -Wl,--wrap=open,--wrap=ioctl,--wrap=read,--wrap=close (the console_devices
// target) reach these for every open(), ioctl(), read() and close(): device paths, sound
// requests and reads of pad descriptors are served here, everything else goes on to the C
// library. This file defines nothing else, so programs linked without the wrapping never pull
// it in.
#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>

#include "platform/desktop/seam/device_paths.h"
#include "platform/desktop/seam/pad_reads.h"

extern "C" {

int __real_open(const char* path, int flags, ...);
int __real_ioctl(int fd, unsigned long request, ...);
ssize_t __real_read(int fd, void* buffer, size_t size);
int __real_close(int fd);

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    int fd = -1;
    if (console::api::openDevice(path, flags, fd))
        return fd;
    return __real_open(path, flags, mode);
}

int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    int result = 0;
    if (console::api::soundIoctl(fd, request, arg, result))
        return result;
    return __real_ioctl(fd, request, arg);
}

// Most reads of a pad find nothing queued; those are answered without a system call.
ssize_t __wrap_read(int fd, void* buffer, size_t size) {
    if (const auto got = console::api::readPad(fd, buffer, size))
        return *got;
    return __real_read(fd, buffer, size);
}

int __wrap_close(int fd) {
    console::api::forgetPad(fd);
    return __real_close(fd);
}

}  // extern "C"
