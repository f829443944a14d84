/* Collisions and camera shake: every ball against the walls, the paddles and the live blocks,
   with the hit sounds, then one step of the camera's shake. */
#include <math.h>

#include "main.h"
#include "sound.h"

/* Inclusive overlap of the ball's rectangle with a body's in the x-y plane: rectangles that
   only touch count as a hit. */
static int OVERLAP(const BALL_ORIENTATION* ball, const ps2Samp0FVECTOR pos, int w, int h) {
    const float bx = ball->pos[0];
    const float by = ball->pos[1];
    return pos[0] - (float)w <= (float)BALL_WIDTH_DIV2 + bx &&
           bx - (float)BALL_WIDTH_DIV2 <= (float)w + pos[0] &&
           pos[1] - (float)h <= (float)BALL_HEIGHT_DIV2 + by &&
           by - (float)BALL_HEIGHT_DIV2 <= (float)h + pos[1];
}

/* A wall sends the ball away with a forced sign, so a ball still beyond the wall in the next
   frame is pushed out again. The product is single precision; the absolute value and the 0.1
   (the float 0.1 widened) are applied in double precision and the result rounded once. */
static float AWAY_FROM_WALL(float v, int sign) {
    float product = v * WALL_HIT_BOUNCE;
    if (sign < 0) {
        return (float)(-fabs((double)product) - (double)0.1f);
    }
    return (float)(fabs((double)product) + (double)0.1f);
}

void WALL_HIT(BALL_ORIENTATION* ball) {
    if (ball->broken != 0) {
        return;
    }
    if ((float)WALL_WIDTH_DIV2 <= (float)BALL_WIDTH_DIV2 + ball->pos[0]) {
        ball->velocity[0] = AWAY_FROM_WALL(ball->velocity[0], -1);
        WriteSound(g_ch[0]);
        camera_rotv[1] -= 0.25f;
    }
    if (ball->pos[0] - (float)BALL_WIDTH_DIV2 <= (float)(-WALL_WIDTH_DIV2)) {
        ball->velocity[0] = AWAY_FROM_WALL(ball->velocity[0], 1);
        WriteSound(g_ch[0]);
        camera_rotv[1] += 0.25f;
    }
    /* The wall behind the paddle takes the ball out of play: no shake, the glass sound on
       the blocking device. */
    if ((float)WALL_HEIGHT_DIV2 <= (float)BALL_HEIGHT_DIV2 + ball->pos[1]) {
        ball->velocity[1] = AWAY_FROM_WALL(ball->velocity[1], -1);
        ball->broken = 1;
        WriteSoundBlock(g_ch[4]);
    }
    if (ball->pos[1] - (float)BALL_HEIGHT_DIV2 <= (float)(-WALL_HEIGHT_DIV2)) {
        ball->velocity[1] = AWAY_FROM_WALL(ball->velocity[1], 1);
        WriteSound(g_ch[0]);
        camera_rotv[0] += 0.25f;
    }
}

void BAR_HIT(BALL_ORIENTATION* ball, BAR_ORIENTATION* bar) {
    if (ball->broken != 0 || bar->broken != 0) {
        return;
    }
    if (!OVERLAP(ball, bar->pos, BAR_WIDTH_DIV2, BAR_HEIGHT_DIV2)) {
        return;
    }
    /* Always back towards the blocks; the sideways speed depends only on where the ball meets
       the paddle, which is how the player aims. */
    ball->velocity[1] = -fabsf(ball->velocity[1] * BAR_HIT_BOUNCE);
    ball->velocity[0] = (ball->pos[0] - bar->pos[0]) / (float)BAR_WIDTH_DIV2;
    WriteSound(g_ch[1]);
}

void BLOCK_HIT(BALL_ORIENTATION* ball, BLOCK_ORIENTATION* block) {
    if (ball->broken != 0 || block->broken != 0) {
        return;
    }
    if (!OVERLAP(ball, block->pos, BLOCK_WIDTH_DIV2, BLOCK_HEIGHT_DIV2)) {
        return;
    }
    block->broken = 1;

    /* Each test looks at the ball where the previous one left it. The first test of an axis
       repeats an overlap condition and always passes; the second passes unless that step back
       carried the ball out across the other side. */
    const float bw = (float)BLOCK_WIDTH_DIV2;
    const float bh = (float)BLOCK_HEIGHT_DIV2;
    const float ballw = (float)BALL_WIDTH_DIV2;
    const float ballh = (float)BALL_HEIGHT_DIV2;
    if (block->pos[0] - bw <= ballw + ball->pos[0]) {
        ball->pos[0] -= ball->velocity[0];
        ball->velocity[0] = -ball->velocity[0] * BLOCK_HIT_BOUNCE;
        camera_rotv[0] += 0.09f;
    }
    if (ball->pos[0] - ballw <= bw + block->pos[0]) {
        ball->pos[0] -= ball->velocity[0];
        ball->velocity[0] = -ball->velocity[0] * BLOCK_HIT_BOUNCE;
        camera_rotv[0] += 0.09f;
    }
    if (block->pos[1] - bh <= ballh + ball->pos[1]) {
        ball->pos[1] -= ball->velocity[1];
        ball->velocity[1] = -ball->velocity[1] * BLOCK_HIT_BOUNCE;
        camera_rotv[1] += 0.09f;
    }
    if (ball->pos[1] - ballh <= bh + block->pos[1]) {
        ball->pos[1] -= ball->velocity[1];
        ball->velocity[1] = -ball->velocity[1] * BLOCK_HIT_BOUNCE;
        camera_rotv[1] += 0.09f;
    }
    WriteSound(g_ch[1]);
}

/* The shake: the angle follows its rate and is pulled back towards 0, and the rate dies away. */
static void SHAKE(void) {
    for (int c = 0; c < 3; c++) {
        camera_rot[c] = (camera_rot[c] + camera_rotv[c]) * 0.9f;
        camera_rotv[c] = camera_rotv[c] * 0.8f;
    }
}

void HIT(void) {
    for (int i = 0; i < 8; i++) {
        WALL_HIT(&g_ball[i]);
        BAR_HIT(&g_ball[i], &g_bar[0]);
        BAR_HIT(&g_ball[i], &g_bar[1]);
        for (int j = 0; j < 4; j++) {
            for (int k = 0; k < 7; k++) {
                if (g_block[j][k].broken == 0) {
                    BLOCK_HIT(&g_ball[i], &g_block[j][k]);
                }
            }
        }
    }
    SHAKE();
}
