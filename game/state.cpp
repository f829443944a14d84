/* Camera, scene and console state shared by the frame loop, the collisions and the scene
   drawing: kept for the life of the process, not reset between rounds. */
#include <stddef.h>

#include "main.h"

/* The camera starts 100 units in front of the field looking at it along +z; its +y axis
   points down the screen. */
ps2Samp0FVECTOR camera_p = {0.0f, 0.0f, -100.0f, 0.0f};
ps2Samp0FVECTOR camera_zd = {0.0f, 0.0f, 1.0f, 1.0f};
ps2Samp0FVECTOR camera_yd = {0.0f, 1.0f, 0.0f, 1.0f};
ps2Samp0FVECTOR camera_rot = {0.0f, 0.0f, 0.0f, 0.0f};
ps2Samp0FVECTOR camera_rotv = {0.0f, 0.0f, 0.0f, 0.0f};
ps2Samp0FVECTOR obj_rot = {0.0f, 0.0f, 0.0f, 0.0f};
ps2Samp0FVECTOR obj_trans = {0.0f, 0.0f, 0.0f, 0.0f};

ps2_gs_gparam* g_gp;
int g_fd_gs = -1;
ps2_vpu* g_vpu0 = NULL;
ps2_vpu* g_vpu1 = NULL;
VPUFILE* g_vfd = NULL;
ps2_gs_dbuff g_db;
ps2_gs_finish g_finish;
int g_textop64;
int g_textop64_base;
PLQZSCREENCAP g_screen;

int g_ch[16];
int paddata = 0;
char* g_program_name;
