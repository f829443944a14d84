// The sound devices in the browser: a play clock per device on the page's clock, and the
// bytes handed to the page's Web Audio output as they are taken.
#include "platform/web/web_sound.h"

#include <emscripten.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/web/browser.h"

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

WebSoundCard::WebSoundCard(settings::DeviceSettings devices, Browser& browser)
    : settings_(std::move(devices)), browser_(browser) {}

bool WebSoundCard::ioctl(int fd, unsigned long request, void* arg, int& result) {
    const auto known = devices::dspRequestOf(request);
    const auto found = devices_.find(fd);
    if (!known || found == devices_.end())
        return false;
    Device& device = found->second;
    // A new format applies to what is written from now on; what is queued plays out first.
    drain(device);
    result = devices::answerDspRequest(*known, arg, device.path, settings_, device.format);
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
        const double wanted = static_cast<double>(std::min(left, settings_.dspBufferBytes));
        const double missing = wanted - static_cast<double>(room(device));
        browser_.wait(std::max(1.0, missing * 1000.0 / device.format.bytesPerSecond()));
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
    const double free = static_cast<double>(settings_.dspBufferBytes) - device.queued;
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

}  // namespace console::web
