// The GS's input FIFO and the thread that drains it, as the chip drains the FIFO the DMA fills:
// the game's thread pushes packets and register writes and goes on; the GS thread executes
// them in order. Whoever looks at local memory or waits for the chip drains the FIFO first.
//
// One producer (the game's thread) and one consumer (the GS thread) share a ring of quadwords
// through two atomic positions; a side that has to wait sleeps on a futex. Nothing here takes a
// lock or touches the heap after construction, so push() and drain() may run inside the
// console-switch signal handler, whatever the interrupted code was doing (as long as it was not
// itself in the middle of a push: the console's calls defer the switch for that).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "gs/gs.h"
#include "gs/thread_wait.h"

namespace console::gs {

class Fifo {
  public:
    enum class Kind : uint32_t {
        kPacket,    // GIF packet data, one packet (up to the end of its last tag)
        kRegister,  // one quadword: lo the value, hi the register address
        kWrap,      // filler up to the end of the ring
    };

    // Executes one entry on the GS thread.
    class Sink {
      public:
        virtual void execute(Kind kind, std::span<const Quadword> data) = 0;
        // Called when a drain waits and the GS thread has executed everything pushed so far:
        // whatever the entries left waiting (pixels not yet written, other threads still
        // drawing) is finished here, before the drain returns.
        virtual void settle() = 0;

      protected:
        ~Sink() = default;
    };

    // The ring holds `capacity` quadwords (a power of two). Starts the GS thread, with every
    // signal blocked so that signals meant for the process go to the game's thread.
    Fifo(Sink& sink, std::size_t capacity = kDefaultCapacity);
    // Stops the GS thread; entries it has not reached are dropped.
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    // Queues an entry, waiting for room while the ring is full. False (nothing queued) when the
    // entry is larger than half the ring: the caller drains and executes it itself.
    bool push(Kind kind, std::span<const Quadword> data);

    // Waits until the GS thread has executed every entry pushed so far and settled them.
    // Async-signal-safe.
    void drain();

    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;  // 4 MiB

  private:
    void run();
    void waitForRoom(uint32_t needed);

    Sink& sink_;
    // Pauses a waiting side spins before it sleeps (none on one processor, where the other
    // side needs it).
    const int spinRounds_;
    const uint32_t capacity_;
    const uint32_t mask_;
    std::unique_ptr<Quadword[]> ring_;
    uint32_t produced_ = 0;  // the producer's own copy of head_
    // Positions count quadwords from the start and wrap around 2^32; the ring index is
    // position & mask_. The consumer advances tail_ only after an entry has been executed, and
    // settled_ when a drain has asked for a position (requested_) and it has caught up.
    alignas(64) std::atomic<uint32_t> head_{0};
    alignas(64) std::atomic<uint32_t> tail_{0};
    std::atomic<uint32_t> settled_{0};
    std::atomic<uint32_t> requested_{0};
    // While the producer waits for room (waitingForRoom_), the tail_ it waits for: the
    // consumer wakes it only from there.
    std::atomic<bool> waitingForRoom_{false};
    std::atomic<uint32_t> roomAt_{0};
    alignas(64) Sleeper consumer_;
    alignas(64) Sleeper producer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Quadwords of the packet that Gs::sendGif takes in one call: tags and their data up to the end
// of the first tag with EOP set, or up to the end of the span when a tag wants more than is
// there.
std::size_t gifPacketLength(std::span<const Quadword> packet);

}  // namespace console::gs
