// Turns the general registers of the primitive's context into the rasterizer's DrawState.
// It is rebuilt only after a register that affects drawing has changed.
#include "gs/pixel_batch.h"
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
bool bilinear(const ps2_gs_tex1& tex1) {
    // K is a signed 12-bit value.
    const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20;
    if (k <= 0) {
        return tex1.MMAG != 0;
    }
    const uint32_t mmin = tex1.MMIN;
    return mmin == 1 || mmin == 4 || mmin == 5;
}

}  // namespace

TextureState Gs::State::textureState(const ps2_gs_tex0& tex0, const ps2_gs_tex1& tex1,
                                     const ps2_gs_clamp& clamp, const ps2_gs_texa& texa) const {
    TextureState t;
    t.geometry = blockBuffer(tex0.TBP0, tex0.TBW);
    t.psm = tex0.PSM;
    // Sizes above 1024 are not allowed; they are read as 1024.
    t.logWidth = std::min<int>(static_cast<int>(tex0.TW), 10);
    t.logHeight = std::min<int>(static_cast<int>(tex0.TH), 10);
    t.width = 1 << t.logWidth;
    t.height = 1 << t.logHeight;
    t.tcc = tex0.TCC;
    t.tfx = static_cast<int>(tex0.TFX);
    const uint32_t cpsm = tex0.CPSM;
    t.clutPsm =
        (cpsm == PS2_GS_PSMCT16 || cpsm == PS2_GS_PSMCT16S) ? PS2_GS_PSMCT16 : PS2_GS_PSMCT32;
    const uint32_t csa = tex0.CSA;
    const uint32_t slot =
        t.psm == PS2_GS_PSMT4 ? (t.clutPsm == PS2_GS_PSMCT32 ? csa & 15 : csa) : 0;
    t.clut = clut.data() + slot * 16;
    t.bilinear = bilinear(tex1);
    t.wrapU = axisWrap(clamp.WMS, t.width, clamp.MINU, clamp.MAXU);
    t.wrapV = axisWrap(clamp.WMT, t.height, clamp.MINV, clamp.MAXV);
    t.ta0 = static_cast<uint8_t>(texa.TA0);
    t.aem = texa.AEM;
    t.ta1 = static_cast<uint8_t>(texa.TA1);
    return t;
}

const DrawState& Gs::State::resolveDrawState() {
    DrawState s;
    const ps2_gs_prim attributes = primAttributes();
    s.gouraud = attributes.IIP;
    s.textured = attributes.TME;
    s.fogging = attributes.FGE;
    s.blending = attributes.ABE;
    s.fst = attributes.FST;
    const uint32_t c = attributes.CTXT;

    const auto frame = gsRecord<ps2_gs_frame>(regs[PS2_GS_FRAME_1 + c]);
    s.frame = pageBuffer(frame.FBP, frame.FBW);
    s.framePsm = framePsm(frame.PSM);
    s.fbmsk = frame.FBMSK;
    s.fba = gsRecord<ps2_gs_fba>(regs[PS2_GS_FBA_1 + c]).FBA;

    // The depth buffer has the frame buffer's width.
    const auto zbuf = gsRecord<ps2_gs_zbuf>(regs[PS2_GS_ZBUF_1 + c]);
    s.zbuf = pageBuffer(zbuf.ZBP, frame.FBW);
    s.zpsm = depthPsm(zbuf.PSM);
    s.zmsk = zbuf.ZMSK;

    const auto test = gsRecord<ps2_gs_test>(regs[PS2_GS_TEST_1 + c]);
    s.ate = test.ATE;
    s.atst = static_cast<int>(test.ATST);
    s.aref = static_cast<uint8_t>(test.AREF);
    s.afail = static_cast<int>(test.AFAIL);
    s.date = test.DATE;
    s.datm = test.DATM;
    s.zte = test.ZTE;
    s.ztst = static_cast<int>(test.ZTST);

    const auto scissor = gsRecord<ps2_gs_scissor>(regs[PS2_GS_SCISSOR_1 + c]);
    s.scissorX0 = static_cast<int>(scissor.SCAX0);
    s.scissorX1 = static_cast<int>(scissor.SCAX1);
    s.scissorY0 = static_cast<int>(scissor.SCAY0);
    s.scissorY1 = static_cast<int>(scissor.SCAY1);

    const auto alpha = gsRecord<ps2_gs_alpha>(regs[PS2_GS_ALPHA_1 + c]);
    s.blendA = static_cast<int>(alpha.A);
    s.blendB = static_cast<int>(alpha.B);
    s.blendC = static_cast<int>(alpha.C);
    s.blendD = static_cast<int>(alpha.D);
    s.blendFix = static_cast<uint8_t>(alpha.FIX);
    s.pabe = gsRecord<ps2_gs_pabe>(regs[PS2_GS_PABE]).PABE;
    s.colclamp = gsRecord<ps2_gs_colclamp>(regs[PS2_GS_COLCLAMP]).CLAMP;

    const auto fogcol = gsRecord<ps2_gs_fogcol>(regs[PS2_GS_FOGCOL]);
    s.fogR = static_cast<uint8_t>(fogcol.FCR);
    s.fogG = static_cast<uint8_t>(fogcol.FCG);
    s.fogB = static_cast<uint8_t>(fogcol.FCB);

    s.tex = textureState(gsRecord<ps2_gs_tex0>(regs[PS2_GS_TEX0_1 + c]),
                         gsRecord<ps2_gs_tex1>(regs[PS2_GS_TEX1_1 + c]),
                         gsRecord<ps2_gs_clamp>(regs[PS2_GS_CLAMP_1 + c]),
                         gsRecord<ps2_gs_texa>(regs[PS2_GS_TEXA]));

    // The old state's waiting pixels are written with its own shading before it goes; their
    // list is kept for the new state.
    prepared.flushPending();
    std::unique_ptr<PendingPixels> spare = std::move(prepared.pending);
    resolved = s;
    prepared = prepareDraw(resolved, mem, bands.get(), std::move(spare));
    resolvedValid = true;
    return resolved;
}

}  // namespace console::gs
