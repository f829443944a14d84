// The pads in the browser: combined state per pad and js_event queues per descriptor.
#include "platform/web/web_pads.h"

#include <fcntl.h>
#include <linux/joystick.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/web/browser.h"

namespace console::web {
namespace {

// How long a blocking read lets the browser run before looking again.
constexpr double kBlockingReadWaitMs = 100.0;
// The game's title loop polls the pads without waiting for anything: each poll that finds
// nothing new, with no turn of the browser since the same descriptor last found nothing,
// gives the browser a turn of about one frame.
constexpr double kIdlePollWaitMs = 16.0;

bool validPad(int pad) {
    return pad >= 0 && pad < kPads;
}

}  // namespace

void WebPads::open(int fd, int pad, int flags) {
    // A press that waited for a reader who has gone since is over before the new one starts.
    settle(pad);
    Descriptor& d = descriptors_[fd];
    d = Descriptor{};
    d.pad = pad;
    d.nonBlocking = (flags & O_NONBLOCK) != 0;
    const devices::PadCombiner& state = pads_[pad];
    for (int b = 0; b < kButtons; ++b) {
        queue(d, JS_EVENT_BUTTON | JS_EVENT_INIT, static_cast<uint8_t>(b),
              static_cast<int16_t>((state.buttons() >> b) & 1u));
    }
    for (int a = 0; a < devices::kPadAxes; ++a)
        queue(d, JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(a), state.axis(a));
}

ssize_t WebPads::read(int fd, void* buffer, std::size_t size) {
    for (;;) {
        auto found = descriptors_.find(fd);
        if (found == descriptors_.end()) {
            errno = EBADF;  // closed while waiting
            return -1;
        }
        Descriptor& d = found->second;
        if (!d.bytes.empty()) {
            const std::size_t take = std::min(size, sizeof(js_event));
            std::copy_n(d.bytes.begin(), take, static_cast<uint8_t*>(buffer));
            d.bytes.erase(d.bytes.begin(), d.bytes.begin() + sizeof(js_event));
            return static_cast<ssize_t>(take);
        }
        // A read that finds the queue empty has read every press sent before it: what was let
        // go of since is queued now, for the next read.
        pads_[d.pad].seen(queueTo(d.pad));
        if (d.nonBlocking) {
            ++polls_[d.pad];
            const unsigned long turns = browser_.turns();
            const bool idlePolling = d.emptyAtTurn == turns;
            d.emptyAtTurn = turns;
            if (idlePolling)
                browser_.wait(kIdlePollWaitMs);
            errno = EAGAIN;
            return -1;
        }
        if (d.bytes.empty())
            browser_.wait(kBlockingReadWaitMs);
    }
}

void WebPads::setButton(PadSource source, int pad, int button, bool down) {
    if (!validPad(pad))
        return;
    pads_[pad].setButton(source, button, down, queueTo(pad));
    settle(pad);
}

void WebPads::setAxis(PadSource source, int pad, int axis, int value) {
    if (!validPad(pad))
        return;
    pads_[pad].setAxis(source, axis, value, queueTo(pad));
    settle(pad);
}

void WebPads::releaseAll(PadSource source, int pad) {
    if (!validPad(pad))
        return;
    pads_[pad].releaseAll(source, queueTo(pad));
    settle(pad);
}

// A pad no descriptor reads lets a short press go at once.
void WebPads::settle(int pad) {
    for (const auto& [fd, d] : descriptors_) {
        if (d.pad == pad)
            return;
    }
    pads_[pad].seen(queueTo(pad));
}

// A full queue loses the event, as the driver's ring does.
void WebPads::queue(Descriptor& d, uint8_t type, uint8_t number, int16_t value) {
    if (d.bytes.size() >= kQueueLimit * sizeof(js_event))
        return;
    js_event event{};
    event.time = static_cast<uint32_t>(static_cast<uint64_t>(browserNow()));
    event.value = value;
    event.type = type;
    event.number = number;
    uint8_t raw[sizeof event];
    std::memcpy(raw, &event, sizeof event);
    d.bytes.insert(d.bytes.end(), raw, raw + sizeof raw);
}

uint64_t WebPads::polls(int pad) const {
    return validPad(pad) ? polls_[pad] : 0;
}

bool WebPads::countsPolls(int pad) {
    return std::any_of(descriptors_.begin(), descriptors_.end(),
                       [pad](const auto& entry) { return entry.second.pad == pad; });
}

}  // namespace console::web
