// The game's reads and closes of its pad descriptors.
#include "devices/pad_reads.h"

#include <linux/joystick.h>

#include <cstring>

#include "base/vblank.h"
#include "devices/pad_recording.h"
#include "devices/pads.h"

namespace console::devices {

std::optional<ssize_t> readPad(int fd, void* buffer, std::size_t size) {
    Pads& device = pads();
    if (!device.padOf(fd))
        return std::nullopt;
    // An empty poll may stand for a vertical blank, whose script steps this read then sees.
    // The blank may also have switched the console away and back, reopening the pads: the
    // read goes to whatever the descriptor is now.
    if (device.wouldFindNothing(fd))
        notifyEmptyPoll();
    const auto pad = device.padOf(fd);
    const auto got = device.read(fd, buffer, size);
    if (got && pad && *got == static_cast<ssize_t>(sizeof(js_event))) {
        js_event event;
        std::memcpy(&event, buffer, sizeof event);
        recordPadEvent(*pad, event);
    }
    return got;
}

void forgetPad(int fd) {
    pads().forget(fd);
}

}  // namespace console::devices
