// The console's graphics library: display set-up, double buffering, GIF packet sending,
// image transfers and the virtual console. The game includes only this header (and
// ps2vpu.h) to reach the graphics hardware.
//
// Graphics memory of the stand-in: 4 MiB of 32-bit words. A buffer starts at a page (2048
// words) or a block (64 words) and has a width in 64-pixel units; inside a buffer pixels are
// stored row by row. The real chip swizzles pixels inside pages; nothing the game does depends
// on that, so the stand-in keeps them linear.
#ifndef PS2GS_H
#define PS2GS_H

#include <stdint.h>

#include "ps2gsreg.h"

#ifdef __cplusplus
extern "C" {
#endif

// Video mode codes of ps2_gs_reset.
enum {
    PS2_GS_NOINTERLACE = 0,
    PS2_GS_INTERLACE = 1,
};
enum {
    PS2_GS_VESA = 0,
    PS2_GS_DTV = 1,
    PS2_GS_NTSC = 2,
    PS2_GS_PAL = 3,
};
enum {
    PS2_GS_FIELD = 0,
    PS2_GS_FRAME = 0x10000,
};
// VESA resolutions; DTV uses 0 for 720x480 progressive, 1 for 1920x1080 interlaced and
// 2 for 1280x720 progressive.
enum {
    PS2_GS_640x480 = 0,
    PS2_GS_800x600 = 1,
    PS2_GS_1024x768 = 2,
    PS2_GS_1280x1024 = 3,
};
enum {
    PS2_GS_60Hz = 0x100,
    PS2_GS_75Hz = 0x200,
};

// Display parameters of the current video mode, filled by ps2_gs_reset.
typedef struct {
    int32_t width, height;        // drawable size of one frame buffer, in pixels
    int32_t center_x, center_y;   // primitive coordinate of the screen centre (2048, 2048)
    float pixel_ratio;            // height of a pixel relative to its width, as drawn
    int32_t interlace_mode;       // PS2_GS_INTERLACE or PS2_GS_NOINTERLACE
    int32_t out_mode;             // PS2_GS_VESA, _DTV, _NTSC or _PAL
    int32_t ff_mode;              // PS2_GS_FRAME or PS2_GS_FIELD
    int32_t resolution;           // resolution code of the reset
    int32_t refresh_rate;         // PS2_GS_60Hz or PS2_GS_75Hz
} ps2_gs_gparam;

// One read circuit's display settings, applied by ps2_gs_swap_dbuff.
typedef struct {
    ps2_gs_pmode pmode;
    ps2_gs_dispfb dispfb;
    ps2_gs_display display;
    ps2_gs_bgcolor bgcolor;
} ps2_gs_dispenv;

// Drawing environment: address+data pairs sent after a GIF tag.
typedef struct {
    ps2_gs_frame frame1;
    uint64_t frame1addr;
    ps2_gs_zbuf zbuf1;
    uint64_t zbuf1addr;
    ps2_gs_xyoffset xyoffset1;
    uint64_t xyoffset1addr;
    ps2_gs_scissor scissor1;
    uint64_t scissor1addr;
    ps2_gs_prmodecont prmodecont;
    uint64_t prmodecontaddr;
    ps2_gs_colclamp colclamp;
    uint64_t colclampaddr;
    ps2_gs_dthe dthe;
    uint64_t dtheaddr;
    ps2_gs_test test1;
    uint64_t test1addr;
} __attribute__((aligned(16))) ps2_gs_drawenv;

// Clear packet: a full-screen sprite in the colour `rgbaq`, drawn with the depth test set to
// always so the depth buffer is cleared too, then the drawing environment's test restored.
typedef struct {
    ps2_gs_test testa;
    uint64_t testaaddr;
    ps2_gs_prim prim;
    uint64_t primaddr;
    ps2_gs_rgbaq rgbaq;
    uint64_t rgbaqaddr;
    ps2_gs_xyz xyz2a;
    uint64_t xyz2aaddr;
    ps2_gs_xyz xyz2b;
    uint64_t xyz2baddr;
    ps2_gs_test testb;
    uint64_t testbaddr;
} __attribute__((aligned(16))) ps2_gs_clear;

// Double buffer. Each half is one GIF packet: giftagN heads drawN and clearN, which follow it
// in memory, so ps2_gs_put_drawenv(&db->giftag1) sends the environment and clear of half 1.
typedef struct {
    ps2_gs_dispenv disp[2];
    ps2_giftag giftag0;
    ps2_gs_drawenv draw0;
    ps2_gs_clear clear0;
    ps2_giftag giftag1;
    ps2_gs_drawenv draw1;
    ps2_gs_clear clear1;
} __attribute__((aligned(16))) ps2_gs_dbuff;

// A packet whose FINISH write marks the end of all earlier drawing.
typedef struct {
    ps2_giftag giftag;
    uint64_t finish;
    uint64_t finishaddr;
} __attribute__((aligned(16))) ps2_gs_finish;

// A rectangle of graphics memory and the main-memory pixels it is copied from or to.
// fbp is in 64-word blocks, fbw in units of 64 pixels; ptr holds h rows of w pixels, packed.
typedef struct {
    void* ptr;
    uint32_t fbp, fbw, psm;
    uint32_t x, y, w, h;
} ps2_image;

// Texture environment: texture flush, TEX1_1, TEX0_1 and CLAMP_1 pairs.
typedef struct {
    uint64_t texflush;
    uint64_t texflushaddr;
    ps2_gs_tex1 tex11;
    uint64_t tex11addr;
    ps2_gs_tex0 tex01;
    uint64_t tex01addr;
    ps2_gs_clamp clamp1;
    uint64_t clamp1addr;
} ps2_gs_texenv;

// Alpha environment: ALPHA_1, PABE, TEXA and FBA_1 pairs.
typedef struct {
    ps2_gs_alpha alpha1;
    uint64_t alpha1addr;
    ps2_gs_pabe pabe;
    uint64_t pabeaddr;
    ps2_gs_texa texa;
    uint64_t texaaddr;
    ps2_gs_fba fba1;
    uint64_t fba1addr;
} ps2_gs_alphaenv;

// The library's one parameter record; valid after ps2_gs_reset.
ps2_gs_gparam* ps2_gs_get_gparam(void);

// Opens the GS device (fd -1: the default device). Returns a descriptor or -1.
int ps2_gs_open(int fd);
int ps2_gs_close(void);

// Sets the video mode and switches the display off. mode is 0 (the only one).
int ps2_gs_reset(int mode, int inter, int omode, int ffmode, int resolution, int refresh_rate);
int ps2_gs_start_display(int onoff);

// Fills both halves of db for frame buffers of psm and a w x h picture. ztest 0: no depth
// test; otherwise the ZTST code to use (3: greater). Returns the first free page (2048 words)
// past both frame buffers and, with ztest, past the depth buffer.
int ps2_gs_set_dbuff(ps2_gs_dbuff* db, int psm, int w, int h, int ztest, int zpsm, int clear);
// Centres the picture on center_x/center_y; halfoff != 0 moves it half a pixel down.
void ps2_gs_set_half_offset(ps2_gs_drawenv* draw, int halfoff);
// Shows frame buffer (id & 1) and sends the drawing environment and clear of the other half.
void ps2_gs_swap_dbuff(ps2_gs_dbuff* db, int id);
// Waits for the next vertical blank. Returns the field bit in interlaced modes, else 1.
int ps2_gs_sync_v(int mode);

// Sends the GIF packet at p (tag and NLOOP x NREG quadwords) and returns once its data is
// taken. 0 or -1.
int ps2_gs_put_drawenv(ps2_giftag* p);
int ps2_gs_set_finish(ps2_gs_finish* f);
int ps2_gs_wait_finish(ps2_gs_finish* f);

int ps2_gs_set_texenv(ps2_gs_texenv* tp, int flush, ps2_image* image, int w2, int h2, int tfx,
                      int cbp, int cpsm, int cld, int filter);
int ps2_gs_set_alphaenv(ps2_gs_alphaenv* ap, int pabe);

int ps2_gs_set_image(ps2_image* img, int fbp, int fbw, int psm, int x, int y, int w, int h,
                     void* ptr);
// Copy the rectangle between main memory and graphics memory. Return the number of bytes
// moved, or -1 for a bad rectangle or a storage mode the transfer does not know (it knows
// PSMCT32, PSMCT24, PSMCT16, PSMZ32, PSMZ24, PSMZ16 and PSMZ16S).
int ps2_gs_load_image(ps2_image* img);
int ps2_gs_store_image(ps2_image* img);

// Virtual console.
int ps2_gs_vc_graphicsmode(void);
int ps2_gs_vc_textmode(void);
int ps2_gs_vc_enablevcswitch(int (*acqfunc)(void), int (*relfunc)(void));
void ps2_gs_vc_lock(void);
void ps2_gs_vc_unlock(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // PS2GS_H
