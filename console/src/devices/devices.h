// The device paths the console serves: /dev/js0, /dev/js1 (pads), /dev/dsp, /dev/dsp1 (sound).
#pragma once

namespace console::devices {

// Opens `path` when it is one of the console's devices: true, with the new descriptor (or -1
// and errno) in fd. False for any other path, which the caller opens on the host.
bool openDevice(const char* path, int flags, int& fd);

}  // namespace console::devices
