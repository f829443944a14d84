/* Play field and bodies: the block, ball and paddle tables, the round reset and motion. */
#include "main.h"

BLOCK_ORIENTATION g_block[4][7];
BALL_ORIENTATION g_ball[8];
BAR_ORIENTATION g_bar[2];
int g_gameStart = 0;

static void SET4(ps2Samp0FVECTOR v, float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void BLOCK_ORIENTATION_INIT(BLOCK_ORIENTATION* p) {
    SET4(p->pos, 0.0f, 0.0f, 0.0f, 0.0f);
    SET4(p->rot, 0.0f, 0.0f, 0.0f, 0.0f);
    p->broken = 0;
}

void BLOCK_ORIENTATION_POS(BLOCK_ORIENTATION* p, float x, float y, float z) {
    p->pos[0] = x;
    p->pos[1] = y;
    p->pos[2] = z;
}

void BALL_ORIENTATION_INIT(BALL_ORIENTATION* p) {
    SET4(p->pos, 0.0f, 0.0f, 0.0f, 0.0f);
    SET4(p->rot, 0.0f, 0.0f, 0.0f, 0.0f);
    p->broken = 1;
    SET4(p->velocity, 1.0f, 0.0f, 0.0f, 0.0f);
    SET4(p->acceleration, 0.0f, 0.01f, 0.0f, 0.0f);
}

void BAR_ORIENTATION_INIT(BAR_ORIENTATION* p) {
    SET4(p->pos, 0.0f, 0.0f, 0.0f, 0.0f);
    SET4(p->rot, 0.0f, 0.0f, 0.0f, 0.0f);
    p->broken = 1;
    SET4(p->velocity, 0.0f, 0.0f, 0.0f, 0.0f);
    SET4(p->acceleration, 0.0f, 0.0f, 0.0f, 0.0f);
}

void INIT(void) {
    /* Rows and columns are placed in single precision in exactly this order of operations: the
       subtraction of 1.7f leaves row 3 at -2.0000005 rather than -2, and the drawing and the
       collisions both depend on where the blocks really are. */
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 7; j++) {
            float x = (float)(BLOCK_WIDTH_DIV2 + BLOCK_WIDTH_DIV2) * (((float)j - 3.5f) + 0.5f);
            float y = (float)(BLOCK_HEIGHT_DIV2 + BLOCK_HEIGHT_DIV2) *
                      ((((float)(i + (-2))) + 0.5f) - 1.7f);
            BLOCK_ORIENTATION_INIT(&g_block[i][j]);
            BLOCK_ORIENTATION_POS(&g_block[i][j], x, y, 0.0f);
        }
    }
    for (int i = 0; i < 8; i++) {
        BALL_ORIENTATION_INIT(&g_ball[i]);
    }
    for (int i = 0; i < 2; i++) {
        BAR_ORIENTATION_INIT(&g_bar[i]);
    }
    RECORD_START();
    g_gameStart = 1;
}

void BALL_ADD(float x, float y, float z, float vx, float vy, float vz, float ax, float ay,
              float az) {
    /* No launches once the field is cleared (or before the first round). */
    if (g_gameStart == 0) {
        return;
    }
    for (int i = 0; i < 8; i++) {
        BALL_ORIENTATION* b = &g_ball[i];
        if (b->broken != 0) {
            SET4(b->pos, x, y, z, 0.0f);
            SET4(b->velocity, vx, vy, vz, 0.0f);
            SET4(b->acceleration, ax, ay, az, 0.0f);
            b->broken = 0;
            return;
        }
    }
}

void BAR_ADD(float x, float y, float z, float vx, float vy, float vz, float ax, float ay,
             float az) {
    for (int i = 0; i < 2; i++) {
        BAR_ORIENTATION* b = &g_bar[i];
        if (b->broken != 0) {
            SET4(b->pos, x, y, z, 0.0f);
            SET4(b->velocity, vx, vy, vz, 0.0f);
            SET4(b->acceleration, ax, ay, az, 0.0f);
            b->broken = 0;
            return;
        }
    }
}

void BAR_MOV(BAR_ORIENTATION* bar, float x, float y, float z, float vx, float vy, float vz,
             float ax, float ay, float az) {
    bar->pos[0] += x;
    bar->pos[1] += y;
    bar->pos[2] += z;
    bar->velocity[0] += vx;
    bar->velocity[1] += vy;
    bar->velocity[2] += vz;
    bar->acceleration[0] += ax;
    bar->acceleration[1] += ay;
    bar->acceleration[2] += az;
}

void MOTION(void) {
    WALL_MOTION();
    for (int i = 0; i < 2; i++) {
        if (g_bar[i].broken == 0) {
            BAR_MOTION(&g_bar[i]);
        }
    }
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 7; j++) {
            if (g_block[i][j].broken == 0) {
                BLOCK_MOTION(&g_block[i][j]);
            }
        }
    }
    for (int i = 0; i < 8; i++) {
        if (g_ball[i].broken == 0) {
            BALL_MOTION(&g_ball[i]);
        }
    }
}

void BAR_MOTION(BAR_ORIENTATION* bar) {
    /* The move uses last frame's velocity; the damping then applies to the next frame's. */
    ps2Samp0AddVector(bar->pos, bar->pos, bar->velocity);
    ps2Samp0AddVector(bar->velocity, bar->velocity, bar->acceleration);
    bar->velocity[0] *= BAR_MOTION_VISCOSITY;
    bar->velocity[1] *= BAR_MOTION_VISCOSITY;
    bar->velocity[2] *= BAR_MOTION_VISCOSITY;
}

static float LIMIT(float v, float limit) {
    if (v > limit) {
        return limit;
    }
    if (v < -limit) {
        return -limit;
    }
    return v;
}

void BALL_MOTION(BALL_ORIENTATION* ball) {
    /* Balls are not damped; their speed in the field's plane is capped instead, z is not. */
    ps2Samp0AddVector(ball->pos, ball->pos, ball->velocity);
    ps2Samp0AddVector(ball->velocity, ball->velocity, ball->acceleration);
    ball->velocity[0] = LIMIT(ball->velocity[0], 1.5f);
    ball->velocity[1] = LIMIT(ball->velocity[1], 1.5f);
}

void BLOCK_MOTION(BLOCK_ORIENTATION* block) {
    /* Blocks stand still. */
    (void)block;
}

void WALL_MOTION(void) {
    /* The walls stand still. */
}

int CHECK_CLEAR(void) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 7; j++) {
            if (g_block[i][j].broken == 0) {
                return 0;
            }
        }
    }
    return 1;
}
