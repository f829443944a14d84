/* The part of the OSS sound interface the web build needs: the sample-format codes and the
   format requests of a DSP device, written from the interface's published documentation
   (the OSS programmer's guide: SNDCTL_DSP_* requests take a pointer to an int that the driver
   sets to the value it settled on). Emscripten's C library has no Linux headers. */
#ifndef BLOCKBREAK_WEB_COMPAT_LINUX_SOUNDCARD_H
#define BLOCKBREAK_WEB_COMPAT_LINUX_SOUNDCARD_H

#include <sys/ioctl.h>

/* Sample formats, one bit each, so that SNDCTL_DSP_GETFMTS can answer with a mask. */
#define AFMT_QUERY 0x00000000
#define AFMT_MU_LAW 0x00000001
#define AFMT_A_LAW 0x00000002
#define AFMT_IMA_ADPCM 0x00000004
#define AFMT_U8 0x00000008
#define AFMT_S16_LE 0x00000010
#define AFMT_S16_BE 0x00000020
#define AFMT_S8 0x00000040
#define AFMT_U16_LE 0x00000080
#define AFMT_U16_BE 0x00000100
#define AFMT_MPEG 0x00000200

/* DSP requests: group 'P', read-write with an int argument. */
#define SNDCTL_DSP_RESET _IO('P', 0)
#define SNDCTL_DSP_SYNC _IO('P', 1)
#define SNDCTL_DSP_SPEED _IOWR('P', 2, int)
#define SNDCTL_DSP_STEREO _IOWR('P', 3, int)
#define SNDCTL_DSP_GETBLKSIZE _IOWR('P', 4, int)
#define SNDCTL_DSP_SETFMT _IOWR('P', 5, int)
#define SNDCTL_DSP_CHANNELS _IOWR('P', 6, int)
#define SNDCTL_DSP_GETFMTS _IOR('P', 11, int)

#endif
