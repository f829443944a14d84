// The game's reads and closes of its pad descriptors.
#include "platform/desktop/seam/pad_reads.h"

#include <linux/joystick.h>

#include <cstring>

#include "core/console.h"

namespace console::api {

std::optional<ssize_t> readPad(int fd, void* buffer, std::size_t size) {
    // No machine yet: no pad descriptor exists, and a read of a file builds none.
    Console* machine = builtConsole();
    if (machine == nullptr)
        return std::nullopt;
    devices::Pads& device = machine->pads();
    if (!device.padOf(fd))
        return std::nullopt;
    // An empty poll may stand for a vertical blank, whose script steps this read then sees.
    // The blank may also have switched the console away and back, reopening the pads: the
    // read goes to whatever the descriptor is now.
    if (device.wouldFindNothing(fd))
        machine->vblanks().notifyEmptyPoll();
    const auto pad = device.padOf(fd);
    const auto got = device.read(fd, buffer, size);
    if (got && pad && *got == static_cast<ssize_t>(sizeof(js_event))) {
        js_event event;
        std::memcpy(&event, buffer, sizeof event);
        machine->recordPadEvent(*pad, event);
    }
    return got;
}

void forgetPad(int fd) {
    if (Console* machine = builtConsole())
        machine->pads().forget(fd);
}

}  // namespace console::api
