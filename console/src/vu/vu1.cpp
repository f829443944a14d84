// Vector unit 1: memory, state, microprogram selection and the GIF output sink.
#include "vu1.h"

#include <algorithm>
#include <bit>

#include "flower_program.h"

namespace console::vu {

void flowerMicroprogram(Vu1& unit, uint32_t startAddress);

float VuQuad::f(int lane) const {
    return std::bit_cast<float>(w[lane]);
}

Microprogram findMicroprogram(uint32_t programId) {
    switch (programId) {
        case flower::kProgramId:
            return &flowerMicroprogram;
        default:
            return nullptr;
    }
}

Vu1::Vu1(gs::Gs& gs) : gs_(gs) {
    reset();
}

void Vu1::reset() {
    memory_.fill(VuQuad{});
    vif_ = VifRegisters{};
    programId_ = 0;
    microprogram_ = nullptr;
}

void Vu1::setProgram(uint32_t programId) {
    programId_ = programId;
    microprogram_ = findMicroprogram(programId);
}

void Vu1::setGifSink(GifSink sink) {
    sink_ = std::move(sink);
}

void Vu1::sendGif(std::span<const Quadword> packet) {
    if (sink_) {
        sink_(packet);
        return;
    }
    // The GS takes one packet (up to a tag with EOP) per call.
    while (!packet.empty()) {
        const std::size_t used = gs_.sendGif(packet);
        if (used == 0)
            break;
        packet = packet.subspan(std::min(used, packet.size()));
    }
}

}  // namespace console::vu
