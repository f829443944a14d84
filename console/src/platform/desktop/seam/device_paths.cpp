// Routes the console's device paths to the machine's pads and sound card.
#include "platform/desktop/seam/device_paths.h"

#include <cerrno>
#include <string_view>

#include "core/console.h"

namespace console::api {

bool openDevice(const char* path, int flags, int& fd) {
    if (path == nullptr)
        return false;
    const std::string_view name(path);
    const int pad = name == "/dev/js0" ? 0 : name == "/dev/js1" ? 1 : -1;
    const bool sound = name == "/dev/dsp" || name == "/dev/dsp1";
    if (pad < 0 && !sound)
        return false;
    Console& machine = theConsole();
    if (machine.library().deviceMissing(name)) {
        errno = ENOENT;
        fd = -1;
    } else if (pad >= 0) {
        fd = machine.pads().open(pad, flags);
    } else {
        fd = machine.sound().open(name, flags);
    }
    return true;
}

bool soundIoctl(int fd, unsigned long request, void* arg, int& result) {
    // No machine yet: no sound device is open, and an unrelated ioctl builds none.
    Console* machine = builtConsole();
    return machine != nullptr && machine->sound().ioctl(fd, request, arg, result);
}

}  // namespace console::api
