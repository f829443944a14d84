/* Scene drawing: the VU1 object's symbols the game binds at load, the lighting, camera and
   projection matrices, and the per-frame drawing of every body through VU1. */
#ifndef SCENE_H
#define SCENE_H

#include <stdint.h>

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

#endif /* SCENE_H */
