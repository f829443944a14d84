// The GIF packet decoder: tags in PACKED, REGLIST and IMAGE mode, turned into register writes
// and image-transfer data.
#include <bit>
#include <string>

#include "gs/state.h"
#include "wire/gif_tag.h"

namespace console::gs {

namespace {

using wire::GifTag;
using wire::packed;

template <class Record>
Record packedAs(const Quadword& d) {
    return packed<Record>(d.lo, d.hi);
}

float floatBits(uint32_t word) {
    return std::bit_cast<float>(word);
}

}  // namespace

// The vertex registers of PACKED mode go straight to the vertex latch: they are most of a
// model's data.
void Gs::State::packedRgbaq(const Quadword& d) {
    const auto p = packedAs<wire::PackedRgbaq>(d);
    current.r = static_cast<uint8_t>(p.R);
    current.g = static_cast<uint8_t>(p.G);
    current.b = static_cast<uint8_t>(p.B);
    current.a = static_cast<uint8_t>(p.A);
    current.q = qLatch;
    regs[PS2_GS_RGBAQ] = gsValue(ps2_gs_rgbaq{current.r, current.g, current.b, current.a, qLatch});
}

void Gs::State::packedSt(const Quadword& d) {
    const auto p = packedAs<wire::PackedSt>(d);
    qLatch = floatBits(static_cast<uint32_t>(p.Q));
    current.s = floatBits(static_cast<uint32_t>(p.S));
    current.t = floatBits(static_cast<uint32_t>(p.T));
    regs[PS2_GS_ST] = d.lo;
}

void Gs::State::packedXyz(const Quadword& d) {
    const auto p = packedAs<wire::PackedXyz>(d);
    const bool kick = !p.ADC;
    ps2_gs_xyz xyz{};
    xyz.X = p.X;
    xyz.Y = p.Y;
    xyz.Z = p.Z;
    regs[kick ? PS2_GS_XYZ2 : PS2_GS_XYZ3] = gsValue(xyz);
    pushVertex(static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y), static_cast<uint32_t>(p.Z),
               current.fog, kick);
}

void Gs::State::packedModelVertices(std::span<const Quadword> data) {
    const uint32_t type = gsRecord<ps2_gs_prim>(regs[PS2_GS_PRIM]).PRIM;
    const bool list = type == PS2_GS_PRIM_TRI;
    if (!list && type != PS2_GS_PRIM_TRISTRIP && type != PS2_GS_PRIM_TRIFAN) {
        for (std::size_t i = 0; i + 3 <= data.size(); i += 3) {
            packedSt(data[i]);
            packedRgbaq(data[i + 1]);
            packedXyz(data[i + 2]);
        }
        return;
    }
    // Triangles: nothing in the run changes the primitive, its context or the drawing
    // state, so the offset is looked up once and each vertex is built in its queue slot
    // straight from the data. The latches and the vertex registers take the last values at
    // the end.
    const auto offset = gsRecord<ps2_gs_xyoffset>(regs[PS2_GS_XYOFFSET_1 + primAttributes().CTXT]);
    const auto ofx = static_cast<int32_t>(offset.OFX), ofy = static_cast<int32_t>(offset.OFY);
    const Quadword* lastKick = nullptr;  // the last XYZ2 of the run, drawing and not
    const Quadword* lastQueued = nullptr;
    for (std::size_t i = 0; i + 3 <= data.size(); i += 3) {
        const auto st = packedAs<wire::PackedSt>(data[i]);
        const auto colour = packedAs<wire::PackedRgbaq>(data[i + 1]);
        const auto xyz = packedAs<wire::PackedXyz>(data[i + 2]);
        // A strip drops its oldest vertex, a fan its second, once the next one comes.
        if (queued == 3) {
            if (type == PS2_GS_PRIM_TRISTRIP) {
                queue[0] = queue[1];
            }
            queue[1] = queue[2];
            queued = 2;
        }
        Vertex& v = queue[queued++];
        v.x = static_cast<int32_t>(xyz.X) - ofx;
        v.y = static_cast<int32_t>(xyz.Y) - ofy;
        v.z = static_cast<uint32_t>(xyz.Z);
        v.r = static_cast<uint8_t>(colour.R);
        v.g = static_cast<uint8_t>(colour.G);
        v.b = static_cast<uint8_t>(colour.B);
        v.a = static_cast<uint8_t>(colour.A);
        v.s = floatBits(static_cast<uint32_t>(st.S));
        v.t = floatBits(static_cast<uint32_t>(st.T));
        v.q = floatBits(static_cast<uint32_t>(st.Q));  // RGBAQ takes Q from the ST before it
        v.u = current.u;
        v.v = current.v;
        v.fog = current.fog;
        const bool kick = !xyz.ADC;
        // The last vertex of each kind is what the register keeps.
        (kick ? lastKick : lastQueued) = &data[i + 2];
        if (queued == 3) {
            if (kick) {
                drawState();
                drawTriangle(prepared, queue[0], queue[1], queue[2]);
            }
            if (list) {
                queued = 0;
            }
        }
    }
    for (const auto& [address, quadword] :
         {std::pair{PS2_GS_XYZ2, lastKick}, std::pair{PS2_GS_XYZ3, lastQueued}}) {
        if (quadword != nullptr) {
            const auto xyz = packedAs<wire::PackedXyz>(*quadword);
            regs[address] = gsValue(ps2_gs_xyz{xyz.X, xyz.Y, xyz.Z});
        }
    }
    // The run holds whole vertices: the last one's ST and RGBAQ set the latches and registers
    // as they would have one vertex at a time.
    if (data.size() >= 3) {
        packedSt(data[data.size() - 3]);
        packedRgbaq(data[data.size() - 2]);
    }
}

