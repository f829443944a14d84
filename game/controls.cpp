/* Pad controls of a round: the pad word turns the lighting, moves and tilts the paddle,
   launches balls, and turns and zooms the camera. */
#include "main.h"

/* Edge memories of the launch buttons: the masked bit of the previous frame. */
static int D_SJOY_PS2_L1 = 0;
static int D_SJOY_PS2_L2 = 0;
static int D_SJOY_PS2_R_RIGHT = 0;

/* One degree, the step of every turn. */
static const float delta = 0.017453292f;

static void wrap_after_add(float* v, float pi, float pi2) {
    if (*v > pi) {
        *v -= pi2;
    }
}

static void wrap_after_sub(float* v, float pi, float pi2) {
    if (*v < -pi) {
        *v += pi2;
    }
}

/* A ball leaves from the paddle's position of the previous frame, with its sideways speed. */
static void launch(float ax, float ay, float az) {
    BAR_ORIENTATION* bar = &g_bar[0];
    BALL_ADD(bar->pos[0], (bar->pos[1] - 33.5f) + 20.0f, 0.0f, bar->velocity[0], -0.3f, 0.0f, ax,
             ay, az);
}

void PAD_CONTROL(void) {
    const float pi = 3.1415927f;
    const float pi2 = pi + pi;
    int pad = paddata;

    if (pad & SJOY_PS2_Y_PLUS) {
        obj_rot[0] += delta;
        wrap_after_add(&obj_rot[0], pi, pi2);
    }
    if (pad & SJOY_PS2_Y_MINUS) {
        obj_rot[0] -= delta;
        wrap_after_sub(&obj_rot[0], pi, pi2);
    }
    if (pad & SJOY_PS2_X_PLUS) {
        obj_rot[1] += delta;
        wrap_after_add(&obj_rot[1], pi, pi2);
        BAR_MOV(&g_bar[0], 0, 0, 0, 0.5f, 0, 0, 0, 0, 0);
    }
    if (pad & SJOY_PS2_X_MINUS) {
        obj_rot[1] -= delta;
        wrap_after_sub(&obj_rot[1], pi, pi2);
        BAR_MOV(&g_bar[0], 0, 0, 0, -0.5f, 0, 0, 0, 0, 0);
    }
    if (pad & SJOY_PS2_L1) {
        obj_rot[2] += delta;
        wrap_after_add(&obj_rot[2], pi, pi2);
        if (D_SJOY_PS2_L1 == 0) {
            launch(0.02f, 0.0f, 0.0f);
        }
    }
    D_SJOY_PS2_L1 = pad & SJOY_PS2_L1;
    if (pad & SJOY_PS2_L2) {
        obj_rot[2] -= delta;
        wrap_after_sub(&obj_rot[2], pi, pi2);
        if (D_SJOY_PS2_L2 == 0) {
            launch(0.0f, 0.0f, 0.0f);
        }
    }
    D_SJOY_PS2_L2 = pad & SJOY_PS2_L2;
    if (pad & SJOY_PS2_R_DOWN) {
        camera_rot[0] += 15.0f * delta;
        if (camera_rot[0] > 0.4f * pi) {
            camera_rot[0] = 0.4f * pi;
        }
    }
    if (pad & 0x0004) {
        camera_rot[0] -= 15.0f * delta;
        if (camera_rot[0] < pi * -0.4f) {
            camera_rot[0] = pi * -0.4f;
        }
    }
    if (pad & SJOY_PS2_R_RIGHT) {
        if (camera_rot[1] > pi) {
            camera_rot[1] -= pi2;
        }
        if (D_SJOY_PS2_R_RIGHT == 0) {
            launch(0.0f, 0.01f, 0.0f);
        }
    }
    D_SJOY_PS2_R_RIGHT = pad & SJOY_PS2_R_RIGHT;
    if (pad & 0x0001) {
        camera_rot[1] -= 15.0f * delta;
        wrap_after_sub(&camera_rot[1], pi, pi2);
    }
    if (pad & 0x0020) {
        camera_p[2] -= 25.0f * delta;
        if (camera_p[2] < -100.0f) {
            camera_p[2] = -100.0f;
        }
    }
    if (pad & 0x0080) {
        camera_p[2] += 25.0f * delta;
        if (camera_p[2] > -10.0f) {
            camera_p[2] = -10.0f;
        }
    }
    /* Set last, so a launch in this frame used the paddle height of the previous one. */
    if (pad & SJOY_PS2_Y_MINUS) {
        g_bar[0].pos[1] = 30.0f;
    } else if (pad & SJOY_PS2_Y_PLUS) {
        g_bar[0].pos[1] = 37.0f;
    } else {
        g_bar[0].pos[1] = 33.5f;
    }
}
