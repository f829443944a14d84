// Double buffering: filling the two halves of the double-buffer record, centring a drawing
// environment, and the swap that shows one frame buffer and makes the other the draw target.
//
// Half k's display environment shows frame buffer k; half k's drawing environment and clear
// draw into the other frame buffer, 1 - k.
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "api/dbuff_layout.h"
#include "api/gif_send.h"
#include "api/report.h"
#include "base/vc.h"
#include "core/console.h"
#include "gs/gs.h"
#include "host/display.h"
#include "ps2gs.h"
#include "wire/gif_tag.h"

namespace {

using console::api::DbuffLayout;

// Each half goes out as one packet: the tag, then the drawing environment, then the clear.
static_assert(offsetof(ps2_gs_dbuff, draw0) == offsetof(ps2_gs_dbuff, giftag0) + 16);
static_assert(offsetof(ps2_gs_dbuff, clear0) ==
              offsetof(ps2_gs_dbuff, draw0) + sizeof(ps2_gs_drawenv));
static_assert(offsetof(ps2_gs_dbuff, draw1) == offsetof(ps2_gs_dbuff, giftag1) + 16);
static_assert(offsetof(ps2_gs_dbuff, clear1) ==
              offsetof(ps2_gs_dbuff, draw1) + sizeof(ps2_gs_drawenv));
static_assert(sizeof(ps2_gs_drawenv) == 8 * 16 && sizeof(ps2_gs_clear) == 6 * 16);

constexpr unsigned kDrawenvRegisters = 8;
constexpr unsigned kClearRegisters = 6;

bool isFrameMode(int psm) {
    return psm == PS2_GS_PSMCT32 || psm == PS2_GS_PSMCT24 || psm == PS2_GS_PSMCT16 ||
           psm == PS2_GS_PSMCT16S;
}

bool isDepthMode(int psm) {
    return psm == PS2_GS_PSMZ32 || psm == PS2_GS_PSMZ24 || psm == PS2_GS_PSMZ16 ||
           psm == PS2_GS_PSMZ16S;
}

void fillDispenv(ps2_gs_dispenv& env, const DbuffLayout& layout, int buffer, int psm, int w,
                 int h) {
    env = ps2_gs_dispenv{};
    env.pmode.EN1 = 1;
    env.pmode.CRTMD = 1;
    env.pmode.MMOD = 1;  // blend with the fixed ALP value: fully read circuit 1
    env.pmode.ALP = 0xFF;
    env.dispfb.FBP = static_cast<uint64_t>(layout.fbp[buffer]);
    env.dispfb.FBW = static_cast<uint64_t>(layout.fbw);
    env.dispfb.PSM = static_cast<uint64_t>(psm);
    // One output pixel per buffer pixel; the front end scales the picture to the screen.
    env.display.DW = static_cast<uint64_t>(w - 1);
    env.display.DH = static_cast<uint64_t>(h - 1);
}

void fillDrawenv(ps2_gs_drawenv& draw, const DbuffLayout& layout, int target, int psm, int w, int h,
                 int ztest, int zpsm) {
    draw = ps2_gs_drawenv{};
    draw.frame1.FBP = static_cast<uint64_t>(layout.fbp[target]);
    draw.frame1.FBW = static_cast<uint64_t>(layout.fbw);
    draw.frame1.PSM = static_cast<uint64_t>(psm);
    draw.frame1addr = PS2_GS_FRAME_1;
    draw.zbuf1.ZBP = static_cast<uint64_t>(layout.zbp);
    draw.zbuf1.PSM = static_cast<uint64_t>(zpsm) & 0xF;
    // Without a depth test there is no depth buffer: nothing may be written there.
    draw.zbuf1.ZMSK = ztest != 0 ? 0 : 1;
    draw.zbuf1addr = PS2_GS_ZBUF_1;
    draw.scissor1.SCAX1 = static_cast<uint64_t>(w - 1);
    draw.scissor1.SCAY1 = static_cast<uint64_t>(h - 1);
    draw.scissor1addr = PS2_GS_SCISSOR_1;
    ps2_gs_set_half_offset(&draw, 0);
    draw.prmodecont.AC = 1;
    draw.prmodecontaddr = PS2_GS_PRMODECONT;
    draw.colclamp.CLAMP = 1;
    draw.colclampaddr = PS2_GS_COLCLAMP;
    draw.dthe.DTHE = 0;
    draw.dtheaddr = PS2_GS_DTHE;
    draw.test1.ZTE = 1;
    draw.test1.ZTST = static_cast<uint64_t>(ztest != 0 ? ztest : 1);  // 1: always passes
    draw.test1addr = PS2_GS_TEST_1;
}

void fillClear(ps2_gs_clear& clear, const ps2_gs_drawenv& draw, int w, int h) {
    clear = ps2_gs_clear{};
    clear.testa.ZTE = 1;
    clear.testa.ZTST = 1;  // always: the depth buffer is cleared with the colour
    clear.testaaddr = PS2_GS_TEST_1;
    clear.prim.PRIM = PS2_GS_PRIM_SPRITE;
    clear.primaddr = PS2_GS_PRIM;
    clear.rgbaq = ps2_gs_rgbaq{0, 0, 0, 0x80, 1.0f};
    clear.rgbaqaddr = PS2_GS_RGBAQ;
    // One pixel more on every side than the picture, so a half-pixel offset still clears the
    // first and last rows; the scissor keeps it inside the buffer.
    const uint64_t x0 = draw.xyoffset1.OFX - 16;
    const uint64_t y0 = draw.xyoffset1.OFY - 16;
    clear.xyz2a.X = x0;
    clear.xyz2a.Y = y0;
    clear.xyz2aaddr = PS2_GS_XYZ2;
    clear.xyz2b.X = x0 + static_cast<uint64_t>(w + 2) * 16;
    clear.xyz2b.Y = y0 + static_cast<uint64_t>(h + 2) * 16;
    clear.xyz2baddr = PS2_GS_XYZ2;
    clear.testb = draw.test1;
    clear.testbaddr = PS2_GS_TEST_1;
}

void fillTag(ps2_giftag& tag, bool clear) {
    tag =
        console::wire::GifTag::adWrites(kDrawenvRegisters + (clear ? kClearRegisters : 0)).record();
}

}  // namespace

