/* VU1 helpers of the game: running a DMA chain of the VU1 object to its end. */
#ifndef SYS_H
#define SYS_H

#include "ps2vpu.h"

void DmaStartVU1(ps2_dmatag* dma_adrs);

#endif /* SYS_H */
