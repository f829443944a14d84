/* VU1 helpers of the game: running a DMA chain of the VU1 object to its end. */
#include "sys.h"

#include "main.h"

/* Sends the chain and waits until the unit has run it; the platform reports its own errors. */
void DmaStartVU1(ps2_dmatag* dma_adrs) {
    ps2_dma_send(ps2_vpu_fd(g_vpu1), g_vfd, dma_adrs);
}
