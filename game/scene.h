/* Scene drawing: the VU1 object's symbols the game binds at load, the lighting, camera and
   projection matrices, and the per-frame drawing of every body through VU1. */
#ifndef SCENE_H
#define SCENE_H

#include <stdint.h>

#include "mathfunc.h"
#include "ps2gs.h"
#include "ps2vpu.h"

/* One 128-bit word of the VU object, as DMA moves it. */
typedef struct {
    uint32_t w[4];
} __attribute__((aligned(16))) vu_qword;

/* Symbols of flower.elf, bound by vpuobj_open through their __vpu_symtab records
   (vpusym.cpp). Matrices are 16 floats stored column by column: float 4j+i is row i, column j. */
extern float* My_matrix;           /* local_screen: projection times camera */
extern float* My_rot_trans_matrix; /* local_world: model to world */
extern float* My_light_matrix;     /* local_light: light directions as rows */
extern float* My_lcolor_matrix;    /* light_color: light colours and ambient as columns */
extern vu_qword* My_texture1;      /* 128x128 32-bit pixels: the bodies */
extern vu_qword* My_texture2;      /* 128x128 32-bit pixels: the wall */
extern ps2_dmatag* My_cube_start;  /* model chains */
extern ps2_dmatag* My_torus_start;
extern ps2_dmatag* My_ball_start;
extern ps2_dmatag* My_wall_start;
extern ps2_dmatag* My_dma_start;    /* chain started once per drawn body */
extern ps2_dmatag* My_dma_next;     /* its model tag: address word set to a model chain */
extern ps2_dmatag* ascii16_texture; /* chain that uploads the font, run once */

/* ---- Drawing (scene.cpp) ---- */

/* The texture, alpha and depth environment sent before the bodies and before the wall. */
typedef struct {
    ps2_giftag giftag;
    uint64_t gs_test, gs_test1addr;
    ps2_gs_alphaenv gs_alpha;
    ps2_gs_texenv gs_tex;
} TexEnv;

extern ps2Samp0FVECTOR light0, light1, light2; /* directions the lights shine in */
extern ps2Samp0FVECTOR color0, color1, color2; /* their colours */
extern ps2Samp0FVECTOR ambient;
extern ps2Samp0FVECTOR obj_rot_ident, obj_trans_ident; /* the wall's rotation and place */

extern ps2Samp0FMATRIX work, local_world, normal_light, light_color, local_light, world_view,
    view_screen, local_screen;

extern ps2_image g_img;  /* texture 1: blocks, balls, paddles */
extern ps2_image g_img2; /* texture 2: the wall */
extern TexEnv texenv;

void DrawScene(void);
void load_teximages(void);
void SetVu1PacketMatrix(void);
void CopySamp0Matrix(float* dst, ps2Samp0FMATRIX src);
void PutTexEnv(ps2_image* img);
void DrawObject(ps2_dmatag* model, ps2Samp0FVECTOR rot, ps2Samp0FVECTOR pos);
/* Calls of DrawScene so far: the first draws nothing, the next two no blocks. */
int scene_initial_count(void);

#endif /* SCENE_H */
