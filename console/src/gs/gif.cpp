// The GIF packet decoder: tags in PACKED, REGLIST and IMAGE mode, turned into register writes
// and image-transfer data.
#include <cstring>
#include <string>

#include "gs/state.h"

namespace console::gs {

namespace {

float floatBits(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

}  // namespace

// The vertex registers of PACKED mode go straight to the vertex latch: they are most of a
// model's data.
void Gs::State::packedRgbaq(const Quadword& d) {
    current.r = static_cast<uint8_t>(d.lo);
    current.g = static_cast<uint8_t>(d.lo >> 32);
    current.b = static_cast<uint8_t>(d.hi);
    current.a = static_cast<uint8_t>(d.hi >> 32);
    current.q = qLatch;
    uint32_t q;
    std::memcpy(&q, &qLatch, sizeof q);
    regs[PS2_GS_RGBAQ] = uint64_t{current.r} | uint64_t{current.g} << 8 |
                         uint64_t{current.b} << 16 | uint64_t{current.a} << 24 | uint64_t{q} << 32;
}

void Gs::State::packedSt(const Quadword& d) {
    qLatch = floatBits(static_cast<uint32_t>(d.hi));
    current.s = floatBits(static_cast<uint32_t>(d.lo));
    current.t = floatBits(static_cast<uint32_t>(d.lo >> 32));
    regs[PS2_GS_ST] = d.lo;
}

void Gs::State::packedXyz(const Quadword& d) {
    const bool kick = !bits(d.hi, 47, 1);
    const uint64_t value = uint64_t{bits(d.lo, 0, 16)} | uint64_t{bits(d.lo, 32, 16)} << 16 |
                           uint64_t{bits(d.hi, 0, 32)} << 32;
    regs[kick ? PS2_GS_XYZ2 : PS2_GS_XYZ3] = value;
    pushVertex(static_cast<int32_t>(bits(d.lo, 0, 16)), static_cast<int32_t>(bits(d.lo, 32, 16)),
               bits(d.hi, 0, 32), current.fog, kick);
}

std::size_t Gs::State::sendGif(std::span<const Quadword> packet) {
    std::size_t pos = 0;
    while (pos < packet.size()) {
        bool endOfPacket = false;
        pos += decodeTag(packet.subspan(pos), endOfPacket);
        if (endOfPacket) {
            break;
        }
    }
    return pos;
}

std::size_t Gs::State::decodeTag(std::span<const Quadword> packet, bool& endOfPacket) {
    const Quadword& tag = packet[0];
    const uint32_t nloop = bits(tag.lo, 0, 15);
    endOfPacket = bits(tag.lo, 15, 1) != 0;
    const bool pre = bits(tag.lo, 46, 1) != 0;
    const uint32_t prim = bits(tag.lo, 47, 11);
    const uint32_t flg = bits(tag.lo, 58, 2);
    const uint32_t nreg = bits(tag.lo, 60, 4) == 0 ? 16 : bits(tag.lo, 60, 4);
    const std::span<const Quadword> data = packet.subspan(1);
    qLatch = 1.0f;

    // Quadwords of data the tag announces; what lies past the packet is not there to read.
    const uint64_t words = uint64_t{nloop} * nreg;
    uint64_t wanted = flg == PS2_GIFTAG_FLG_PACKED    ? words
                      : flg == PS2_GIFTAG_FLG_REGLIST ? (words + 1) / 2
                                                      : nloop;
    std::size_t have = wanted;
    if (wanted > data.size()) {
        diag.report("GIF tag wants " + std::to_string(wanted) + " quadwords but the packet holds " +
                    std::to_string(data.size()) + "; truncated");
        have = data.size();
        endOfPacket = true;
    }

    switch (flg) {
        case PS2_GIFTAG_FLG_PACKED:
            if (pre) {
                writeRegister(PS2_GS_PRIM, prim);
            }
            {
                std::size_t i = 0;
                // A model's vertex stream (ST, RGBAQ, XYZ2 per vertex) is most of a frame's
                // data: its whole vertices skip the descriptor dispatch.
                constexpr uint64_t kModelVertex =
                    PS2_GIFTAG_REGS_ST | PS2_GIFTAG_REGS_RGBAQ << 4 | PS2_GIFTAG_REGS_XYZ2 << 8;
                if (nreg == 3 && (tag.hi & 0xFFF) == kModelVertex) {
                    for (; i + 3 <= have; i += 3) {
                        packedSt(data[i]);
                        packedRgbaq(data[i + 1]);
                        packedXyz(data[i + 2]);
                    }
                }
                // The descriptor index runs round the register list; counted rather than taken
                // modulo NREG, as a division per quadword shows in a model's vertex stream. The
                // fast path above ends on a whole round.
                for (std::size_t reg = 0; i < have; ++i) {
                    writePacked(bits(tag.hi, 4 * static_cast<int>(reg), 4), data[i]);
                    if (++reg == nreg) {
                        reg = 0;
                    }
                }
                break;
            }
        case PS2_GIFTAG_FLG_REGLIST: {
            const uint64_t available = std::min<uint64_t>(words, uint64_t{have} * 2);
            for (uint64_t k = 0; k < available; ++k) {
                uint32_t descriptor = bits(tag.hi, 4 * static_cast<int>(k % nreg), 4);
                uint64_t value = (k & 1) ? data[k / 2].hi : data[k / 2].lo;
                // Descriptors 0x0-0xD name the register of the same address; A+D and NOP
                // carry nothing in this mode.
                if (descriptor < PS2_GIFTAG_REGS_AD) {
                    writeRegister(descriptor, value);
                }
            }
            break;
        }
        default:
            writeImage(data.first(have));
            break;
    }
    return 1 + have;
}

void Gs::State::writePacked(uint32_t descriptor, const Quadword& d) {
    switch (descriptor) {
        case PS2_GIFTAG_REGS_PRIM:
            writeRegister(PS2_GS_PRIM, d.lo & 0x7FF);
            break;
        case PS2_GIFTAG_REGS_RGBAQ:
            packedRgbaq(d);
            break;
        case PS2_GIFTAG_REGS_ST:
            packedSt(d);
            break;
        case PS2_GIFTAG_REGS_UV:
            writeRegister(PS2_GS_UV,
                          uint64_t{bits(d.lo, 0, 14)} | uint64_t{bits(d.lo, 32, 14)} << 16);
            break;
        case PS2_GIFTAG_REGS_XYZF2: {
            const bool kick = !bits(d.hi, 47, 1);
            const uint64_t value =
                uint64_t{bits(d.lo, 0, 16)} | uint64_t{bits(d.lo, 32, 16)} << 16 |
                uint64_t{bits(d.hi, 4, 24)} << 32 | uint64_t{bits(d.hi, 36, 8)} << 56;
            regs[kick ? PS2_GS_XYZF2 : PS2_GS_XYZF3] = value;
            pushVertex(static_cast<int32_t>(bits(d.lo, 0, 16)),
                       static_cast<int32_t>(bits(d.lo, 32, 16)), bits(d.hi, 4, 24),
                       static_cast<uint8_t>(bits(d.hi, 36, 8)), kick);
            break;
        }
        case PS2_GIFTAG_REGS_XYZ2:
            packedXyz(d);
            break;
        case PS2_GIFTAG_REGS_TEX0_1:
        case PS2_GIFTAG_REGS_TEX0_2:
        case PS2_GIFTAG_REGS_CLAMP_1:
        case PS2_GIFTAG_REGS_CLAMP_2:
        case PS2_GIFTAG_REGS_XYZF3:
        case PS2_GIFTAG_REGS_XYZ3:
            // The descriptor is the register's address; the low 64 bits are its value.
            writeRegister(descriptor, d.lo);
            break;
        case PS2_GIFTAG_REGS_FOG:
            writeRegister(PS2_GS_FOG, uint64_t{bits(d.hi, 36, 8)} << 56);
            break;
        case PS2_GIFTAG_REGS_AD:
            writeRegister(bits(d.hi, 0, 8), d.lo);
            break;
        case PS2_GIFTAG_REGS_NOP:
            break;
        default:
            diag.report("PACKED descriptor " + hex(descriptor) + " ignored");
            break;
    }
}

void Gs::State::writeImage(std::span<const Quadword> data) {
    if (data.empty()) {
        return;
    }
    if (transfer.direction() != Transfer::Direction::kHostToLocal) {
        diag.report("IMAGE data without a running host-to-local transfer; dropped");
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const std::size_t size = data.size() * sizeof(Quadword);
    const std::size_t used = transfer.write({bytes, size}, mem);
    // The last quadword of a transfer is padded, so only a whole spare quadword is an error.
    if (size - used >= sizeof(Quadword)) {
        diag.report("IMAGE data runs " + std::to_string(size - used) +
                    " bytes past the transfer rectangle; dropped");
    }
}

}  // namespace console::gs