extern "C" int ps2_gs_set_dbuff(ps2_gs_dbuff* db, int psm, int w, int h, int ztest, int zpsm,
                                int clear) {
    if (db == nullptr || !isFrameMode(psm) || w < 1 || h < 1 || w > 2048 || h > 2048 || ztest < 0 ||
        ztest > 3 || (ztest != 0 && !isDepthMode(zpsm))) {
        console::api::reportError(
            "ps2_gs_set_dbuff: no double buffer of %dx%d, storage mode %d, depth test "
            "%d, depth mode %d\n",
            w, h, psm, ztest, zpsm);
        return -1;
    }
    const ps2_gs_gparam& gp = console::theConsole().library().param;
    const DbuffLayout layout = console::api::computeDbuffLayout(gp, psm, w, h, ztest, zpsm);
    if (layout.nextPage > console::api::kLocalMemoryPages) {
        console::api::reportError(
            "ps2_gs_set_dbuff: a %dx%d double buffer needs %d pages of graphics memory "
            "and there are %d; the buffers wrap around and overlap\n",
            w, h, layout.nextPage, console::api::kLocalMemoryPages);
    }
    for (int half = 0; half < 2; ++half) {
        fillDispenv(db->disp[half], layout, half, psm, w, h);
    }
    fillDrawenv(db->draw0, layout, 1, psm, w, h, ztest, zpsm);
    fillDrawenv(db->draw1, layout, 0, psm, w, h, ztest, zpsm);
    fillClear(db->clear0, db->draw0, w, h);
    fillClear(db->clear1, db->draw1, w, h);
    fillTag(db->giftag0, clear != 0);
    fillTag(db->giftag1, clear != 0);
    return layout.nextPage;
}

extern "C" void ps2_gs_set_half_offset(ps2_gs_drawenv* draw, int halfoff) {
    if (draw == nullptr)
        return;
    const ps2_gs_gparam& gp = console::theConsole().library().param;
    const int w = static_cast<int>(draw->scissor1.SCAX1) + 1;
    const int h = static_cast<int>(draw->scissor1.SCAY1) + 1;
    // Screen position = (primitive position - offset) / 16: a smaller offset moves the
    // picture down.
    draw->xyoffset1.OFX = static_cast<uint64_t>((gp.center_x - w / 2) * 16);
    draw->xyoffset1.OFY = static_cast<uint64_t>((gp.center_y - h / 2) * 16 - (halfoff ? 8 : 0));
    draw->xyoffset1addr = PS2_GS_XYOFFSET_1;
}

extern "C" void ps2_gs_swap_dbuff(ps2_gs_dbuff* db, int id) {
    if (db == nullptr)
        return;
    console::vc::DeferSwitch hold;
    const int shown = id & 1;
    const ps2_gs_dispenv& env = db->disp[shown];
    console::gs::DisplaySource source;
    source.fbp = static_cast<uint32_t>(env.dispfb.FBP);
    source.fbw = static_cast<uint32_t>(env.dispfb.FBW);
    source.psm = static_cast<uint32_t>(env.dispfb.PSM);
    source.width = static_cast<int>((env.display.DW + 1) / (env.display.MAGH + 1));
    source.height = static_cast<int>((env.display.DH + 1) / (env.display.MAGV + 1));
    // The buffers overlap when they lie closer together than one buffer spans.
    const int other = static_cast<int>(db->disp[shown ^ 1].dispfb.FBP);
    const int distance = other > static_cast<int>(source.fbp)
                             ? other - static_cast<int>(source.fbp)
                             : static_cast<int>(source.fbp) - other;
    const bool overlapping = distance < console::api::bufferPages(static_cast<int>(source.psm),
                                                                  source.width, source.height);
    // The buffer is shown once the chip has finished drawing into it.
    console::theConsole().gs().drain();
    console::theConsole().display().show(source, overlapping);
    console::api::sendTaggedPacket("ps2_gs_swap_dbuff", shown ? &db->giftag1 : &db->giftag0);
}
