// The console's sound devices, /dev/dsp and /dev/dsp1, in the browser. Each device plays what
// is written at its set rate through Web Audio and buffers as a driver does: a non-blocking
// write keeps what fits in the buffer and drops the rest, a blocking one gives the browser its
// turn until all but a buffer's worth of its sound has played. The format requests are
// answered as the desktop's devices answer them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "devices/dsp_format.h"
#include "settings/settings.h"

namespace console::web {

class Browser;

class WebSoundCard {
  public:
    // The devices' buffer size and format faults come from `devices`; blocking writes give
    // `browser` its turns.
    WebSoundCard(settings::DeviceSettings devices, Browser& browser);
    WebSoundCard(const WebSoundCard&) = delete;
    WebSoundCard& operator=(const WebSoundCard&) = delete;

    // Registers descriptor fd (already reserved by the caller) as the device at `path`, opened
    // with open()'s flags. False with errno set when the device cannot be opened that way.
    bool open(int fd, std::string_view path, int flags);
    bool owns(int fd) const { return devices_.count(fd) != 0; }
    // SNDCTL_DSP_SETFMT, _CHANNELS, _STEREO, _SPEED and _GETFMTS; false for other requests.
    bool ioctl(int fd, unsigned long request, void* arg, int& result);
    ssize_t write(int fd, const void* bytes, std::size_t size);
    void close(int fd) { devices_.erase(fd); }

  private:
    struct Device {
        std::string path;
        int channel = 0;  // 0 for /dev/dsp, 1 for /dev/dsp1: the page's output for it
        bool nonBlocking = false;
        devices::DspFormat format;
        double queued = 0;     // bytes written and not yet played
        double updatedAt = 0;  // page clock of the last update of `queued`
    };

    void drain(Device& device);
    std::size_t room(Device& device);
    void play(Device& device, const uint8_t* bytes, std::size_t size);

    const settings::DeviceSettings settings_;
    Browser& browser_;
    std::map<int, Device> devices_;
};

}  // namespace console::web
