// Packets of the graphics library: sending a drawing environment, the finish packet and its
// wait, and filling the texture and alpha environments.
#include "api/gif_send.h"
#include "base/vc.h"
#include "core/console.h"
#include "gs/gs.h"
#include "ps2gs.h"
#include "wire/gif_tag.h"

#include <cstdio>

extern "C" int ps2_gs_put_drawenv(ps2_giftag* p) {
    console::vc::DeferSwitch hold;
    return console::api::sendTaggedPacket("ps2_gs_put_drawenv", p) ? 0 : -1;
}

extern "C" int ps2_gs_set_finish(ps2_gs_finish* f) {
    if (f == nullptr)
        return -1;
    f->giftag = console::wire::GifTag::adWrites(1).record();
    f->finish = 0;
    f->finishaddr = PS2_GS_FINISH;
    return 0;
}

extern "C" int ps2_gs_wait_finish(ps2_gs_finish* f) {
    console::vc::DeferSwitch hold;
    auto& gs = console::theConsole().gs();
    gs.clearFinish();
    if (!console::api::sendTaggedPacket("ps2_gs_wait_finish", f ? &f->giftag : nullptr)) {
        return -1;
    }
    // The GS has drawn everything sent so far by the time sendGif returns; the FINISH write
    // marks that moment.
    if (!gs.finished()) {
        std::fputs("ps2_gs_wait_finish: the packet holds no FINISH write\n", stderr);
        return -1;
    }
    gs.clearFinish();
    return 0;
}

extern "C" int ps2_gs_set_texenv(ps2_gs_texenv* tp, int flush, ps2_image* image, int w2, int h2,
                                 int tfx, int cbp, int cpsm, int cld, int filter) {
    if (tp == nullptr || image == nullptr)
        return -1;
    tp->texflush = 0;
    tp->texflushaddr = flush != 0 ? PS2_GS_TEXFLUSH : PS2_GS_NOP;

    ps2_gs_tex1 tex1{};
    tex1.MMAG = static_cast<uint64_t>(filter) & 1;
    tex1.MMIN = static_cast<uint64_t>(filter);
    tp->tex11 = tex1;
    tp->tex11addr = PS2_GS_TEX1_1;

    ps2_gs_tex0 tex0{};
    tex0.TBP0 = image->fbp;
    tex0.TBW = image->fbw;
    tex0.PSM = image->psm;
    tex0.TW = static_cast<uint64_t>(w2);
    tex0.TH = static_cast<uint64_t>(h2);
    tex0.TCC = 1;
    tex0.TFX = static_cast<uint64_t>(tfx);
    tex0.CBP = static_cast<uint64_t>(cbp);
    tex0.CPSM = static_cast<uint64_t>(cpsm);
    tex0.CLD = static_cast<uint64_t>(cld);
    tp->tex01 = tex0;
    tp->tex01addr = PS2_GS_TEX0_1;

    ps2_gs_clamp clamp{};
    clamp.WMS = 1;  // clamp in both directions
    clamp.WMT = 1;
    tp->clamp1 = clamp;
    tp->clamp1addr = PS2_GS_CLAMP_1;
    return 0;
}

extern "C" int ps2_gs_set_alphaenv(ps2_gs_alphaenv* ap, int pabe) {
    if (ap == nullptr)
        return -1;
    // (source - destination) x source alpha + destination
    ps2_gs_alpha alpha{};
    alpha.A = 0;  // source
    alpha.B = 1;  // destination
    alpha.C = 0;  // source alpha
    alpha.D = 1;  // destination
    ap->alpha1 = alpha;
    ap->alpha1addr = PS2_GS_ALPHA_1;
    ps2_gs_pabe pabeRecord{};
    pabeRecord.PABE = static_cast<uint64_t>(pabe) & 1;
    ap->pabe = pabeRecord;
    ap->pabeaddr = PS2_GS_PABE;
    ps2_gs_texa texa{};
    texa.TA0 = 0x7F;
    texa.AEM = 1;
    texa.TA1 = 0x81;
    ap->texa = texa;
    ap->texaaddr = PS2_GS_TEXA;
    ap->fba1 = ps2_gs_fba{};
    ap->fba1addr = PS2_GS_FBA_1;
    return 0;
}
