/* The __vpu_symtab records of the VU1 object's symbols: vpuobj_open stores into each of these
   globals the address of the like-named symbol of flower.elf. */
#include "scene.h"

PS2_VPU_SYMBOL(float*, My_matrix);
PS2_VPU_SYMBOL(float*, My_rot_trans_matrix);
PS2_VPU_SYMBOL(float*, My_light_matrix);
PS2_VPU_SYMBOL(float*, My_lcolor_matrix);
PS2_VPU_SYMBOL(vu_qword*, My_texture1);
PS2_VPU_SYMBOL(vu_qword*, My_texture2);
PS2_VPU_SYMBOL(ps2_dmatag*, My_cube_start);
PS2_VPU_SYMBOL(ps2_dmatag*, My_torus_start);
PS2_VPU_SYMBOL(ps2_dmatag*, My_ball_start);
PS2_VPU_SYMBOL(ps2_dmatag*, My_wall_start);
PS2_VPU_SYMBOL(ps2_dmatag*, My_dma_start);
PS2_VPU_SYMBOL(ps2_dmatag*, My_dma_next);
PS2_VPU_SYMBOL(ps2_dmatag*, ascii16_texture);
