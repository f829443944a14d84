/* Best time: the record kept in recode.dat, the round clock, and the overlay lines with the
   name entry that follows a new best time. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

#include "font.h"
#include "main.h"

#define RECORD_FILE "recode.dat"

unsigned int g_record = 999999999;
char g_recordName[256];
unsigned int g_time = 0;
struct timeval g_timeStart;

/* Copies a name into g_recordName, cut to the 255 characters it can hold. */
static void set_record_name(const char* name) {
    strncpy(g_recordName, name, sizeof(g_recordName) - 1);
    g_recordName[sizeof(g_recordName) - 1] = '\0';
}

/* Reads both lines of the record file. A missing file or line, or one that does not parse,
   leaves the value in memory as it is. */
static void RECORD_READ(void) {
    FILE* fp = fopen(RECORD_FILE, "r");
    if (fp == NULL) {
        return;
    }
    char line[1024];
    unsigned int record;
    if (fgets(line, sizeof(line), fp) != NULL && sscanf(line, "%u", &record) == 1) {
        g_record = record;
    }
    char name[1024];
    if (fgets(line, sizeof(line), fp) != NULL && sscanf(line, "%1023s", name) == 1) {
        set_record_name(name);
    }
    fclose(fp);
}

void RECORD_WRITE(void) {
    FILE* fp = fopen(RECORD_FILE, "w");
    if (fp == NULL) {
        return;
    }
    fprintf(fp, "%u\n", g_record);
    fprintf(fp, "%s\n", g_recordName);
    fclose(fp);
}

void RECORD_START(void) {
    gettimeofday(&g_timeStart, NULL);
    RECORD_READ();
}

void RECORD_CHECK(void) {
    if (g_time < g_record) {
        g_record = g_time;
        RECORD_WRITE();
    }
}

/* Milliseconds between two clock readings, in the 32-bit arithmetic of the clock: the
   microsecond part divides towards zero. */
unsigned int RECORD_ELAPSED_MS(const struct timeval* now, const struct timeval* start) {
    int32_t sec = (int32_t)(now->tv_sec - start->tv_sec);
    int32_t usec = (int32_t)(now->tv_usec - start->tv_usec);
    return (unsigned int)sec * 1000u + (unsigned int)(usec / 1000);
}

/* Formats one overlay line into a 1024-byte buffer (longer text is cut at 1023 bytes) and
   sends it at (x, y). */
static void draw_line(int x, int y, const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    SetString(buf, x, y);
    FontDraw();
}

/* Name entry state, kept for the life of the process. */
static int charEnable = 1;
static char name[1024];
static int charCount = 0;
static signed char charNow = 0;
static int buttonCount = 0;
static int D_SJOY_PS2_R_RIGHT = 0;
static int D_SJOY_PS2_R_DOWN = 0;

static void NAME_ENTRY(void) {
    int pad = paddata;

    if (pad & 0x0200) {
        set_record_name(name);
        RECORD_WRITE();
        charEnable = 0;
    }
    if (charNow < '2') {
        charNow = 'A';
    }
    if ((pad & SJOY_PS2_R_RIGHT) && D_SJOY_PS2_R_RIGHT == 0) {
        name[charCount] = charNow;
        charCount++;
        if (charCount >= 1024) {
            charCount = 1023;
        }
        name[charCount] = 0;
    }
    if ((pad & SJOY_PS2_R_DOWN) && D_SJOY_PS2_R_DOWN == 0) {
        charCount--;
        if (charCount < 0) {
            charCount = 0;
        }
        name[charCount] = 0;
    }
    if (buttonCount >= 5) {
        if (pad & (SJOY_PS2_X_PLUS | SJOY_PS2_Y_MINUS)) {
            charNow = (signed char)(charNow + 1);
        }
        if (pad & (SJOY_PS2_X_MINUS | SJOY_PS2_Y_PLUS)) {
            charNow = (signed char)(charNow - 1);
        }
        if (charNow == '1') {
            charNow = 127;
        }
        buttonCount = 0;
    }
    if (buttonCount >= 4) {
        draw_line(10, 42, "Please your name. %s_", name);
    } else {
        draw_line(10, 42, "Please your name. %s%c", name, charNow);
    }

    D_SJOY_PS2_R_RIGHT = pad & SJOY_PS2_R_RIGHT;
    D_SJOY_PS2_R_DOWN = pad & SJOY_PS2_R_DOWN;
    buttonCount++;
}

void DrawFont(void) {
    struct timeval now;

    gettimeofday(&now, NULL);
    if (g_gameStart != 0) {
        charEnable = 1;
        g_time = RECORD_ELAPSED_MS(&now, &g_timeStart);
    }

    draw_line(10, 10, "Record: %09ux10^-3 [sec]: %s", g_record, g_recordName);
    if (g_time == g_record) {
        draw_line(10, 26, "Time  : %09ux10^-3 [sec]: NEW RECODE!!", g_time);
    } else {
        draw_line(10, 26, "Time  : %09ux10^-3 [sec]", g_time);
    }

    if (g_time == g_record && charEnable != 0) {
        NAME_ENTRY();
    }
}
