// Fuzz target: VU object files loaded with symbol binding.
#include <cstdint>

#include "fuzz_input_file.h"
#include "ps2vpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInputFile file(data, size);
    if (VPUFILE* vfd = vpuobj_open(file.path(), 2))
        vpuobj_close(vfd);
    return 0;
}
