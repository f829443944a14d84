// Console-internal access to the vector-unit library's state, for the rest of the console
// and its tests.
#pragma once

#include "ps2vpu.h"

namespace console::vu {

class VuObject;

// The loaded object behind a VPUFILE handle, or null.
VuObject* objectOf(VPUFILE* vfd);

// Gathers and runs the chain at tag on VU1: 0, or -1 with a one-line message and errno.
int runChain(VPUFILE* vfd, const void* tag);

}  // namespace console::vu
