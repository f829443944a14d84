// General register writes: one switch on the register address. Vertex registers feed the
// vertex queue and draw; TEX0/TEX2 load the colour table; TRXDIR and HWREG run transfers.
#include <cstring>

#include "gs/state.h"

namespace console::gs {

namespace {

bool isIndexed(uint32_t psm) {
    return psm == PS2_GS_PSMT4 || psm == PS2_GS_PSMT8;
}

// The general registers: every address that names one is stored on write.
constexpr std::array<bool, 256> knownRegisters() {
    std::array<bool, 256> known{};
    for (const uint32_t a :
         {PS2_GS_PRIM,      PS2_GS_RGBAQ,      PS2_GS_ST,         PS2_GS_UV,
          PS2_GS_XYZF2,     PS2_GS_XYZ2,       PS2_GS_TEX0_1,     PS2_GS_TEX0_2,
          PS2_GS_CLAMP_1,   PS2_GS_CLAMP_2,    PS2_GS_FOG,        PS2_GS_XYZF3,
          PS2_GS_XYZ3,      PS2_GS_TEX1_1,     PS2_GS_TEX1_2,     PS2_GS_TEX2_1,
          PS2_GS_TEX2_2,    PS2_GS_XYOFFSET_1, PS2_GS_XYOFFSET_2, PS2_GS_PRMODECONT,
          PS2_GS_PRMODE,    PS2_GS_TEXCLUT,    PS2_GS_SCANMSK,    PS2_GS_MIPTBP1_1,
          PS2_GS_MIPTBP1_2, PS2_GS_MIPTBP2_1,  PS2_GS_MIPTBP2_2,  PS2_GS_TEXA,
          PS2_GS_FOGCOL,    PS2_GS_TEXFLUSH,   PS2_GS_SCISSOR_1,  PS2_GS_SCISSOR_2,
          PS2_GS_ALPHA_1,   PS2_GS_ALPHA_2,    PS2_GS_DIMX,       PS2_GS_DTHE,
          PS2_GS_COLCLAMP,  PS2_GS_TEST_1,     PS2_GS_TEST_2,     PS2_GS_PABE,
          PS2_GS_FBA_1,     PS2_GS_FBA_2,      PS2_GS_FRAME_1,    PS2_GS_FRAME_2,
          PS2_GS_ZBUF_1,    PS2_GS_ZBUF_2,     PS2_GS_BITBLTBUF,  PS2_GS_TRXPOS,
          PS2_GS_TRXREG,    PS2_GS_TRXDIR,     PS2_GS_HWREG,      PS2_GS_SIGNAL,
          PS2_GS_FINISH,    PS2_GS_LABEL,      PS2_GS_NOP}) {
        known[a] = true;
    }
    return known;
}
constexpr std::array<bool, 256> kKnownRegisters = knownRegisters();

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
    applyRegister(address, value);
    settle();
}

void Gs::State::settle() {
    prepared.flushPending();
    if (bands) {
        bands->sync();
    }
}

void Gs::State::applyRegister(uint32_t address, uint64_t value) {
    if (address >= kKnownRegisters.size() || !kKnownRegisters[address]) {
        diag.report("write to unknown register " + hex(address) + " ignored");
        return;
    }
    regs[address] = value;
    // Registers that move or read local memory first let everything drawn so far be written
    // (colour-table loads do so when they load); vertex data and drawing state leave it
    // waiting.
    switch (address) {
        case PS2_GS_TRXDIR:
        case PS2_GS_HWREG:
            settle();
            break;
        default:
            break;
    }
    switch (address) {
        case PS2_GS_PRIM:
            queued = 0;
            resolvedValid = false;
            break;
        case PS2_GS_RGBAQ: {
            const auto rgbaq = gsRecord<ps2_gs_rgbaq>(value);
            current.r = rgbaq.R;
            current.g = rgbaq.G;
            current.b = rgbaq.B;
            current.a = rgbaq.A;
            current.q = rgbaq.Q;
            break;
        }
        case PS2_GS_ST: {
            const auto st = gsRecord<ps2_gs_st>(value);
            current.s = st.S;
            current.t = st.T;
            break;
        }
        case PS2_GS_UV: {
            const auto uv = gsRecord<ps2_gs_uv>(value);
            current.u = uv.U;
            current.v = uv.V;
            break;
        }
        case PS2_GS_FOG:
            current.fog = gsRecord<ps2_gs_fog>(value).F;
            break;
        case PS2_GS_XYZF2:
        case PS2_GS_XYZF3: {
            const auto xyzf = gsRecord<ps2_gs_xyzf>(value);
            pushVertex(xyzf.X, xyzf.Y, xyzf.Z, xyzf.F, address == PS2_GS_XYZF2);
            break;
        }
        case PS2_GS_XYZ2:
        case PS2_GS_XYZ3: {
            const auto xyz = gsRecord<ps2_gs_xyz>(value);
            pushVertex(xyz.X, xyz.Y, xyz.Z, current.fog, address == PS2_GS_XYZ2);
            break;
        }
        case PS2_GS_TEX0_1:
        case PS2_GS_TEX0_2:
            resolvedValid = false;
            loadClut(value);
            break;
        case PS2_GS_TEX2_1:
        case PS2_GS_TEX2_2: {
            // TEX2 replaces the colour-table fields (and PSM) of TEX0 and loads the table.
            const auto tex2 = gsRecord<ps2_gs_tex0>(value);
            const uint32_t context = address - PS2_GS_TEX2_1;
            auto tex0 = gsRecord<ps2_gs_tex0>(regs[PS2_GS_TEX0_1 + context]);
            tex0.PSM = tex2.PSM;
            tex0.CBP = tex2.CBP;
            tex0.CPSM = tex2.CPSM;
            tex0.CSM = tex2.CSM;
            tex0.CSA = tex2.CSA;
            tex0.CLD = tex2.CLD;
            regs[PS2_GS_TEX0_1 + context] = gsValue(tex0);
            resolvedValid = false;
            loadClut(regs[PS2_GS_TEX0_1 + context]);
            break;
        }
        case PS2_GS_TRXDIR:
            startTransfer(gsRecord<ps2_gs_trxdir>(value).XDR);
            break;
        case PS2_GS_HWREG: {
            uint8_t bytes[8];
            std::memcpy(bytes, &value, sizeof bytes);
            if (transfer.direction() != Transfer::Direction::kHostToLocal ||
                transfer.write(bytes, mem) != sizeof bytes) {
                diag.report("HWREG data without room in a host-to-local transfer; dropped");
            }
            break;
        }
        case PS2_GS_FINISH:
            finish = true;
            break;
        case PS2_GS_TEXFLUSH:
        case PS2_GS_NOP:
            // No texture cache to flush; 0x7F is the address the library uses for "nothing".
            break;
        default:
            // Every other register is drawing state (or is only stored).
            resolvedValid = false;
            break;
    }
}

void Gs::State::pushVertex(int32_t x, int32_t y, uint32_t z, uint8_t fog, bool kick) {
    const uint32_t type = gsRecord<ps2_gs_prim>(regs[PS2_GS_PRIM]).PRIM;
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
    const auto offset = gsRecord<ps2_gs_xyoffset>(regs[PS2_GS_XYOFFSET_1 + primAttributes().CTXT]);
    Vertex& v = queue[queued++];
    v = current;
    v.x = x - static_cast<int32_t>(offset.OFX);
    v.y = y - static_cast<int32_t>(offset.OFY);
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
    switch (gsRecord<ps2_gs_prim>(regs[PS2_GS_PRIM]).PRIM) {
        case PS2_GS_PRIM_POINT:
            settle();  // points and lines draw without the prepared state, on this thread
            drawPoint(st, queue[0], mem);
            break;
        case PS2_GS_PRIM_LINE:
        case PS2_GS_PRIM_LINESTRIP:
            settle();
            drawLine(st, queue[0], queue[1], mem);
            break;
        case PS2_GS_PRIM_TRI:
        case PS2_GS_PRIM_TRISTRIP:
        case PS2_GS_PRIM_TRIFAN:
            drawTriangle(prepared, queue[0], queue[1], queue[2]);
            break;
        case PS2_GS_PRIM_SPRITE:
            drawSprite(prepared, queue[0], queue[1]);
            break;
        default:
            break;
    }
}

void Gs::State::loadClut(uint64_t value) {
    const auto tex0 = gsRecord<ps2_gs_tex0>(value);
    const uint32_t psm = tex0.PSM;
    const uint32_t cbp = tex0.CBP;
    const uint32_t cpsm = tex0.CPSM;
    const uint32_t csa = tex0.CSA;
    const uint32_t cld = tex0.CLD;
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
    // The table is read from memory that drawing may still be writing, into the buffer that
    // the states being drawn read.
    settle();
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
    const auto blt = gsRecord<ps2_gs_bitbltbuf>(regs[PS2_GS_BITBLTBUF]);
    const auto pos = gsRecord<ps2_gs_trxpos>(regs[PS2_GS_TRXPOS]);
    const auto size = gsRecord<ps2_gs_trxreg>(regs[PS2_GS_TRXREG]);
    auto rect = [&](uint64_t bp, uint64_t bw, uint64_t psm, uint64_t x, uint64_t y) {
        return TransferRect{blockBuffer(static_cast<uint32_t>(bp), static_cast<uint32_t>(bw)),
                            static_cast<uint32_t>(psm),
                            static_cast<uint32_t>(x),
                            static_cast<uint32_t>(y),
                            static_cast<uint32_t>(size.RRW),
                            static_cast<uint32_t>(size.RRH)};
    };
    const TransferRect src = rect(blt.SBP, blt.SBW, blt.SPSM, pos.SSAX, pos.SSAY);
    const TransferRect dst = rect(blt.DBP, blt.DBW, blt.DPSM, pos.DSAX, pos.DSAY);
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
