// The device paths the console serves: /dev/js0, /dev/js1 (pads), /dev/dsp, /dev/dsp1 (sound),
// and the sound requests on their descriptors.
#pragma once

namespace console::api {

// Opens `path` when it is one of the console's devices: true, with the new descriptor (or -1
// and errno) in fd. False for any other path, which the caller opens on the host.
bool openDevice(const char* path, int flags, int& fd);

// An ioctl on one of the sound devices' descriptors: true, with its result (see
// SoundCard::ioctl). False for any other descriptor or request.
bool soundIoctl(int fd, unsigned long request, void* arg, int& result);

}  // namespace console::api
