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
// VESA resolutions; DTV uses 0 for 720x480 progressive (4:3), 1 for 1920x1080 interlaced and
// 2 for 1280x720 progressive (both 16:9).
//
// Drawable sizes (width x height of one frame buffer) by output:
//   VESA  the resolution, square pixels, 60 or 75 Hz, always progressive;
//   NTSC  640x224 and PAL 640x256 in every interlace and field/frame combination: one field's
//         lines, shown stretched to the full height of a 4:3 screen (59.94 and 50 Hz);
//   DTV   720x480, 1920x1080 (1920x540 in interlaced field mode, shown at full height) or
//         1280x720, at 59.94 Hz.
// Interlaced scan (NTSC or PAL with PS2_GS_INTERLACE, and DTV 1080i) alternates the field bit
// that ps2_gs_sync_v returns. The large modes need more than the 4 MiB of graphics memory for a
// 32-bit double buffer with depth; ps2_gs_set_dbuff says so on standard error.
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
    int32_t width, height;       // drawable size of one frame buffer, in pixels
    int32_t center_x, center_y;  // primitive coordinate of the screen centre (2048, 2048)
    // The factor the projection applies to vertical distances so that shapes keep their
    // proportions on the screen: the width of a pixel over its height as shown. 1.0 for square
    // pixels; about 0.467 (NTSC) and 0.533 (PAL), whose 224 and 256 lines are stretched to a
    // 4:3 screen; 0.889 for DTV 480p, 0.5 for DTV 1080i drawn by fields.
    float pixel_ratio;
    int32_t interlace_mode;  // PS2_GS_INTERLACE or PS2_GS_NOINTERLACE
    int32_t out_mode;        // PS2_GS_VESA, _DTV, _NTSC or _PAL
    int32_t ff_mode;         // PS2_GS_FRAME or PS2_GS_FIELD
    int32_t resolution;      // resolution code of the reset
    int32_t refresh_rate;    // PS2_GS_60Hz or PS2_GS_75Hz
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

// Opens the GS device (fd -1: the default device; a descriptor >= 0 is taken as the device and
// closed by ps2_gs_close). Returns a descriptor, or -1 with errno EBUSY when it is already open
// or ENODEV when opening fails (the setting BLOCKBREAK_FAULT_GS_OPEN makes it fail for tests).
// The library's other calls work whether or not the device is open.
int ps2_gs_open(int fd);
// 0, or -1 with errno EBADF when it is not open.
int ps2_gs_close(void);

// Sets the video mode and switches the display off; graphics memory keeps its contents. mode
// is 0 (the only one). Returns 0, or -1 with a message for codes without a mode (nothing then
// changes).
int ps2_gs_reset(int mode, int inter, int omode, int ffmode, int resolution, int refresh_rate);
// Switches the video output on (onoff != 0) or off (black). Returns 0.
int ps2_gs_start_display(int onoff);

// Fills both halves of db for frame buffers of psm (PSMCT32, 24, 16 or 16S) and a w x h
// picture. ztest 0: no depth test (ZTST always, depth writes masked; there is no depth
// buffer); otherwise the ZTST code to use (3: greater) with a depth buffer of zpsm. clear 0
// leaves the clear packets out of the halves' GIF tags. Returns the first free page (2048
// words) past both frame buffers and, with ztest, past the depth buffer; -1 for arguments
// without a double buffer.
//
// Layout, matching the image library's display buffer addresses: frame buffer 0 at page 0,
// frame buffer 1 at Z / 2 pages (Z * 16 blocks) and the depth buffer at page Z, where Z is
// twice the pages of one frame buffer. In the interlaced field modes (NTSC, PAL, DTV 1080i)
// Z is one buffer's pages, so buffer 1 starts half a buffer up and the two overlap; buffer 1
// stays there and the depth buffer moves past it. The display takes its picture of the shown
// buffer at the swap, so drawing into the overlapping target never shows.
//
// Half k: disp[k] shows frame buffer k; giftagk, drawk and cleark draw into frame buffer 1 - k
// (FRAME, ZBUF, XYOFFSET centred, SCISSOR over w x h, PRMODECONT AC 1, COLCLAMP 1, DTHE 0,
// TEST) and clear it and the depth buffer with a black sprite (alpha 0x80) one pixel larger
// than the picture on every side.
int ps2_gs_set_dbuff(ps2_gs_dbuff* db, int psm, int w, int h, int ztest, int zpsm, int clear);
// Centres the picture on center_x/center_y (its size read from the scissor); halfoff != 0 moves
// it half a pixel down.
void ps2_gs_set_half_offset(ps2_gs_drawenv* draw, int halfoff);
// Shows frame buffer (id & 1) and sends half (id & 1)'s tag, drawing environment and clear,
// which make the other frame buffer the (cleared) draw target.
void ps2_gs_swap_dbuff(ps2_gs_dbuff* db, int id);
// Waits for the next vertical blank (paced at the mode's refresh rate, or not at all with
// BLOCKBREAK_VSYNC=unthrottled). Returns the field bit in interlaced scan, else 1.
int ps2_gs_sync_v(int mode);

