/* Pads: up to two pads read through the Linux joystick devices, with the pad button word
   (buttons 0 to 9 and four direction bits worked out from the stick). */
#ifndef SJOY_H
#define SJOY_H

/* Bits of the pad button word that have names; buttons 0, 2, 5, 7, 8 and 9 are used by their
   bit values (1 shifted left by the button number). */
#define SJOY_PS2_R_DOWN 0x0002
#define SJOY_PS2_R_RIGHT 0x0008
#define SJOY_PS2_L1 0x0010
#define SJOY_PS2_L2 0x0040
#define SJOY_PS2_X_MINUS 0x0400
#define SJOY_PS2_Y_PLUS 0x0800
#define SJOY_PS2_Y_MINUS 0x1000
#define SJOY_PS2_X_PLUS 0x2000

/* Stick deflection past which a direction bit is set (strictly beyond, either side). */
#define SJOY_AXIS_THRESHOLD 0x4000

/* Opens /dev/js0 and /dev/js1 (closing them first). 0 when both are open; -1 with a message
   on standard error at the first that fails, leaving any pad opened before it open. */
int sjoy_open(void);
/* Closes both pads; -1 if a close reported an error, else 0. Button and axis state stay. */
int sjoy_close(void);
/* Applies every event queued on each open pad; never blocks. */
void sjoy_poll(void);
/* Button word of pad joy: bit n set while button n is pressed. 0 for a pad number other than
   0 or 1. */
int sjoy_get_button(int joy);
/* Latest value of axis 0 (x) or 1 (y) of pad joy; 0 for any other pad or axis number. */
int sjoy_get_axis(int joy, int axis);
/* Button word of pad joy with the four stick direction bits added. */
int sjoy_get_ps2_button(int joy);

#endif /* SJOY_H */
