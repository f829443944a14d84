// The GS's input FIFO: a single-producer, single-consumer ring of quadwords drained by the GS
// thread, with futex sleeps on both sides.
#include "gs/fifo.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "gs/quiet_thread.h"
#include "gs/thread_wait.h"
#include "wire/gif_tag.h"

namespace console::gs {
namespace {

// A header quadword: the kind and the number of data quadwords that follow.
Quadword header(Fifo::Kind kind, uint32_t length) {
    return Quadword{static_cast<uint64_t>(kind) | uint64_t{length} << 32, 0};
}

// About 40 microseconds of spinning before a side sleeps. A frame has two drains: at the swap
// the GS is often nearly done (the frame's last text), and after each drain the GS thread
// waits while the game computes the next frame's start. Sleeping there and being woken by a
// futex delays the waiting side by more than the spin, on a virtual machine many times more.
constexpr int kSpinRounds = 2000;

// Where a wait is known to be long.
constexpr int kShortSpinRounds = 64;

int spinRoundsHere() {
    return std::thread::hardware_concurrency() > 1 ? kSpinRounds : 0;
}

}  // namespace

std::size_t gifPacketLength(std::span<const Quadword> packet) {
    std::size_t pos = 0;
    while (pos < packet.size()) {
        const wire::GifTag tag = wire::GifTag::decode(packet[pos].lo, packet[pos].hi);
        const std::size_t available = packet.size() - pos - 1;
        if (tag.dataQuadwords() > available)
            return packet.size();
        pos += 1 + tag.dataQuadwords();
        if (tag.eop)
            break;
    }
    return pos;
}

Fifo::Fifo(Sink& sink, std::size_t capacity)
    : sink_(sink),
      spinRounds_(spinRoundsHere()),
      capacity_(static_cast<uint32_t>(capacity)),
      mask_(static_cast<uint32_t>(capacity - 1)),
      ring_(std::make_unique<Quadword[]>(capacity)),
      thread_(startQuietThread("blockbreak-gs", [this] { run(); })) {}

Fifo::~Fifo() {
    stop_.store(true);
    consumer_.wake();
    thread_.join();
}

bool Fifo::push(Kind kind, std::span<const Quadword> data) {
    const std::size_t length = 1 + data.size();
    if (length > capacity_ / 2)
        return false;
    const uint32_t n = static_cast<uint32_t>(length);
    const uint32_t offset = produced_ & mask_;
    const uint32_t toEnd = capacity_ - offset;
    if (n > toEnd) {
        // The entry goes whole at the start of the ring; the rest of the end is filler.
        waitForRoom(toEnd + n);
        ring_[offset] = header(Kind::kWrap, toEnd - 1);
        produced_ += toEnd;
    } else {
        waitForRoom(n);
    }
    Quadword* at = &ring_[produced_ & mask_];
    at[0] = header(kind, n - 1);
    if (!data.empty())
        std::memcpy(at + 1, data.data(), data.size_bytes());
    produced_ += n;
    head_.store(produced_);
    consumer_.wake();
    return true;
}

void Fifo::drain() {
    // Reads head_ rather than produced_: a signal handler's drain sees what was published.
    const uint32_t target = head_.load();
    auto settled = [&] { return static_cast<int32_t>(settled_.load() - target) >= 0; };
    if (settled())
        return;
    // Asks the GS thread to settle once it has caught up with target (the latest request
    // wins: requests only grow).
    uint32_t asked = requested_.load();
    while (static_cast<int32_t>(target - asked) > 0 &&
           !requested_.compare_exchange_weak(asked, target)) {
    }
    consumer_.wake();
    producer_.waitUntil(spinRounds_, settled);
}

void Fifo::waitForRoom(uint32_t needed) {
    if (capacity_ - (produced_ - tail_.load()) >= needed)
        return;
    // A full ring: the GS is far behind, so the game waits until half of it is free (or
    // more, for an entry that wraps) and is woken once then, not as each entry is done with.
    const uint32_t wanted = produced_ + std::max(needed, capacity_ / 2) - capacity_;
    roomAt_.store(wanted);
    waitingForRoom_.store(true);
    producer_.waitUntil(kShortSpinRounds,
                        [&] { return static_cast<int32_t>(tail_.load() - wanted) >= 0; });
    waitingForRoom_.store(false);
}

void Fifo::run() {
    uint32_t consumed = 0;
    for (;;) {
        const uint32_t published = head_.load();
        if (consumed == published) {
            // Caught up. A drain waiting for what was executed gets it settled (see
            // Sink::settle); without one, the entries' work may go on finishing by itself.
            auto drainWaits = [&] {
                return static_cast<int32_t>(requested_.load() - settled_.load()) > 0;
            };
            if (drainWaits()) {
                sink_.settle();
                settled_.store(consumed);
                producer_.wake();
                continue;
            }
            if (stop_.load())
                return;
            consumer_.waitUntil(spinRounds_, [&] {
                return head_.load() != consumed || stop_.load() || drainWaits();
            });
            continue;
        }
        while (consumed != published) {
            const Quadword& at = ring_[consumed & mask_];
            const auto kind = static_cast<Kind>(at.lo & 0xFFFFFFFF);
            const uint32_t length = static_cast<uint32_t>(at.lo >> 32);
            if (kind != Kind::kWrap)
                sink_.execute(kind, std::span<const Quadword>(&at + 1, length));
            consumed += 1 + length;
            // Room for a waiting producer once it has what it waits for. (A drain is woken
            // by its settle only: woken at each entry, it spun again each time.)
            tail_.store(consumed);
            storeBeforeLoad();
            if (waitingForRoom_.load() && static_cast<int32_t>(consumed - roomAt_.load()) >= 0)
                producer_.wake();
        }
    }
}

}  // namespace console::gs
