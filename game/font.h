/* Text overlay: ASCII text drawn as 8x16 textured sprites sent straight to the GS, from a
   4-bit indexed font the VU1 object uploads once at start-up. */
#ifndef FONT_H
#define FONT_H

#include <stdint.h>

#include "ps2gs.h"

#define FONT_PRIM_MAX 1000

/* Environment part of the font packet: the tag, the texture, test, colour and sprite set-up. */
typedef struct {
    ps2_giftag giftag;
    ps2_gs_texenv font_tex;
    uint64_t font_test, font_test1addr;
    uint64_t font_color, font_color_adrs;
    uint64_t font_prim, font_prim_adrs;
} FontEnv;

/* One glyph: a sprite from (v0, uv0) to (v1, uv1). */
typedef struct {
    uint64_t uv0, uv0_adrs;
    uint64_t v0, v0_adrs;
    uint64_t uv1, uv1_adrs;
    uint64_t v1, v1_adrs;
} FontPrim;

typedef struct {
    FontEnv fenv;
    FontPrim fprim[FONT_PRIM_MAX];
} FontPacket;

extern FontPacket fontpacket;
extern int m_ofs_x, m_ofs_y;
extern int m_str_idx;
extern ps2_image dummy;

void InitFontSystem(void);
void SetString(char* str, int xpos, int ypos);
void FontDraw(void);
void SetDispInfo(void);

#endif /* FONT_H */
