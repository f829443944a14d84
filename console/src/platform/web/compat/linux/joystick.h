/* The Linux joystick interface as the web build needs it: the 8-byte event record a joystick
   device delivers and its type bits, written from the kernel's documentation of the interface
   (Documentation/input/joydev). Emscripten's C library has no Linux headers. */
#ifndef BLOCKBREAK_WEB_COMPAT_LINUX_JOYSTICK_H
#define BLOCKBREAK_WEB_COMPAT_LINUX_JOYSTICK_H

#include <stdint.h>

#define JS_EVENT_BUTTON 0x01 /* a button pressed or released */
#define JS_EVENT_AXIS 0x02   /* a joystick axis moved */
#define JS_EVENT_INIT 0x80   /* initial state of the device, sent after each open */

struct js_event {
    uint32_t time;  /* event timestamp in milliseconds */
    int16_t value;  /* axis position or button state */
    uint8_t type;   /* JS_EVENT_ bits */
    uint8_t number; /* axis or button number */
};

#endif
