// The Gs object: owns local memory and the internal state, and forwards its public calls,
// through the FIFO and its GS thread when it has one.
#include "gs/gs.h"

#include <algorithm>

#include "gs/fifo.h"
#include "gs/state.h"

namespace console::gs {

// Executes the FIFO's entries on the GS thread.
class Gs::Executor final : public Fifo::Sink {
  public:
    // Holds only a reference: the State outlives it, since state_ is declared before executor_ and
    // fifo_ and so is destroyed after them.
    explicit Executor(State& state) : state_(state) {}
    // Packet entries run executeGif without its settle; the FIFO calls settle() separately.
    // Register entries carry the address in hi and the value in lo, as writeRegister packs them.
    void execute(Fifo::Kind kind, std::span<const Quadword> data) override {
        if (kind == Fifo::Kind::kPacket)
            state_.executeGif(data);
        else if (kind == Fifo::Kind::kRegister)
            state_.applyRegister(static_cast<uint32_t>(data[0].hi), data[0].lo);
    }
    void settle() override { state_.settle(); }

  private:
    State& state_;
};

// memory_ must be built first: the State is handed memory_.data(), and members are initialized in
// declaration order.
Gs::Gs(const GsOptions& options)
    : memory_(kLocalMemoryWords, 0),
      state_(std::make_unique<State>(memory_.data())),
      executor_(std::make_unique<Executor>(*state_)) {
    limitVectors(options.vectors);
    state_->reset();
    // Without a GS thread no FIFO or Bands exist, so every call runs on the caller's thread and
    // drain() does nothing.
    if (options.ownThread) {
        if (options.bands >= 2)
            state_->bands = std::make_unique<Bands>(options.bands);
        fifo_ = std::make_unique<Fifo>(*executor_);
    }
}

Gs::~Gs() = default;

void Gs::drain() const {
    if (fifo_)
        fifo_->drain();
}

void Gs::reset() {
    drain();
    // Drained first so that no queued packet writes into memory after it is cleared.
    std::fill(memory_.begin(), memory_.end(), 0u);
    state_->reset();
}

std::size_t Gs::sendGif(std::span<const Quadword> packet) {
    if (!fifo_)
        return state_->sendGif(packet);
    const std::size_t length = gifPacketLength(packet);
    // The FIFO takes a copy of only the tags the packet holds, up to the one with EOP.
    if (!fifo_->push(Fifo::Kind::kPacket, packet.first(length))) {
        // Larger than the FIFO takes at once: executed here, in its turn.
        fifo_->drain();
        state_->sendGif(packet.first(length));
    }
    return length;
}

void Gs::writeRegister(uint32_t address, uint64_t value) {
    if (!fifo_) {
        state_->writeRegister(address, value);
        return;
    }
    // Packed as {value, address}, so the Executor finds the address in hi.
    const Quadword entry{value, address};
    fifo_->push(Fifo::Kind::kRegister, std::span<const Quadword>(&entry, 1));
}

uint64_t Gs::readRegister(uint32_t address) const {
    drain();
    // Addresses past the register array read as 0 rather than out of bounds.
    return address < state_->regs.size() ? state_->regs[address] : 0;
}

std::size_t Gs::readTransfer(std::span<uint8_t> dst) {
    drain();
    return state_->transfer.read(dst, memory_.data());
}

std::span<uint32_t> Gs::memory() {
    drain();
    return memory_;
}
std::span<const uint32_t> Gs::memory() const {
    drain();
    return memory_;
}

bool Gs::finished() const {
    drain();
    return state_->finish;
}
void Gs::clearFinish() {
    drain();
    state_->finish = false;
}

void Gs::setDisplay(const DisplaySource& source) {
    state_->display = source;
}
const DisplaySource& Gs::display() const {
    return state_->display;
}

}  // namespace console::gs
