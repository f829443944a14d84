// The console's two pads, /dev/js0 and /dev/js1, in the browser: their state as the page's
// keyboard and game controllers set it, and a queue of 8-byte js_event records for every
// descriptor the game holds, read one record per read() as from the kernel's joystick
// interface (the initial-state events after each open included).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "devices/pad_combiner.h"

namespace console::web {

using devices::kPads;
using devices::PadSource;

class Browser;

class WebPads final : public devices::PadDevice {
  public:
    // Reads that find nothing give `browser` its turns.
    explicit WebPads(Browser& browser) : browser_(browser) {}
    WebPads(const WebPads&) = delete;
    WebPads& operator=(const WebPads&) = delete;

    // Registers descriptor fd (already reserved by the caller) as pad `pad` opened with open()'s
    // flags, and queues the current state of buttons 0..9 and axes 0 and 1 flagged as initial.
    void open(int fd, int pad, int flags);
    bool owns(int fd) const { return descriptors_.count(fd) != 0; }
    // One record per read; a buffer shorter than a record takes its first bytes and loses the
    // rest. An empty queue: EAGAIN when non-blocking, else the browser's turn until an event.
    ssize_t read(int fd, void* buffer, std::size_t size);
    void close(int fd) { descriptors_.erase(fd); }

    void setButton(PadSource source, int pad, int button, bool down) override;
    void setAxis(PadSource source, int pad, int axis, int value) override;
    void releaseAll(PadSource source, int pad) override;
    uint64_t polls(int pad) const override;
    bool countsPolls(int pad) override;

  private:
    static constexpr std::size_t kQueueLimit = 64;  // the driver's ring of events
    static constexpr int kButtons = 10;
    struct Descriptor {
        int pad = 0;
        bool nonBlocking = false;
        // The browser had its turn this many times when this queue was last found empty.
        unsigned long emptyAtTurn = ~0ul;
        std::deque<uint8_t> bytes;  // whole records, in order
    };

    void queue(Descriptor& d, uint8_t type, uint8_t number, int16_t value);
    void settle(int pad);
    // The combined state's changes, queued for every descriptor of the pad.
    auto queueTo(int pad) {
        return [this, pad](uint8_t type, uint8_t number, int16_t value) {
            for (auto& [fd, d] : descriptors_) {
                if (d.pad == pad)
                    queue(d, type, number, value);
            }
        };
    }

    Browser& browser_;
    devices::PadCombiner pads_[kPads];
    uint64_t polls_[kPads] = {};
    std::map<int, Descriptor> descriptors_;
};

}  // namespace console::web
