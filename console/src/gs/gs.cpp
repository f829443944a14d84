// The Gs object: owns local memory and the internal state, and forwards its public calls.
#include "gs/gs.h"

#include "gs/state.h"

namespace console::gs {

Gs::Gs() : memory_(kLocalMemoryWords, 0), state_(std::make_unique<State>(memory_.data())) {
    state_->reset();
}

Gs::~Gs() = default;

void Gs::reset() {
    std::fill(memory_.begin(), memory_.end(), 0u);
    state_->reset();
}

std::size_t Gs::sendGif(std::span<const Quadword> packet) {
    return state_->sendGif(packet);
}

void Gs::writeRegister(uint32_t address, uint64_t value) {
    state_->writeRegister(address, value);
}

uint64_t Gs::readRegister(uint32_t address) const {
    return address < state_->regs.size() ? state_->regs[address] : 0;
}

std::size_t Gs::readTransfer(std::span<uint8_t> dst) {
    return state_->transfer.read(dst, memory_.data());
}

std::span<uint32_t> Gs::memory() {
    return memory_;
}
std::span<const uint32_t> Gs::memory() const {
    return memory_;
}

bool Gs::finished() const {
    return state_->finish;
}
void Gs::clearFinish() {
    state_->finish = false;
}

void Gs::setDisplay(const DisplaySource& source) {
    state_->display = source;
}
const DisplaySource& Gs::display() const {
    return state_->display;
}

Gs& theGs() {
    static Gs gs;
    return gs;
}

}  // namespace console::gs
