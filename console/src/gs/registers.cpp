// General register writes: one switch on the register address. Vertex registers feed the
// vertex queue and draw; TEX0/TEX2 load the colour table; TRXDIR and HWREG run transfers.
#include <cstring>

#include "gs/state.h"

namespace console::gs {

namespace {

bool isIndexed(uint32_t psm) {
    return psm == PS2_GS_PSMT4 || psm == PS2_GS_PSMT8;
}

// Attribute bits of the primitive (IIP .. FIX) come from PRIM or PRMODE, as PRMODECONT says.
uint64_t primAttributes(const std::array<uint64_t, 256>& regs) {
    return (regs[PS2_GS_PRMODECONT] & 1) ? regs[PS2_GS_PRIM] : regs[PS2_GS_PRMODE];
}

}  // namespace

void Gs::State::reset() {
    regs.fill(0);
    // The primitive's own attributes are used until the library says otherwise.
    regs[PS2_GS_PRMODECONT] = 1;
    current = Vertex{};
    qLatch = 1.0f;
    queue = {};
    queued = 0;
    clut.fill(0);
    clutCbp = {};
    transfer.cancel();
    finish = false;
    display = DisplaySource{};
    resolvedValid = false;
}

void Gs::State::writeRegister(uint32_t address, uint64_t value) {
    switch (address) {
        case PS2_GS_PRIM:
            regs[address] = value;
            queued = 0;
            resolvedValid = false;
            break;
        case PS2_GS_RGBAQ: {
            regs[address] = value;
            current.r = static_cast<uint8_t>(bits(value, 0, 8));
            current.g = static_cast<uint8_t>(bits(value, 8, 8));
            current.b = static_cast<uint8_t>(bits(value, 16, 8));
            current.a = static_cast<uint8_t>(bits(value, 24, 8));
            uint32_t q = bits(value, 32, 32);
            std::memcpy(&current.q, &q, sizeof q);
            break;
        }
        case PS2_GS_ST: {
            regs[address] = value;
            uint32_t s = bits(value, 0, 32), t = bits(value, 32, 32);
            std::memcpy(&current.s, &s, sizeof s);
            std::memcpy(&current.t, &t, sizeof t);
            break;
        }
        case PS2_GS_UV:
            regs[address] = value;
            current.u = bits(value, 0, 14);
            current.v = bits(value, 16, 14);
            break;
        case PS2_GS_FOG:
            regs[address] = value;
            current.fog = static_cast<uint8_t>(bits(value, 56, 8));
            break;
        case PS2_GS_XYZF2:
        case PS2_GS_XYZF3:
            regs[address] = value;
            pushVertex(static_cast<int32_t>(bits(value, 0, 16)),
                       static_cast<int32_t>(bits(value, 16, 16)), bits(value, 32, 24),
                       static_cast<uint8_t>(bits(value, 56, 8)), address == PS2_GS_XYZF2);
            break;
        case PS2_GS_XYZ2:
        case PS2_GS_XYZ3:
            regs[address] = value;
            pushVertex(static_cast<int32_t>(bits(value, 0, 16)),
                       static_cast<int32_t>(bits(value, 16, 16)), bits(value, 32, 32), current.fog,
                       address == PS2_GS_XYZ2);
            break;
        case PS2_GS_TEX0_1:
        case PS2_GS_TEX0_2:
            regs[address] = value;
            resolvedValid = false;
            loadClut(value);
            break;
        case PS2_GS_TEX2_1:
        case PS2_GS_TEX2_2: {
            // TEX2 replaces the colour-table fields (and PSM) of TEX0 and loads the table.
            regs[address] = value;
            constexpr uint64_t kFields = (uint64_t{0x3F} << 20) | (~uint64_t{0} << 37);
            uint32_t tex0 = PS2_GS_TEX0_1 + (address - PS2_GS_TEX2_1);
            regs[tex0] = (regs[tex0] & ~kFields) | (value & kFields);
            resolvedValid = false;
            loadClut(regs[tex0]);
            break;
        }
        case PS2_GS_TRXDIR:
            regs[address] = value;
            startTransfer(bits(value, 0, 2));
            break;
        case PS2_GS_HWREG: {
            regs[address] = value;
            uint8_t bytes[8];
            std::memcpy(bytes, &value, sizeof bytes);
            if (transfer.direction() != Transfer::Direction::kHostToLocal ||
                transfer.write(bytes, mem) != sizeof bytes) {
                diag.report("HWREG data without room in a host-to-local transfer; dropped");
            }
            break;
        }
        case PS2_GS_FINISH:
            regs[address] = value;
            finish = true;
            break;
        case PS2_GS_TEXFLUSH:
        case PS2_GS_NOP:
            // No texture cache to flush; 0x7F is the address the library uses for "nothing".
            break;
        case PS2_GS_CLAMP_1:
        case PS2_GS_CLAMP_2:
        case PS2_GS_TEX1_1:
        case PS2_GS_TEX1_2:
        case PS2_GS_XYOFFSET_1:
        case PS2_GS_XYOFFSET_2:
        case PS2_GS_PRMODECONT:
        case PS2_GS_PRMODE:
        case PS2_GS_TEXCLUT:
        case PS2_GS_SCANMSK:
        case PS2_GS_MIPTBP1_1:
        case PS2_GS_MIPTBP1_2:
        case PS2_GS_MIPTBP2_1:
        case PS2_GS_MIPTBP2_2:
        case PS2_GS_TEXA:
        case PS2_GS_FOGCOL:
        case PS2_GS_SCISSOR_1:
        case PS2_GS_SCISSOR_2:
        case PS2_GS_ALPHA_1:
        case PS2_GS_ALPHA_2:
        case PS2_GS_DIMX:
        case PS2_GS_DTHE:
        case PS2_GS_COLCLAMP:
        case PS2_GS_TEST_1:
        case PS2_GS_TEST_2:
        case PS2_GS_PABE:
        case PS2_GS_FBA_1:
        case PS2_GS_FBA_2:
        case PS2_GS_FRAME_1:
        case PS2_GS_FRAME_2:
        case PS2_GS_ZBUF_1:
        case PS2_GS_ZBUF_2:
        case PS2_GS_BITBLTBUF:
        case PS2_GS_TRXPOS:
        case PS2_GS_TRXREG:
        case PS2_GS_SIGNAL:
        case PS2_GS_LABEL:
            regs[address] = value;
            resolvedValid = false;
            break;
        default:
            diag.report("write to unknown register " + hex(address) + " ignored");
            break;
    }
}

void Gs::State::pushVertex(int32_t x, int32_t y, uint32_t z, uint8_t fog, bool kick) {
    const uint32_t type = bits(regs[PS2_GS_PRIM], 0, 3);
    int needed = 0;
    switch (type) {
        case PS2_GS_PRIM_POINT:
            needed = 1;
            break;
        case PS2_GS_PRIM_LINE:
        case PS2_GS_PRIM_SPRITE:
            needed = 2;
            break;
        case PS2_GS_PRIM_LINESTRIP:
            if (queued == 2) {
                queue[0] = queue[1];
                queued = 1;
            }
            needed = 2;
            break;
        case PS2_GS_PRIM_TRI:
            needed = 3;
            break;
        case PS2_GS_PRIM_TRISTRIP:
            if (queued == 3) {
                queue[0] = queue[1];
                queue[1] = queue[2];
                queued = 2;
            }
            needed = 3;
            break;
        case PS2_GS_PRIM_TRIFAN:
            // The first vertex stays; the newest two follow it.
            if (queued == 3) {
                queue[1] = queue[2];
                queued = 2;
            }
            needed = 3;
            break;
        default:
            return;  // type 7 is reserved: nothing is drawn
    }
    // Built in its queue slot: a vertex copied through a temporary costs more than the
    // rest of this function.
    const uint64_t attributes = primAttributes(regs);
    const uint32_t context = bits(attributes, 9, 1);
    const uint64_t offset = regs[PS2_GS_XYOFFSET_1 + context];
    Vertex& v = queue[queued++];
    v = current;
    v.x = x - static_cast<int32_t>(bits(offset, 0, 16));
    v.y = y - static_cast<int32_t>(bits(offset, 32, 16));
    v.z = z;
    v.fog = fog;
    if (queued < needed) {
        return;
    }
    if (kick) {
        drawQueued();
    }
    // Lists start over; strips and fans keep their vertices for the next one.
    if (type == PS2_GS_PRIM_POINT || type == PS2_GS_PRIM_LINE || type == PS2_GS_PRIM_TRI ||
        type == PS2_GS_PRIM_SPRITE) {
        queued = 0;
    }
}

void Gs::State::drawQueued() {
    const DrawState& st = drawState();
    switch (bits(regs[PS2_GS_PRIM], 0, 3)) {
        case PS2_GS_PRIM_POINT:
            drawPoint(st, queue[0], mem);
            break;
        case PS2_GS_PRIM_LINE:
        case PS2_GS_PRIM_LINESTRIP:
            drawLine(st, queue[0], queue[1], mem);
            break;
        case PS2_GS_PRIM_TRI:
        case PS2_GS_PRIM_TRISTRIP:
        case PS2_GS_PRIM_TRIFAN:
            drawTriangle(prepared, queue[0], queue[1], queue[2]);
            break;
        case PS2_GS_PRIM_SPRITE:
            drawSprite(st, queue[0], queue[1], mem);
            break;
        default:
            break;
    }
}

void Gs::State::loadClut(uint64_t tex0) {
    const uint32_t psm = bits(tex0, 20, 6);
    const uint32_t cbp = bits(tex0, 37, 14);
    const uint32_t cpsm = bits(tex0, 51, 4);
    const uint32_t csa = bits(tex0, 56, 5);
    const uint32_t cld = bits(tex0, 61, 3);
    bool load = false;
    switch (cld) {
        case 1:
            load = true;
            break;
        case 2:
        case 3:
            load = true;
            clutCbp[cld - 2] = cbp;
            break;
        case 4:
        case 5:
            load = clutCbp[cld - 4] != cbp;
            clutCbp[cld - 4] = cbp;
            break;
        default:
            break;
    }
    if (!load || !isIndexed(psm)) {
        return;
    }
    // Entries lie one after another from CBP (see gs.h). A 4-bit table fills the 16-entry slot
    // CSA picks; an 8-bit one fills the first 256 entries.
    const bool wide = cpsm != PS2_GS_PSMCT16 && cpsm != PS2_GS_PSMCT16S;
    const uint32_t entryPsm = wide ? PS2_GS_PSMCT32 : PS2_GS_PSMCT16;
    const uint32_t count = psm == PS2_GS_PSMT4 ? 16 : 256;
    const uint32_t first = psm == PS2_GS_PSMT4 ? (wide ? (csa & 15) : csa) * 16 : 0;
    const BufferGeometry table = blockBuffer(cbp, 4);
    for (uint32_t i = 0; i < count; ++i) {
        clut[first + i] = readPixel(mem, entryPsm, table, i, 0);
    }
}

void Gs::State::startTransfer(uint32_t direction) {
    const uint64_t blt = regs[PS2_GS_BITBLTBUF];
    const uint64_t pos = regs[PS2_GS_TRXPOS];
    const uint64_t reg = regs[PS2_GS_TRXREG];
    TransferRect src{blockBuffer(bits(blt, 0, 14), bits(blt, 16, 6)),
                     bits(blt, 24, 6),
                     bits(pos, 0, 11),
                     bits(pos, 16, 11),
                     bits(reg, 0, 12),
                     bits(reg, 32, 12)};
    TransferRect dst{blockBuffer(bits(blt, 32, 14), bits(blt, 48, 6)),
                     bits(blt, 56, 6),
                     bits(pos, 32, 11),
                     bits(pos, 48, 11),
                     bits(reg, 0, 12),
                     bits(reg, 32, 12)};
    switch (direction) {
        case 0:
            transfer.begin(Transfer::Direction::kHostToLocal, dst, diag);
            break;
        case 1:
            transfer.begin(Transfer::Direction::kLocalToHost, src, diag);
            break;
        case 2:
            transfer.cancel();
            copyLocal(mem, src, dst, diag);
            break;
        default:
            transfer.cancel();
            break;
    }
}

}  // namespace console::gs
