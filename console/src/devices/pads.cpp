// The console's two pads: combined state per pad and js_event delivery to every descriptor the
// game holds. Everything here may run inside the game's console-switch signal handler (open),
// so nothing allocates and the lock blocks signals.
#include "devices/pads.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "devices/no_destructor.h"
#include "devices/signal_lock.h"

namespace console::devices {
namespace {

// Milliseconds of the monotonic clock, cut to the 32 bits of js_event's time field. The value
// wraps after 2^32 ms, about 49.7 days.
uint32_t eventTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

js_event makeEvent(uint8_t type, uint8_t number, int16_t value) {
    js_event event{};
    event.time = eventTime();
    event.value = value;
    event.type = type;
    event.number = number;
    return event;
}

bool validPad(int pad) {
    return pad >= 0 && pad < kPads;
}

}  // namespace

// -1 marks a free slot, which deliver and closeHungUp skip.
Pads::Pads() {
    for (auto& pad : pads_)
        std::fill(std::begin(pad.consoleEnds), std::end(pad.consoleEnds), -1);
}

int Pads::open(int pad, int flags) {
    if (!validPad(pad)) {
        errno = ENODEV;
        return -1;
    }
    SignalBlockedLock lock(mutex_);
    PadState& state = pads_[pad];
    // Slots whose game end has been closed are freed before the search, so descriptors the game
    // closed do not use up the kMaxOpen slots.
    closeHungUp(pad);
    int* slot = std::find(std::begin(state.consoleEnds), std::end(state.consoleEnds), -1);
    if (slot == std::end(state.consoleEnds)) {
        errno = EMFILE;
        return -1;
    }
    int ends[2];
    // Sequenced packets keep each send as one record, so a read gets whole events, one js_event
    // per packet.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const int consoleEnd = ends[0];
    const int gameEnd = ends[1];
    // The console end never waits: a full queue drops events, like the driver's ring buffer.
    fcntl(consoleEnd, F_SETFL, fcntl(consoleEnd, F_GETFL) | O_NONBLOCK);
    // The game's end blocks on an empty queue unless the caller asked for O_NONBLOCK.
    if (flags & O_NONBLOCK)
        fcntl(gameEnd, F_SETFL, fcntl(gameEnd, F_GETFL) | O_NONBLOCK);
    // SOCK_CLOEXEC set close-on-exec on both ends; the game's end loses it unless the caller asked
    // for O_CLOEXEC.
    if (!(flags & O_CLOEXEC))
        fcntl(gameEnd, F_SETFD, 0);
    *slot = consoleEnd;
    const int index = static_cast<int>(slot - std::begin(state.consoleEnds));
    // The current state goes only to the new slot, each event marked JS_EVENT_INIT, so descriptors
    // already open get no repeat.
    for (int b = 0; b < kPadButtons; ++b) {
        const js_event event = makeEvent(JS_EVENT_BUTTON | JS_EVENT_INIT, static_cast<uint8_t>(b),
                                         static_cast<int16_t>((state.buttons >> b) & 1u));
        deliver(pad, index, &event, sizeof event);
    }
    for (int a = 0; a < kPadAxes; ++a) {
        const js_event event =
            makeEvent(JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(a), state.axes[a]);
        deliver(pad, index, &event, sizeof event);
    }
    return gameEnd;
}

void Pads::setButton(PadSource source, int pad, int button, bool down) {
    // Buttons are bits of a 32-bit mask, so only 0..31 are kept.
    if (!validPad(pad) || button < 0 || button >= 32)
        return;
    SignalBlockedLock lock(mutex_);
    uint32_t& buttons = pads_[pad].sources[static_cast<int>(source)].buttons;
    const uint32_t bit = 1u << button;
    buttons = down ? (buttons | bit) : (buttons & ~bit);
    update(pad);
}

void Pads::setAxis(PadSource source, int pad, int axis, int value) {
    if (!validPad(pad) || axis < 0 || axis >= kPadAxes)
        return;
    SignalBlockedLock lock(mutex_);
    // The value is clamped to the event's 16 bits, so 40000 arrives as 32767 and -40000 as -32768.
    pads_[pad].sources[static_cast<int>(source)].axes[axis] =
        static_cast<int16_t>(std::clamp(value, -32768, 32767));
    update(pad);
}

void Pads::releaseAll(PadSource source, int pad) {
    if (!validPad(pad))
        return;
    SignalBlockedLock lock(mutex_);
    // Zeroing the source and recombining releases the buttons only it held and lets its axes fall
    // back to the other sources.
    pads_[pad].sources[static_cast<int>(source)] = SourceState{};
    update(pad);
}

void Pads::sendRaw(int pad, const void* bytes, std::size_t size) {
    if (!validPad(pad))
        return;
    SignalBlockedLock lock(mutex_);
    // The bytes go unchanged to every open descriptor of the pad, with no change to the combined
    // state.
    for (int slot = 0; slot < kMaxOpen; ++slot)
        deliver(pad, slot, bytes, size);
}

uint32_t Pads::buttons(int pad) {
    if (!validPad(pad))
        return 0;
    SignalBlockedLock lock(mutex_);
    return pads_[pad].buttons;
}

int Pads::axis(int pad, int axis) {
    if (!validPad(pad) || axis < 0 || axis >= kPadAxes)
        return 0;
    SignalBlockedLock lock(mutex_);
    return pads_[pad].axes[axis];
}

// Recombines the sources and sends an event for every button and axis that changed.
void Pads::update(int pad) {
    PadState& state = pads_[pad];
    // A button is down while any source holds it.
    uint32_t buttons = 0;
    for (const auto& source : state.sources)
        buttons |= source.buttons;
    const uint32_t changed = buttons ^ state.buttons;
    state.buttons = buttons;
    for (int b = 0; b < 32; ++b) {
        if (changed & (1u << b)) {
            broadcast(pad, JS_EVENT_BUTTON, static_cast<uint8_t>(b),
                      static_cast<int16_t>((buttons >> b) & 1u));
        }
    }
    for (int a = 0; a < kPadAxes; ++a) {
        int16_t value = 0;
        for (const auto& source : state.sources) {
            // The axis takes the value of largest magnitude. Ties keep the earlier source in
            // keyboard, controller, script order, so keyboard 32767 against controller -1000 gives
            // 32767.
            if (std::abs(source.axes[a]) > std::abs(value))
                value = source.axes[a];
        }
        // An event goes out only when the combined value changes.
        if (value != state.axes[a]) {
            state.axes[a] = value;
            broadcast(pad, JS_EVENT_AXIS, static_cast<uint8_t>(a), value);
        }
    }
}

void Pads::broadcast(int pad, uint8_t type, uint8_t number, int16_t value) {
    const js_event event = makeEvent(type, number, value);
    for (int slot = 0; slot < kMaxOpen; ++slot)
        deliver(pad, slot, &event, sizeof event);
}

void Pads::deliver(int pad, int slot, const void* bytes, std::size_t size) {
    int& end = pads_[pad].consoleEnds[slot];
    // A free slot has no descriptor to send to.
    if (end < 0)
        return;
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE, so the failure shows up in
    // errno instead.
    if (send(end, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        return;
    // A full queue loses the event; a descriptor the game has closed frees its slot.
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
        ::close(end);
        // Marking the slot free lets the next open reuse it.
        end = -1;
    }
}

void Pads::closeHungUp(int pad) {
    for (int& end : pads_[pad].consoleEnds) {
        if (end < 0)
            continue;
        pollfd check{end, 0, 0};
        // With no events requested, poll still reports hang-up, error and invalid descriptor, and
        // a zero timeout means it never waits.
        if (poll(&check, 1, 0) == 1 && (check.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            ::close(end);
            end = -1;
        }
    }
}

Pads& pads() {
    // Constructed on the first call.
    static NoDestructor<Pads> instance;
    return instance.get();
}

}  // namespace console::devices
