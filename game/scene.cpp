/* Scene drawing: the texture, alpha and depth environment, the lighting, camera and
   projection matrices, and one VU1 chain start per body that is still in play. */
#include "scene.h"

#include <string.h>

#include "main.h"
#include "mathfunc.h"

ps2Samp0FVECTOR light0 = {0.0f, 1.5f, 0.5f, 0.0f};
ps2Samp0FVECTOR light1 = {1.5f, -0.5f, 0.5f, 0.0f};
ps2Samp0FVECTOR light2 = {-1.5f, -0.5f, 0.5f, 0.0f};
ps2Samp0FVECTOR color0 = {1.0f, 1.0f, 1.0f, 0.0f};
ps2Samp0FVECTOR color1 = {0.8f, 0.3f, 0.3f, 0.0f};
ps2Samp0FVECTOR color2 = {0.3f, 0.8f, 0.3f, 0.0f};
ps2Samp0FVECTOR ambient = {0.2f, 0.2f, 0.2f, 0.0f};
ps2Samp0FVECTOR obj_rot_ident = {0.0f, 0.0f, 0.0f, 0.0f};
ps2Samp0FVECTOR obj_trans_ident = {0.0f, 0.0f, 0.0f, 0.0f};

ps2Samp0FMATRIX work;
ps2Samp0FMATRIX local_world;
ps2Samp0FMATRIX normal_light;
ps2Samp0FMATRIX light_color;
ps2Samp0FMATRIX local_light;
ps2Samp0FMATRIX world_view;
ps2Samp0FMATRIX view_screen;
ps2Samp0FMATRIX local_screen;

ps2_image g_img;
ps2_image g_img2;

TexEnv texenv __attribute__((aligned(16)));

static int initial = 0;

static_assert(sizeof(TexEnv) == 10 * 16, "the texture environment is ten quadwords");

enum {
    TEXENV_TEST_GREATER = 0x70000, /* ZTE 1, ZTST greater */
    TEXENV_TEST_ALWAYS = 0x30000,  /* ZTE 1, ZTST always */
    TEXENV_ALPHA = 0x44,           /* (source - destination) * source alpha + destination */
};

int scene_initial_count(void) {
    return initial;
}

void load_teximages(void) {
    ps2_gs_set_image(&g_img, g_textop64, 2, 0, 0, 0, 128, 128, My_texture1);
    ps2_gs_load_image(&g_img);
    g_textop64 += 256;
    ps2_gs_set_image(&g_img2, g_textop64, 2, 0, 0, 0, 128, 128, My_texture2);
    ps2_gs_load_image(&g_img2);
    g_textop64 += 256;
}

void CopySamp0Matrix(float* dst, ps2Samp0FMATRIX src) {
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            dst[4 * j + i] = src[i][j];
        }
    }
}

void SetVu1PacketMatrix(void) {
    CopySamp0Matrix(My_light_matrix, local_light);
    CopySamp0Matrix(My_lcolor_matrix, light_color);
    CopySamp0Matrix(My_rot_trans_matrix, local_world);
    CopySamp0Matrix(My_matrix, local_screen);
}

void PutTexEnv(ps2_image* img) {
    ps2_gs_set_texenv(&texenv.gs_tex, 0, img, 7, 7, 0, 0, 0, 0, 1);

    ps2_giftag* tag = &texenv.giftag;
    *tag = ps2_giftag{};
    tag->NLOOP = 9;
    tag->EOP = 1;
    tag->PRE = 0;
    tag->NREG = 1;
    tag->REGS0 = PS2_GIFTAG_REGS_AD;

    ps2_gs_set_alphaenv(&texenv.gs_alpha, 1);
    uint64_t alpha = TEXENV_ALPHA;
    static_assert(sizeof(texenv.gs_alpha.alpha1) == sizeof(alpha));
    memcpy(&texenv.gs_alpha.alpha1, &alpha, sizeof(alpha));

    texenv.gs_test1addr = PS2_GS_TEST_1;
    texenv.gs_test = g_zbits == 0 ? TEXENV_TEST_ALWAYS : TEXENV_TEST_GREATER;

    texenv.gs_tex.clamp1 = ps2_gs_clamp{};
    ps2_gs_put_drawenv(&texenv.giftag);
}

/* Camera and projection depend only on the camera and the video mode: the same for every body
   of a frame. */
static void camera_and_projection(void) {
    float zmax = g_zbits == 0 ? 2.0f : (float)((1u << g_zbits) - 1);
    ps2Samp0RotCameraMatrix(world_view, camera_p, camera_zd, camera_yd, camera_rot);
    ps2Samp0ViewScreenMatrix(view_screen, 512.0f, 1.0f, g_gp->pixel_ratio, (float)g_gp->center_x,
                             (float)g_gp->center_y, 1.0f, zmax, 1.0f, 65536.0f);
    ps2Samp0MulMatrix(local_screen, view_screen, world_view);
}

/* Points the chain's model tag at a model; the tag's address word is 32 bits. */
static void select_model(ps2_dmatag* model) {
    uint32_t address = (uint32_t)(uintptr_t)model;
    memcpy((char*)My_dma_next + 4, &address, sizeof(address));
}

void DrawObject(ps2_dmatag* model, ps2Samp0FVECTOR rot, ps2Samp0FVECTOR pos) {
    if (model != 0) {
        select_model(model);
    }
    ps2Samp0UnitMatrix(work);
    ps2Samp0RotMatrix(local_world, work, rot);
    ps2Samp0TransMatrix(local_world, local_world, pos);
    camera_and_projection();
    SetVu1PacketMatrix();
    ps2_dma_start(ps2_vpu_fd(g_vpu1), g_vfd, My_dma_start);
}

void DrawScene(void) {
    PutTexEnv(&g_img);

    ps2Samp0UnitMatrix(work);
    ps2Samp0RotMatrix(local_world, work, obj_rot);
    ps2Samp0NormalLightMatrix(normal_light, light0, light1, light2);
    ps2Samp0LightColorMatrix(light_color, color0, color1, color2, ambient);
    /* The lights turned into the frame of obj_rot: turning it changes the shading of every
       body and the wall, not their positions. */
    ps2Samp0MulMatrix(local_light, normal_light, local_world);

    ps2Samp0TransMatrix(local_world, local_world, obj_trans);
    camera_and_projection();
    SetVu1PacketMatrix();

    if (initial != 0) {
        select_model(My_cube_start);
        if (initial >= 3) {
            for (int i = 0; i < 4; i++) {
                for (int j = 0; j < 7; j++) {
                    if (g_block[i][j].broken == 0) {
                        DrawObject(0, g_block[i][j].rot, g_block[i][j].pos);
                    }
                }
            }
        }
        for (int i = 0; i < 8; i++) {
            if (g_ball[i].broken == 0) {
                DrawObject(My_ball_start, g_ball[i].rot, g_ball[i].pos);
            }
        }
        for (int i = 0; i < 2; i++) {
            if (g_bar[i].broken == 0) {
                DrawObject(My_torus_start, g_bar[i].rot, g_bar[i].pos);
            }
        }
        PutTexEnv(&g_img2);
        DrawObject(My_wall_start, obj_rot_ident, obj_trans_ident);
    }
    initial++;
}
