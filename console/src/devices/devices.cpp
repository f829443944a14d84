// Routes the console's device paths to the pads and the sound card.
#include "devices/devices.h"

#include <cerrno>
#include <string_view>

#include "devices/pads.h"
#include "devices/sound_card.h"
#include "settings/current.h"

namespace console::devices {

bool openDevice(const char* path, int flags, int& fd) {
    if (path == nullptr)
        return false;
    const std::string_view name(path);
    // Names are matched exactly; any other path, such as /dev/js2, returns false and is opened on
    // the host.
    const int pad = name == "/dev/js0" ? 0 : name == "/dev/js1" ? 1 : -1;
    const bool sound = name == "/dev/dsp" || name == "/dev/dsp1";
    if (pad < 0 && !sound)
        return false;
    // Checked before any device opens, so a listed device answers true with fd -1 and ENOENT
    // instead of falling through to the host. The list read is the process's settings, not a test
    // machine's.
    if (settings::current().devices.deviceMissing(name)) {
        errno = ENOENT;
        fd = -1;
    } else if (pad >= 0) {
        fd = pads().open(pad, flags);
    } else {
        fd = soundCard().open(name, flags);
    }
    return true;
}

}  // namespace console::devices
