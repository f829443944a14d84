/* Command line: the video mode and the pixel formats of the colour and depth buffers. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "main.h"

int g_inter;
int g_out_mode;
int g_ff_mode = 0x10000;
int g_resolution;
int g_refresh_rate = 0x100;
int g_psm;
int g_zpsm = 49;
int g_zbits = 24;

void usage(const char* msg1, const char* msg2) {
    /* argv[0] is always set by the time options runs; an empty name stands in otherwise, as
       printf has no defined output for a null string. */
    const char* name = g_program_name != NULL ? g_program_name : "";
    if (msg1 != NULL) {
        fprintf(stderr, "%s: %s %s\n", name, msg1, msg2 != NULL ? msg2 : "");
    }
    fprintf(stderr, "Usage: %s [<ii>] [<mode>] [<ff>] [<reso>] [<rate>] [<bpp>] [<z-bpp>]\n", name);
    /* -1280x1024 is accepted but has never been listed here. */
    fprintf(stderr,
            "    ii: interlace or noninterlace\n"
            "        -inter, -nointer\n"
            "    mode: video mode\n"
            "        -ntsc, -pal, -dtv, -vesa\n"
            "    ff: field/frame mode\n"
            "        -frame, -field\n"
            "    reso: resolution\n"
            "        -640x480, -800x600, -1024x768\n"
            "    rate: refresh rate\n"
            "        -60, -75\n"
            "    bpp: color bits per pixel\n"
            "        -16, -24, -32\n"
            "    z-bpp: depth bits per pixel\n"
            "        -z0, -z16, -z24\n");
    exit(1);
}

void options(int argc, char* argv[]) {
    g_inter = 0;
    g_out_mode = 0;
    g_ff_mode = 0x10000;
    g_resolution = 0;
    g_refresh_rate = 0x100;
    g_psm = 0;
    g_zpsm = 49;
    g_zbits = 24;

    /* Options are taken in order, so a later one overrides an earlier one; combinations are
       not checked, the display reset gets them as they are. */
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "-inter") == 0) {
            g_inter = 1;
        } else if (strcmp(arg, "-nointer") == 0) {
            g_inter = 0;
        } else if (strcmp(arg, "-ntsc") == 0) {
            g_out_mode = 2;
        } else if (strcmp(arg, "-pal") == 0) {
            g_out_mode = 3;
        } else if (strcmp(arg, "-dtv") == 0) {
            g_out_mode = 1;
        } else if (strcmp(arg, "-vesa") == 0) {
            g_out_mode = 0;
        } else if (strcmp(arg, "-frame") == 0) {
            g_ff_mode = 0x10000;
        } else if (strcmp(arg, "-field") == 0) {
            g_ff_mode = 0;
        } else if (strcmp(arg, "-640x480") == 0) {
            g_resolution = 0;
        } else if (strcmp(arg, "-800x600") == 0) {
            g_resolution = 1;
        } else if (strcmp(arg, "-1024x768") == 0) {
            g_resolution = 2;
        } else if (strcmp(arg, "-1280x1024") == 0) {
            g_resolution = 3;
        } else if (strcmp(arg, "-60") == 0) {
            g_refresh_rate = 0x100;
        } else if (strcmp(arg, "-75") == 0) {
            g_refresh_rate = 0x200;
        } else if (strcmp(arg, "-32") == 0) {
            g_psm = 0;
        } else if (strcmp(arg, "-24") == 0) {
            g_psm = 1;
        } else if (strcmp(arg, "-16") == 0) {
            g_psm = 10;
        } else if (strcmp(arg, "-z24") == 0) {
            g_zpsm = 49;
            g_zbits = 24;
        } else if (strcmp(arg, "-z16") == 0) {
            g_zpsm = 58;
            g_zbits = 16;
        } else if (strcmp(arg, "-z0") == 0) {
            g_zpsm = 49;
            g_zbits = 0;
        } else {
            usage("illegal optopn", arg);
        }
    }
}
