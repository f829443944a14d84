/* Text overlay: queues glyph sprites into one GIF packet and sends it in one go. The
   environment part and every register address are built once; a glyph costs four stores. */
#include "font.h"

#include <stdio.h>
#include <string.h>

#include "main.h"
#include "scene.h"
#include "sys.h"

FontPacket fontpacket __attribute__((aligned(16)));
int m_ofs_x, m_ofs_y;
int m_str_idx;
ps2_image dummy;

static_assert(sizeof(FontEnv) == 8 * 16, "the font environment is eight quadwords");
static_assert(sizeof(FontPrim) == 4 * 16, "a glyph is four quadwords");
static_assert(sizeof(FontPacket) == 64128, "the font packet is one environment and 1000 glyphs");

/* Font image in GS memory: 4-bit indexed 128x256 at block 0x3E00, colour table at 0x3F00. */
enum {
    FONT_TBP0 = 0x3E00,
    FONT_CBP = 0x3F00,
    FONT_TEST = 0x5000F, /* ATE 1, ATST not equal, AREF 0; ZTE 1, ZTST greater or equal */
    FONT_PRIM = 0x116,   /* sprite, textured, UV coordinates */
    FONT_Z = 0x0FDED0,
};

void InitFontSystem(void) {
    memset(&fontpacket, 0, sizeof(fontpacket));
    DmaStartVU1(ascii16_texture);

    FontEnv* env = &fontpacket.fenv;
    env->giftag.NLOOP = 7;
    env->giftag.EOP = 1;
    env->giftag.PRE = 0;
    env->giftag.NREG = 1;
    env->giftag.REGS0 = PS2_GIFTAG_REGS_AD;

    ps2_gs_set_texenv(&env->font_tex, 0, &dummy, 0, 0, 0, 0, 0, 0, 1);
    /* Nearest filtering: the glyphs are pixel art drawn at their own size. */
    env->font_tex.tex11.MMAG = 0;
    env->font_tex.tex11.MMIN = 0;
    env->font_tex.tex01.TBP0 = FONT_TBP0;
    env->font_tex.tex01.TBW = 2;
    env->font_tex.tex01.PSM = PS2_GS_PSMT4;
    env->font_tex.tex01.TW = 7;
    env->font_tex.tex01.TH = 8;
    env->font_tex.tex01.TCC = 1;
    env->font_tex.tex01.TFX = 0;
    env->font_tex.tex01.CBP = FONT_CBP;
    env->font_tex.tex01.CPSM = 0;
    env->font_tex.tex01.CSM = 0;
    env->font_tex.tex01.CSA = 0;
    env->font_tex.tex01.CLD = 2;

    env->font_test = FONT_TEST;
    env->font_test1addr = PS2_GS_TEST_1;
    /* Colour 0x80 in every channel with modulate keeps the texels' own colours. */
    env->font_color = 0x80808080ull | ((uint64_t)0x3F800000 << 32);
    env->font_color_adrs = PS2_GS_RGBAQ;
    env->font_prim = FONT_PRIM;
    env->font_prim_adrs = PS2_GS_PRIM;

    for (int i = 0; i < FONT_PRIM_MAX; i++) {
        FontPrim* p = &fontpacket.fprim[i];
        p->uv0_adrs = PS2_GS_UV;
        p->v0_adrs = PS2_GS_XYZF2;
        p->uv1_adrs = PS2_GS_UV;
        p->v1_adrs = PS2_GS_XYZF2;
    }

    m_ofs_x = g_gp->center_x - g_gp->width / 2;
    m_ofs_y = g_gp->center_y - g_gp->height / 2;
    m_str_idx = 0;
}

static uint64_t font_uv(unsigned u, unsigned v) {
    return ((uint64_t)(u * 16) & 0x3fff) | (((uint64_t)(v * 16) & 0x3fff) << 16);
}

static uint64_t font_xyzf(int x, int y) {
    return ((uint64_t)(x * 16) & 0xffff) | (((uint64_t)(y * 16) & 0xffff) << 16) |
           ((uint64_t)FONT_Z << 32);
}

void SetString(char* str, int xpos, int ypos) {
    size_t len = strlen(str);
    for (size_t i = 0; i < len; i++) {
        /* Codes 32 to 127 have a cell; anything else only moves the pen. */
        unsigned cc = (unsigned)((signed char)str[i] - 32);
        if (cc < 96 && m_str_idx < FONT_PRIM_MAX) {
            unsigned u = (cc % 16) * 8;
            unsigned v = (cc / 16) * 16;
            int x0 = xpos + m_ofs_x;
            int y0 = ypos + m_ofs_y;
            FontPrim* p = &fontpacket.fprim[m_str_idx];
            p->uv0 = font_uv(u, v);
            p->v0 = font_xyzf(x0, y0);
            p->uv1 = font_uv(u + 8, v + 16);
            p->v1 = font_xyzf(x0 + 8, y0 + 16);
            m_str_idx++;
        }
        xpos += 8;
    }
    /* NLOOP is the low 15 bits of the tag's first word; the other tag bits stay. */
    fontpacket.fenv.giftag.NLOOP = 7 + 4 * m_str_idx;
}

void FontDraw(void) {
    if (m_str_idx != 0) {
        ps2_gs_put_drawenv(&fontpacket.fenv.giftag);
    }
    m_str_idx = 0;
}

/* Queues one settings line from its own 64-character buffer: SetString takes a writable
   string, not a constant text. */
static void queue_disp_line(const char* text, int ypos) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%s", text);
    SetString(buf, 10, ypos);
}

void SetDispInfo(void) {
    static const char* const resolutions[] = {"Res: 640x480", "Res: 800x600", "Res: 1024x768",
                                              "Res: 1280x1024"};
    queue_disp_line(g_resolution >= 0 && g_resolution < 4 ? resolutions[g_resolution] : "Res: ?",
                    10);
    queue_disp_line(g_psm == 0    ? "Color: 32bit"
                    : g_psm == 1  ? "Color: 24bit"
                    : g_psm == 10 ? "Color: 16bit"
                                  : "Color: ?",
                    25);
    queue_disp_line(g_refresh_rate == 256   ? "Refresh: 60Hz"
                    : g_refresh_rate == 512 ? "Refresh: 75Hz"
                                            : "Refresh: ?",
                    40);
}
