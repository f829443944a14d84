/* Entry point of the game: start-up, the title picture, and the frame loop of the rounds.
   Also the console-switch callbacks that give the devices away and take them back. */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

#include "font.h"
#include "lqzScreencap.h"
#include "main.h"
#include "scene.h"
#include "sjoy.h"
#include "sound.h"

/* Frame counter (its parity picks the buffer half) and the half-pixel flag of the next swap. */
static int frame = 0;
static int odev = 0;

/* Field bit of the latest vertical blank as the half-pixel flag: 1 when it returned 0. */
static void wait_vblank(void) {
    odev = ps2_gs_sync_v(0) == 0 ? 1 : 0;
}

static ps2_gs_drawenv* current_draw(void) {
    return (frame & 1) ? &g_db.draw1 : &g_db.draw0;
}

/* Puts the title picture into the buffer the next swap shows, shows it, and waits for the
   start button. Then starts a round. */
static void title_show(void) {
    lqzScreencap_SetName(g_screen, "title01.bmp");
    if (frame & 1) {
        lqzScreencap_SetTextop64F1(g_screen, g_out_mode, g_psm, g_resolution);
    } else {
        lqzScreencap_SetTextop64F0(g_screen, g_out_mode, g_psm, g_resolution);
    }
    lqzScreencap_ReadImageBMP(g_screen);

    ps2_gs_vc_lock();
    ps2_gs_set_half_offset(current_draw(), odev);
    ps2_gs_swap_dbuff(&g_db, frame);
    frame++;
    wait_vblank();
    ps2_gs_vc_unlock();

    /* The picture stays on screen; the pad is polled until start is pressed. */
    do {
        sjoy_poll();
        paddata = sjoy_get_ps2_button(0);
    } while ((paddata & 0x0200) == 0);

    INIT();
    BAR_ADD(0, 33.5f, 0, 0, 0, 0, 0, 0, 0);
}

/* One frame of a round. Returns non-zero when the round ends after it. */
static int round_frame(void) {
    if (g_gameStart != 0 && CHECK_CLEAR() == 1) {
        for (int i = 0; i < 8; i++) {
            BALL_ORIENTATION_INIT(&g_ball[i]);
        }
        g_gameStart = 0;
        RECORD_CHECK();
    }
    HIT();
    MOTION();

    ps2_gs_vc_lock();
    DrawFont();
    ps2_gs_set_half_offset(current_draw(), odev);
    ps2_gs_swap_dbuff(&g_db, frame);
    sjoy_poll();
    paddata = sjoy_get_ps2_button(0);
    PAD_CONTROL();
    DrawScene();
    frame++;
    wait_vblank();
    ps2_gs_vc_unlock();

    return paddata & 0x0100;
}

/* Sound effects: the devices are set up from the first file's format. */
static void load_sounds(void) {
    INIT_SND_FILE();
    CreateSound("pong.wav");
    g_ch[0] = AddSound("pong.wav");
    g_ch[1] = AddSound("ding.wav");
    g_ch[2] = AddSound("WindowsLogon.wav");
    g_ch[3] = AddSound("WindowsLogoff.wav");
    g_ch[4] = AddSound("GLASS.WAV");
    WriteSoundBlock(g_ch[2]);
}

