// Fuzz target: a BMP file loaded into a 64x64 rectangle of graphics memory.
#include <cstdint>
#include <cstdio>

#include "fuzz_input_file.h"
#include "lqzScreencap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInputFile file(data, size);
    LPLQZSCREENCAP screen = lqzScreencapCreate();
    lqzScreencap_SetName(screen, file.path());
    lqzScreencap_SetWidth(screen, 64);
    lqzScreencap_SetHeight(screen, 64);
    lqzScreencap_SetPsm(screen, 0);
    lqzScreencap_ReadImageBMP(screen);
    lqzScreencapRelease(screen);
    std::fflush(stdout);
    return 0;
}
