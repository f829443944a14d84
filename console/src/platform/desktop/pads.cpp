// The console's two pads: combined state per pad and js_event delivery to every descriptor the
// game holds. Everything here may run inside the game's console-switch signal handler (open,
// close), so nothing allocates and the lock blocks signals. The read path takes no lock, but
// for the poll that lets go of a press the game has just read (see PadCombiner).
#include "platform/desktop/pads.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "devices/signal_lock.h"

namespace console::devices {
namespace {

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

Pads::Pads() {
    for (auto& pad : pads_) {
        std::fill(std::begin(pad.consoleEnds), std::end(pad.consoleEnds), -1);
        std::fill(std::begin(pad.gameEnds), std::end(pad.gameEnds), -1);
        for (auto& queued : pad.queued)
            queued.store(0);
    }
}

int Pads::open(int pad, int flags) {
    if (!validPad(pad)) {
        errno = ENODEV;
        return -1;
    }
    SignalBlockedLock lock(mutex_);
    PadState& state = pads_[pad];
    closeHungUp(pad);
    // A press that waited for a reader who has gone since is over before the new one starts.
    settle(pad);
    int* slot = std::find(std::begin(state.consoleEnds), std::end(state.consoleEnds), -1);
    if (slot == std::end(state.consoleEnds)) {
        errno = EMFILE;
        return -1;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const int consoleEnd = ends[0];
    const int gameEnd = ends[1];
    // A number the table still names (its descriptor closed past the seam) is reused now.
    if (consoleEnd < kMaxGameFd)
        gameFds_[consoleEnd].store(0);
    // The console end never waits: a full queue drops events, like the driver's ring buffer.
    fcntl(consoleEnd, F_SETFL, fcntl(consoleEnd, F_GETFL) | O_NONBLOCK);
    if (flags & O_NONBLOCK)
        fcntl(gameEnd, F_SETFL, fcntl(gameEnd, F_GETFL) | O_NONBLOCK);
    if (!(flags & O_CLOEXEC))
        fcntl(gameEnd, F_SETFD, 0);
    *slot = consoleEnd;
    const int index = static_cast<int>(slot - std::begin(state.consoleEnds));
    state.queued[index].store(0);
    if (gameEnd < kMaxGameFd) {
        state.gameEnds[index] = gameEnd;
        gameFds_[gameEnd].store((1 + pad * kMaxOpen + index) |
                                ((flags & O_NONBLOCK) ? kNonBlocking : 0));
    }
    for (int b = 0; b < kPadButtons; ++b) {
        const js_event event =
            makeEvent(JS_EVENT_BUTTON | JS_EVENT_INIT, static_cast<uint8_t>(b),
                      static_cast<int16_t>((state.combined.buttons() >> b) & 1u));
        deliver(pad, index, &event, sizeof event);
    }
    for (int a = 0; a < kPadAxes; ++a) {
        const js_event event = makeEvent(JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(a),
                                         state.combined.axis(a));
        deliver(pad, index, &event, sizeof event);
    }
    return gameEnd;
}

void Pads::setButton(PadSource source, int pad, int button, bool down) {
    if (!validPad(pad))
        return;
    SignalBlockedLock lock(mutex_);
    pads_[pad].combined.setButton(source, button, down, broadcastTo(pad));
    settle(pad);
}

void Pads::setAxis(PadSource source, int pad, int axis, int value) {
    if (!validPad(pad))
        return;
    SignalBlockedLock lock(mutex_);
    pads_[pad].combined.setAxis(source, axis, value, broadcastTo(pad));
    settle(pad);
}

void Pads::releaseAll(PadSource source, int pad) {
    if (!validPad(pad))
        return;
    SignalBlockedLock lock(mutex_);
    pads_[pad].combined.releaseAll(source, broadcastTo(pad));
    settle(pad);
}

void Pads::sendRaw(int pad, const void* bytes, std::size_t size) {
    if (!validPad(pad))
        return;
    SignalBlockedLock lock(mutex_);
    for (int slot = 0; slot < kMaxOpen; ++slot)
        deliver(pad, slot, bytes, size);
}

uint32_t Pads::buttons(int pad) {
    if (!validPad(pad))
        return 0;
    SignalBlockedLock lock(mutex_);
    return pads_[pad].combined.buttons();
}

int Pads::axis(int pad, int axis) {
    if (!validPad(pad) || axis < 0 || axis >= kPadAxes)
        return 0;
    SignalBlockedLock lock(mutex_);
    return pads_[pad].combined.axis(axis);
}

// Sends one event to every open descriptor of the pad.
void Pads::broadcast(int pad, uint8_t type, uint8_t number, int16_t value) {
    const js_event event = makeEvent(type, number, value);
    for (int slot = 0; slot < kMaxOpen; ++slot)
        deliver(pad, slot, &event, sizeof event);
}

void Pads::settle(int pad) {
    PadState& state = pads_[pad];
    if (!countedLocked(pad))
        state.combined.seen(broadcastTo(pad));
    state.waitsForPoll.store(state.combined.waitsForPoll());
}

void Pads::pollSaw(int pad, int slot) {
    SignalBlockedLock lock(mutex_);
    PadState& state = pads_[pad];
    // Under the lock every send is counted: an event that came since the poll looked is not
    // read yet, and it is the next poll that sees it.
    if (state.queued[slot].load() > 0)
        return;
    state.combined.seen(broadcastTo(pad));
    state.waitsForPoll.store(state.combined.waitsForPoll());
}

void Pads::deliver(int pad, int slot, const void* bytes, std::size_t size) {
    const int end = pads_[pad].consoleEnds[slot];
    if (end < 0)
        return;
    if (send(end, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
        // Counted after the send, so a reader that sees the count finds the record.
        pads_[pad].queued[slot].fetch_add(1);
        return;
    }
    // A full queue loses the event; a descriptor the game has closed frees its slot.
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)
        freeSlot(pad, slot);
}

// A game end closed without the close seam (its number may be in use again by now) is found
// here, at the next open.
void Pads::closeHungUp(int pad) {
    for (int slot = 0; slot < kMaxOpen; ++slot) {
        const int end = pads_[pad].consoleEnds[slot];
        if (end < 0)
            continue;
        pollfd check{end, 0, 0};
        if (poll(&check, 1, 0) == 1 && (check.revents & (POLLHUP | POLLERR | POLLNVAL)))
            freeSlot(pad, slot);
    }
}

void Pads::freeSlot(int pad, int slot) {
    PadState& state = pads_[pad];
    ::close(state.consoleEnds[slot]);
    state.consoleEnds[slot] = -1;
    const int gameEnd = state.gameEnds[slot];
    state.gameEnds[slot] = -1;
    if (gameEnd >= 0) {
        int entry = gameFds_[gameEnd].load();
        if ((entry & ~kNonBlocking) == 1 + pad * kMaxOpen + slot)
            gameFds_[gameEnd].compare_exchange_strong(entry, 0);
    }
}

int Pads::entryOf(int fd) const {
    return fd >= 0 && fd < kMaxGameFd ? gameFds_[fd].load(std::memory_order_acquire) : 0;
}

std::optional<int> Pads::padOf(int fd) const {
    const int entry = entryOf(fd);
    if (entry == 0)
        return std::nullopt;
    return ((entry & ~kNonBlocking) - 1) / kMaxOpen;
}

bool Pads::wouldFindNothing(int fd) const {
    const int entry = entryOf(fd);
    if (entry == 0 || !(entry & kNonBlocking))
        return false;
    const int index = (entry & ~kNonBlocking) - 1;
    return pads_[index / kMaxOpen].queued[index % kMaxOpen].load() <= 0;
}

std::optional<ssize_t> Pads::read(int fd, void* buffer, std::size_t size) {
    const int entry = entryOf(fd);
    if (entry == 0)
        return std::nullopt;
    const int index = (entry & ~kNonBlocking) - 1;
    const int pad = index / kMaxOpen;
    const int slot = index % kMaxOpen;
    PadState& state = pads_[pad];
    std::atomic<int>& queued = state.queued[slot];
    const auto polled = [&] {
        state.polls.fetch_add(1);
        if (state.waitsForPoll.load())
            pollSaw(pad, slot);
        errno = EAGAIN;
    };
    if ((entry & kNonBlocking) && queued.load() <= 0) {
        polled();
        return -1;
    }
    const ssize_t got = ::recv(fd, buffer, size, 0);
    // A record taken shrinks the count. A read of no bytes may or may not take one: the count
    // stays, which costs at most system calls later, never a record.
    if (got > 0) {
        queued.fetch_sub(1);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        polled();
    }
    return got;
}

void Pads::forget(int fd) {
    const int entry = entryOf(fd);
    if (entry == 0)
        return;
    const int index = (entry & ~kNonBlocking) - 1;
    SignalBlockedLock lock(mutex_);
    if (pads_[index / kMaxOpen].gameEnds[index % kMaxOpen] == fd) {
        freeSlot(index / kMaxOpen, index % kMaxOpen);
        settle(index / kMaxOpen);
    }
}

uint64_t Pads::polls(int pad) const {
    return validPad(pad) ? pads_[pad].polls.load() : 0;
}

bool Pads::countsPolls(int pad) {
    if (!validPad(pad))
        return false;
    SignalBlockedLock lock(mutex_);
    return countedLocked(pad);
}

bool Pads::countedLocked(int pad) const {
    const auto& ends = pads_[pad].gameEnds;
    return std::any_of(std::begin(ends), std::end(ends), [](int end) { return end >= 0; });
}

}  // namespace console::devices