/* Devices, the VU1 object, the display and the overlay, in the order they depend on. */
static void start_graphics(void) {
    g_fd_gs = ps2_gs_open(-1);
    g_vpu0 = ps2_vpu_open(0);
    g_vpu1 = ps2_vpu_open(1);
    ps2_gs_vc_graphicsmode();

    g_vfd = vpuobj_open("flower.elf", 2);
    if (g_vfd == NULL) {
        perror("vpuobj_open");
        exit(1);
    }

    ps2_gs_reset(0, g_inter, g_out_mode, g_ff_mode, g_resolution, g_refresh_rate);
    int next2k =
        ps2_gs_set_dbuff(&g_db, g_psm, g_gp->width, g_gp->height, g_zbits ? 3 : 0, g_zpsm, 1);

    /* Background colour of both clear packets: dark blue, opaque, Q 1.0. */
    g_db.clear0.rgbaq = ps2_gs_rgbaq{0x10, 0x10, 0x20, 0x80, 1.0f};
    g_db.clear1.rgbaq = ps2_gs_rgbaq{0x10, 0x10, 0x20, 0x80, 1.0f};

    g_textop64 = next2k << 5;
    g_textop64_base = g_textop64;
    load_teximages();
    sjoy_open();

    frame = 0;
    ps2_gs_put_drawenv(&g_db.giftag1);
    ps2_gs_set_finish(&g_finish);
    ps2_gs_wait_finish(&g_finish);

    wait_vblank();
    ps2_gs_start_display(1);
}

int main(int argc, char** argv) {
    g_gp = ps2_gs_get_gparam();
    load_sounds();

    g_program_name = argv[0];
    options(argc, argv);

    start_graphics();
    ps2_gs_vc_enablevcswitch(acquire, release);
    InitFontSystem();
    g_screen = lqzScreencapCreate();

    title_show();
    for (;;) {
        if (round_frame()) {
            title_show();
        }
    }
}

/* Console switching.

   When the player switches to another virtual console, the platform calls release, inside its
   signal handler or, when the switch arrives while a frame holds the console lock, inside the
   unlock at the end of that frame. After release the process sleeps until the console comes
   back; then the platform calls acquire, and again later for as long as it fails.

   Between the two, every device handle is closed and marked closed: acquire checks that, so a
   switch that arrives twice, or a release that forgot a device, stops the program at once.
   Neither callback touches the loaded sounds or the capture object: both outlive a switch.
   Assertion reports name the function as the game's sources call it. */
#undef __ASSERT_FUNCTION
#define __ASSERT_FUNCTION __func__

/* The console is being given away: close the devices and say goodbye with the leaving sound
   on the blocking device. Leaves every handle closed and marked closed, as acquire expects
   them. Always accepts the switch. */
int release(void) {
    if (g_fd_gs >= 0) {
        ps2_gs_close();
        g_fd_gs = -1;
    }
    if (g_vpu1 != NULL && g_vpu1 != PS2_VPU_OPEN_FAILED) {
        ps2_vpu_close(g_vpu1);
    }
    g_vpu1 = NULL;
    if (g_vpu0 != NULL && g_vpu0 != PS2_VPU_OPEN_FAILED) {
        ps2_vpu_close(g_vpu0);
    }
    g_vpu0 = NULL;
    sjoy_close();
    WriteSoundBlock(g_ch[3]);
    return 0;
}

/* The console is back: reopen the devices, reset the display mode, reload the scene textures
   and reopen the pads; a device that does not open gives everything back and the platform
   tries later. The reset switches the display off, so it is started again at the end.
   Formatting stays off for the assertions: their texts are reported as written. */
// clang-format off
int acquire(void) {
    assert(g_fd_gs == -1);
    assert(g_vpu0 == ((void *)0));
    assert(g_vpu1 == ((void *)0));
    // clang-format on

    g_fd_gs = ps2_gs_open(-1);
    g_vpu0 = ps2_vpu_open(0);
    g_vpu1 = ps2_vpu_open(1);
    if (g_fd_gs < 0 || g_vpu0 == PS2_VPU_OPEN_FAILED || g_vpu1 == PS2_VPU_OPEN_FAILED) {
        release();
        return -1;
    }
    ps2_vpu_reset(g_vpu1);
    ps2_vpu_reset(g_vpu0);
    ps2_gs_reset(0, g_inter, g_out_mode, g_ff_mode, g_resolution, g_refresh_rate);
    /* Back to the start-up place: advancing at every return would walk the textures over the
       font after a few switches. */
    g_textop64 = g_textop64_base;
    load_teximages();
    sjoy_open();
    ps2_gs_start_display(1);
    return 0;
}
