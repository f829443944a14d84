// The sound devices in the browser: a play clock per device on the page's clock, and the
// bytes handed to the page's Web Audio output as they are taken.
#include "web/web_sound.h"

#include <emscripten.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "settings/current.h"
#include "web/browser.h"

EM_JS(void, bb_play,
      (int channel, const uint8_t* bytes, int size, int sixteen, int channels, int rate), {
          Module.blockbreakHost.play(channel, HEAPU8.subarray(bytes, bytes + size), sixteen,
                                     channels, rate);
      });

namespace console::web {

bool WebSoundCard::open(int fd, std::string_view path, int flags) {
    if ((flags & O_ACCMODE) != O_WRONLY) {
        errno = EACCES;  // output only: there is nothing to record from
        return false;
    }
    Device& device = devices_[fd];
    device = Device{};
    device.path = std::string(path);
    device.channel = path == "/dev/dsp1" ? 1 : 0;
    device.nonBlocking = (flags & O_NONBLOCK) != 0;
    device.updatedAt = browserNow();
    return true;
}

bool WebSoundCard::ioctl(int fd, unsigned long request, void* arg, int& result) {
    const auto found = devices_.find(fd);
    if (found == devices_.end())
        return false;
    using settings::DspFault;
    Device& device = found->second;
    const char* name = nullptr;
    switch (request) {
        case SNDCTL_DSP_SETFMT:
            name = "setfmt";
            break;
        case SNDCTL_DSP_CHANNELS:
        case SNDCTL_DSP_STEREO:
            name = "channels";
            break;
        case SNDCTL_DSP_SPEED:
            name = "speed";
            break;
        case SNDCTL_DSP_GETFMTS:
            break;
        default:
            return false;
    }
    if (arg == nullptr) {
        errno = EFAULT;
        result = -1;
        return true;
    }
    int& value = *static_cast<int*>(arg);
    const DspFault fault =
        name ? settings::current().devices.dspFault(device.path, name) : DspFault::none;
    if (fault == DspFault::refuse) {
        errno = EINVAL;
        result = -1;
        return true;
    }
    const bool change = fault == DspFault::change;
    devices::DspFormat& format = device.format;
    // A new format applies to what is written from now on; what is queued plays out first.
    drain(device);
    switch (request) {
        case SNDCTL_DSP_SETFMT:
            format.format = change ? devices::changedFormat(value)
                                   : devices::answerFormat(value, format.format);
            value = format.format;
            break;
        case SNDCTL_DSP_CHANNELS:
            format.channels =
                change ? devices::changedChannels(value) : devices::answerChannels(value);
            value = format.channels;
            break;
        case SNDCTL_DSP_STEREO:
            format.channels = change ? devices::changedChannels(value ? 2 : 1) : (value ? 2 : 1);
            value = format.channels - 1;
            break;
        case SNDCTL_DSP_SPEED:
            format.speed = change ? devices::changedSpeed(value) : devices::answerSpeed(value);
            value = format.speed;
            break;
        default:
            value = devices::kSupportedFormats;
            break;
    }
    result = 0;
    return true;
}

ssize_t WebSoundCard::write(int fd, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const uint8_t*>(bytes);
    std::size_t left = size;
    for (;;) {
        const auto found = devices_.find(fd);
        if (found == devices_.end()) {
            errno = EBADF;  // closed while waiting
            return -1;
        }
        Device& device = found->second;
        const std::size_t frame = static_cast<std::size_t>(device.format.bytesPerFrame());
        std::size_t take = std::min(left, room(device));
        if (take < left)
            take -= take % frame;  // whole frames, unless it is the end of the write
        play(device, next, take);
        next += take;
        left -= take;
        if (left == 0)
            return static_cast<ssize_t>(size);
        if (device.nonBlocking) {
            if (left == size) {
                errno = EAGAIN;
                return -1;
            }
            return static_cast<ssize_t>(size - left);
        }
        // Wait until what does not fit yet has room, at the device's rate.
        const double wanted =
            static_cast<double>(std::min(left, settings::current().devices.dspBufferBytes));
        const double missing = wanted - static_cast<double>(room(device));
        waitForBrowser(std::max(1.0, missing * 1000.0 / device.format.bytesPerSecond()));
    }
}

// Counts down what the device has played since the last look.
void WebSoundCard::drain(Device& device) {
    const double now = browserNow();
    const double played = (now - device.updatedAt) / 1000.0 * device.format.bytesPerSecond();
    device.queued = std::max(0.0, device.queued - played);
    device.updatedAt = now;
}

std::size_t WebSoundCard::room(Device& device) {
    drain(device);
    const double free =
        static_cast<double>(settings::current().devices.dspBufferBytes) - device.queued;
    return free <= 0 ? 0 : static_cast<std::size_t>(free);
}

void WebSoundCard::play(Device& device, const uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return;
    device.queued += static_cast<double>(size);
    const devices::DspFormat& f = device.format;
    bb_play(device.channel, bytes, static_cast<int>(size), f.format == AFMT_S16_LE ? 1 : 0,
            f.channels, f.speed);
}

WebSoundCard& webSoundCard() {
    static WebSoundCard instance;
    return instance;
}

}  // namespace console::web