std::size_t Gs::State::sendGif(std::span<const Quadword> packet) {
    const std::size_t used = executeGif(packet);
    settle();
    return used;
}

std::size_t Gs::State::executeGif(std::span<const Quadword> packet) {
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
    const GifTag tag = GifTag::decode(packet[0].lo, packet[0].hi);
    endOfPacket = tag.eop;
    const uint32_t nreg = tag.registers();
    const std::span<const Quadword> data = packet.subspan(1);
    qLatch = 1.0f;

    // Quadwords of data the tag announces; what lies past the packet is not there to read.
    const uint64_t wanted = tag.dataQuadwords();
    std::size_t have = wanted;
    if (wanted > data.size()) {
        diag.report("GIF tag wants " + std::to_string(wanted) + " quadwords but the packet holds " +
                    std::to_string(data.size()) + "; truncated");
        have = data.size();
        endOfPacket = true;
    }

    switch (tag.flg) {
        case PS2_GIFTAG_FLG_PACKED:
            if (tag.pre) {
                applyRegister(PS2_GS_PRIM, tag.prim);
            }
            {
                std::size_t i = 0;
                // A model's vertex stream (ST, RGBAQ, XYZ2 per vertex) is most of a frame's
                // data: its whole vertices skip the descriptor dispatch.
                constexpr uint64_t kModelVertex = wire::gifRegisters(
                    {PS2_GIFTAG_REGS_ST, PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2});
                if (nreg == 3 && (tag.regs & 0xFFF) == kModelVertex) {
                    i = have - have % 3;
                    packedModelVertices(data.first(i));
                }
                // The descriptor index runs round the register list; counted rather than taken
                // modulo NREG, as a division per quadword shows in a model's vertex stream. The
                // fast path above ends on a whole round.
                for (uint32_t reg = 0; i < have; ++i) {
                    writePacked(tag.descriptor(reg), data[i]);
                    if (++reg == nreg) {
                        reg = 0;
                    }
                }
                break;
            }
        case PS2_GIFTAG_FLG_REGLIST: {
            const uint64_t words = uint64_t{tag.nloop} * nreg;
            const uint64_t available = std::min<uint64_t>(words, uint64_t{have} * 2);
            for (uint64_t k = 0; k < available; ++k) {
                const uint32_t descriptor = tag.descriptor(static_cast<uint32_t>(k % nreg));
                uint64_t value = (k & 1) ? data[k / 2].hi : data[k / 2].lo;
                // Descriptors 0x0-0xD name the register of the same address; A+D and NOP
                // carry nothing in this mode.
                if (descriptor < PS2_GIFTAG_REGS_AD) {
                    applyRegister(descriptor, value);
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
        case PS2_GIFTAG_REGS_PRIM: {
            ps2_gs_prim prim = gsRecord<ps2_gs_prim>(d.lo);
            prim.pad = 0;
            applyRegister(PS2_GS_PRIM, gsValue(prim));
            break;
        }
        case PS2_GIFTAG_REGS_RGBAQ:
            packedRgbaq(d);
            break;
        case PS2_GIFTAG_REGS_ST:
            packedSt(d);
            break;
        case PS2_GIFTAG_REGS_UV: {
            const auto p = packedAs<wire::PackedUv>(d);
            ps2_gs_uv uv{};
            uv.U = p.U;
            uv.V = p.V;
            applyRegister(PS2_GS_UV, gsValue(uv));
            break;
        }
        case PS2_GIFTAG_REGS_XYZF2: {
            const auto p = packedAs<wire::PackedXyzf>(d);
            const bool kick = !p.ADC;
            ps2_gs_xyzf xyzf{};
            xyzf.X = p.X;
            xyzf.Y = p.Y;
            xyzf.Z = p.Z;
            xyzf.F = p.F;
            regs[kick ? PS2_GS_XYZF2 : PS2_GS_XYZF3] = gsValue(xyzf);
            pushVertex(static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y),
                       static_cast<uint32_t>(p.Z), static_cast<uint8_t>(p.F), kick);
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
            applyRegister(descriptor, d.lo);
            break;
        case PS2_GIFTAG_REGS_FOG: {
            ps2_gs_fog fog{};
            fog.F = packedAs<wire::PackedFog>(d).F;
            applyRegister(PS2_GS_FOG, gsValue(fog));
            break;
        }
        case PS2_GIFTAG_REGS_AD: {
            const auto ad = packedAs<wire::PackedAd>(d);
            applyRegister(static_cast<uint32_t>(ad.ADDR), ad.DATA);
            break;
        }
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
    settle();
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
