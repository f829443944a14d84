/* Camera, scene and console state shared by the frame loop, the collisions and the scene
   drawing: kept for the life of the process, not reset between rounds. */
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

int g_ch[16];
int paddata = 0;
char* g_program_name;
