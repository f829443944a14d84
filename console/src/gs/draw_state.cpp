// Turns the general registers of the primitive's context into the rasterizer's DrawState.
// It is rebuilt only after a register that affects drawing has changed.
#include "gs/state.h"

namespace console::gs {

namespace {

uint32_t framePsm(uint32_t psm) {
    switch (psm) {
        case PS2_GS_PSMCT32:
        case PS2_GS_PSMCT24:
        case PS2_GS_PSMCT16:
        case PS2_GS_PSMCT16S:
            return psm;
        // A depth buffer used as a frame buffer holds colours of the same size.
        case PS2_GS_PSMZ32:
            return PS2_GS_PSMCT32;
        case PS2_GS_PSMZ24:
            return PS2_GS_PSMCT24;
        case PS2_GS_PSMZ16:
            return PS2_GS_PSMCT16;
        case PS2_GS_PSMZ16S:
            return PS2_GS_PSMCT16S;
        default:
            return PS2_GS_PSMCT32;
    }
}

uint32_t depthPsm(uint32_t code) {
    switch (code) {
        case 0x0:
            return PS2_GS_PSMZ32;
        case 0x1:
            return PS2_GS_PSMZ24;
        case 0x2:
            return PS2_GS_PSMZ16;
        case 0xA:
            return PS2_GS_PSMZ16S;
        default:
            return PS2_GS_PSMZ32;
    }
}

AxisWrap axisWrap(uint32_t mode, int size, uint32_t min, uint32_t max) {
    AxisWrap w;
    switch (mode) {
        case 0:  // repeat
            w.andMask = static_cast<uint32_t>(size - 1);
            break;
        case 1:  // clamp
            w.lo = 0;
            w.hi = size - 1;
            break;
        case 2:  // region clamp
            w.lo = static_cast<int32_t>(min);
            w.hi = static_cast<int32_t>(max);
            break;
        default:  // region repeat: MINU is a mask, MAXU the bits added
            w.andMask = min;
            w.orMask = max;
            break;
    }
    return w;
}

// Whether the filter that applies is bilinear. The level of detail is taken as K alone:
// mipmaps are not used, so MMIN picks only between nearest and bilinear on level 0.
bool bilinear(uint64_t tex1) {
    const int32_t k = static_cast<int32_t>(bits(tex1, 32, 12) << 20) >> 20;
    if (k <= 0) {
        return bits(tex1, 5, 1) != 0;
    }
    const uint32_t mmin = bits(tex1, 6, 3);
    return mmin == 1 || mmin == 4 || mmin == 5;
}

}  // namespace

const DrawState& Gs::State::drawState() {
    if (resolvedValid) {
        return resolved;
    }
    DrawState s;
    const uint64_t attributes =
        (regs[PS2_GS_PRMODECONT] & 1) ? regs[PS2_GS_PRIM] : regs[PS2_GS_PRMODE];
    s.gouraud = bits(attributes, 3, 1);
    s.textured = bits(attributes, 4, 1);
    s.fogging = bits(attributes, 5, 1);
    s.blending = bits(attributes, 6, 1);
    s.fst = bits(attributes, 8, 1);
    const uint32_t c = bits(attributes, 9, 1);

    const uint64_t frame = regs[PS2_GS_FRAME_1 + c];
    const uint32_t fbw = bits(frame, 16, 6);
    s.frame = pageBuffer(bits(frame, 0, 9), fbw);
    s.framePsm = framePsm(bits(frame, 24, 6));
    s.fbmsk = bits(frame, 32, 32);
    s.fba = regs[PS2_GS_FBA_1 + c] & 1;

    // The depth buffer has the frame buffer's width.
    const uint64_t zbuf = regs[PS2_GS_ZBUF_1 + c];
    s.zbuf = pageBuffer(bits(zbuf, 0, 9), fbw);
    s.zpsm = depthPsm(bits(zbuf, 24, 4));
    s.zmsk = bits(zbuf, 32, 1);

    const uint64_t test = regs[PS2_GS_TEST_1 + c];
    s.ate = bits(test, 0, 1);
    s.atst = static_cast<int>(bits(test, 1, 3));
    s.aref = static_cast<uint8_t>(bits(test, 4, 8));
    s.afail = static_cast<int>(bits(test, 12, 2));
    s.date = bits(test, 14, 1);
    s.datm = bits(test, 15, 1);
    s.zte = bits(test, 16, 1);
    s.ztst = static_cast<int>(bits(test, 17, 2));

    const uint64_t scissor = regs[PS2_GS_SCISSOR_1 + c];
    s.scissorX0 = static_cast<int>(bits(scissor, 0, 11));
    s.scissorX1 = static_cast<int>(bits(scissor, 16, 11));
    s.scissorY0 = static_cast<int>(bits(scissor, 32, 11));
    s.scissorY1 = static_cast<int>(bits(scissor, 48, 11));

    const uint64_t alpha = regs[PS2_GS_ALPHA_1 + c];
    s.blendA = static_cast<int>(bits(alpha, 0, 2));
    s.blendB = static_cast<int>(bits(alpha, 2, 2));
    s.blendC = static_cast<int>(bits(alpha, 4, 2));
    s.blendD = static_cast<int>(bits(alpha, 6, 2));
    s.blendFix = static_cast<uint8_t>(bits(alpha, 32, 8));
    s.pabe = regs[PS2_GS_PABE] & 1;
    s.colclamp = regs[PS2_GS_COLCLAMP] & 1;

    const uint64_t fogcol = regs[PS2_GS_FOGCOL];
    s.fogR = static_cast<uint8_t>(bits(fogcol, 0, 8));
    s.fogG = static_cast<uint8_t>(bits(fogcol, 8, 8));
    s.fogB = static_cast<uint8_t>(bits(fogcol, 16, 8));

    const uint64_t tex0 = regs[PS2_GS_TEX0_1 + c];
    const uint64_t clamp = regs[PS2_GS_CLAMP_1 + c];
    const uint64_t texa = regs[PS2_GS_TEXA];
    TextureState& t = s.tex;
    t.geometry = blockBuffer(bits(tex0, 0, 14), bits(tex0, 14, 6));
    t.psm = bits(tex0, 20, 6);
    // Sizes above 1024 are not allowed; they are read as 1024.
    t.logWidth = std::min<int>(static_cast<int>(bits(tex0, 26, 4)), 10);
    t.logHeight = std::min<int>(static_cast<int>(bits(tex0, 30, 4)), 10);
    t.width = 1 << t.logWidth;
    t.height = 1 << t.logHeight;
    t.tcc = bits(tex0, 34, 1);
    t.tfx = static_cast<int>(bits(tex0, 35, 2));
    const uint32_t cpsm = bits(tex0, 51, 4);
    t.clutPsm =
        (cpsm == PS2_GS_PSMCT16 || cpsm == PS2_GS_PSMCT16S) ? PS2_GS_PSMCT16 : PS2_GS_PSMCT32;
    const uint32_t csa = bits(tex0, 56, 5);
    const uint32_t slot =
        t.psm == PS2_GS_PSMT4 ? (t.clutPsm == PS2_GS_PSMCT32 ? csa & 15 : csa) : 0;
    t.clut = clut.data() + slot * 16;
    t.bilinear = bilinear(regs[PS2_GS_TEX1_1 + c]);
    t.wrapU = axisWrap(bits(clamp, 0, 2), t.width, bits(clamp, 4, 10), bits(clamp, 14, 10));
    t.wrapV = axisWrap(bits(clamp, 2, 2), t.height, bits(clamp, 24, 10), bits(clamp, 34, 10));
    t.ta0 = static_cast<uint8_t>(bits(texa, 0, 8));
    t.aem = bits(texa, 15, 1);
    t.ta1 = static_cast<uint8_t>(bits(texa, 32, 8));

    resolved = s;
    prepared = prepareDraw(resolved, mem);
    resolvedValid = true;
    return resolved;
}

}  // namespace console::gs