// Sends the GIF packet at p and returns once its data is taken: the tag and the data it
// announces, NLOOP x NREG quadwords in PACKED mode (16 per loop when NREG is 0), half that in
// REGLIST mode and NLOOP in IMAGE mode, so no more is read than the tag holds. 0, or -1 with a
// one-line message for a null packet, one not on a 16-byte boundary, or a tag with EOP 0
// (the GS would wait for more).
int ps2_gs_put_drawenv(ps2_giftag* p);
// Fills f with a one-register packet writing FINISH. 0, or -1 for null.
int ps2_gs_set_finish(ps2_gs_finish* f);
// Sends f; returns 0 once everything drawn before it is done, -1 if f writes no FINISH.
int ps2_gs_wait_finish(ps2_gs_finish* f);

// Fills tp: texture flush (address TEXFLUSH when flush != 0, else the no-op 0x7F), TEX1_1 with
// MMAG = filter & 1 and MMIN = filter, TEX0_1 from image's fbp, fbw and psm with TW w2, TH h2,
// TCC 1, TFX tfx, CBP cbp, CPSM cpsm and CLD cld, and CLAMP_1 = 5 (clamp both ways). 0 or -1.
int ps2_gs_set_texenv(ps2_gs_texenv* tp, int flush, ps2_image* image, int w2, int h2, int tfx,
                      int cbp, int cpsm, int cld, int filter);
// Fills ap: ALPHA_1 0x44 ((source - destination) x source alpha + destination), PABE pabe,
// TEXA TA0 0x7F, AEM 1, TA1 0x81, FBA_1 0. 0 or -1.
int ps2_gs_set_alphaenv(ps2_gs_alphaenv* ap, int pabe);

int ps2_gs_set_image(ps2_image* img, int fbp, int fbw, int psm, int x, int y, int w, int h,
                     void* ptr);
// Copy the rectangle between main memory (w x h pixels, packed: 4, 3 or 2 bytes each) and
// graphics memory. Return the number of bytes moved (0 for an empty rectangle), or -1 with a
// one-line message for a storage mode the transfer does not know (it knows PSMCT32, PSMCT24,
// PSMCT16, PSMZ32, PSMZ24, PSMZ16 and PSMZ16S; not PSMCT16S), a null ptr, or a rectangle
// outside its buffer's width or outside graphics memory.
int ps2_gs_load_image(ps2_image* img);
int ps2_gs_store_image(ps2_image* img);

// Virtual console. Graphics mode lasts until ps2_gs_vc_textmode, the process's exit or a fatal
// signal (which then takes its previous course). Both return 0.
int ps2_gs_vc_graphicsmode(void);
int ps2_gs_vc_textmode(void);
// Registers the console-switch callbacks on the calling thread, which becomes the one that
// receives switch requests (SIGUSR1). relfunc runs in the signal handler, or in the
// ps2_gs_vc_unlock that brings the lock count to 0 when the request came while locked; a
// negative result refuses the switch. After a release the thread sleeps in the handler until
// the console returns, then acqfunc runs, again every 20 ms while it returns non-zero. Null
// callbacks switch the mechanism off. 0, or -1 when the signal cannot be set up.
int ps2_gs_vc_enablevcswitch(int (*acqfunc)(void), int (*relfunc)(void));
// Count the console lock up and down (on the thread that registered the callbacks). An unlock
// without a lock is reported and ignored.
void ps2_gs_vc_lock(void);
void ps2_gs_vc_unlock(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // PS2GS_H
