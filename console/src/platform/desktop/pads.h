// The console's two pads, /dev/js0 and /dev/js1: their state as the window's keyboard and game
// controllers and the pad script set it, and the descriptors the game reads js_event records
// from. Each open hands the game one end of a non-blocking SOCK_SEQPACKET socket pair: one
// 8-byte record per message, so every 8-byte read takes exactly one event, as from the
// kernel's joystick interface.
//
// The pads count the records queued on each descriptor, so a non-blocking read of an empty
// queue (most of the game's polls) is answered here without a system call.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "devices/pad_combiner.h"
#include "devices/pad_input.h"

namespace console::devices {

// Buttons and axes reported by the initial-state events after each open.
inline constexpr int kPadButtons = 10;
inline constexpr int kAxisMax = 32767;

class Pads final : public PadDevice {
  public:
    Pads();
    Pads(const Pads&) = delete;
    Pads& operator=(const Pads&) = delete;

    // Opens pad `pad` for the game with open()'s flags (O_NONBLOCK and O_CLOEXEC are honoured).
    // The new descriptor first receives the current state of buttons 0..9 and axes 0 and 1 as
    // events flagged 0x80, then every change. -1 with errno set on failure.
    int open(int pad, int flags);

    // Sources report their own state; changes of the combined state reach the game.
    void setButton(PadSource source, int pad, int button, bool down) override;
    void setAxis(PadSource source, int pad, int axis, int value) override;
    void releaseAll(PadSource source, int pad) override;

    // Sends `size` bytes as one record to every open descriptor of the pad, unchecked: how
    // tests feed the reader malformed streams.
    void sendRaw(int pad, const void* bytes, std::size_t size);

    // The combined state.
    uint32_t buttons(int pad);
    int axis(int pad, int axis);

    // The game's descriptors, for the read and close seams. Lock-free and allocation-free.
    // Which pad `fd` reads, if it is a descriptor this device handed out and has not seen
    // closed.
    std::optional<int> padOf(int fd) const;
    // True when a read of `fd` would find nothing: a non-blocking pad descriptor with an empty
    // queue.
    bool wouldFindNothing(int fd) const;
    // A read of a pad descriptor with read()'s result; an empty non-blocking queue answers -1
    // with EAGAIN without a system call. Empty when `fd` is not a pad descriptor.
    std::optional<ssize_t> read(int fd, void* buffer, std::size_t size);
    // The game is closing `fd`: if it is a pad descriptor its slot is freed (the caller still
    // closes the descriptor).
    void forget(int fd);
    // Polls of the pad so far: reads that found its queue empty, so every event sent before
    // them has been read.
    uint64_t polls(int pad) const override;
    // True when the game holds a descriptor of the pad whose polls are counted.
    bool countsPolls(int pad) override;

  private:
    static constexpr int kMaxOpen = 8;
    // Descriptors up to this number are looked up in a table; the game's are far below it.
    static constexpr int kMaxGameFd = 1024;
    struct PadState {
        PadCombiner combined;
        int consoleEnds[kMaxOpen];  // console's end of each open descriptor, -1 when free
        int gameEnds[kMaxOpen];     // the game's end of each, -1 when free
        // Records sent and not yet read, per slot. It may dip below 0 for a moment when the
        // game reads a record before its sender has counted it.
        std::atomic<int> queued[kMaxOpen];
        std::atomic<uint64_t> polls{0};
        // The combined state waits for a poll (PadCombiner::waitsForPoll), read without the
        // lock.
        std::atomic<bool> waitsForPoll{false};
    };
    // A game descriptor's entry: 0 for none, else 1 + pad * kMaxOpen + slot, with kNonBlocking
    // set for a non-blocking descriptor.
    static constexpr int kNonBlocking = 0x1000;

    // The combined state's changes, sent to every open descriptor of the pad.
    auto broadcastTo(int pad) {
        return [this, pad](uint8_t type, uint8_t number, int16_t value) {
            broadcast(pad, type, number, value);
        };
    }
    void broadcast(int pad, uint8_t type, uint8_t number, int16_t value);
    // After a change: a pad no counted descriptor reads lets a short press go at once.
    void settle(int pad);
    // A poll of slot `slot` found its queue empty: what waited for it is let go of.
    void pollSaw(int pad, int slot);
    bool countedLocked(int pad) const;
    void deliver(int pad, int slot, const void* bytes, std::size_t size);
    void closeHungUp(int pad);
    void freeSlot(int pad, int slot);
    int entryOf(int fd) const;

    std::mutex mutex_;
    PadState pads_[kPads];
    std::array<std::atomic<int>, kMaxGameFd> gameFds_{};
};

}  // namespace console::devices
