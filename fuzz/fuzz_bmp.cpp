// Fuzz target: a BMP file read into a rectangle of graphics memory, as the title picture is.
// The first input byte picks the rectangle's storage mode and size, the second its place in
// graphics memory; the rest is the file. Every mode of the library's storage-mode table and
// the sizes of the four video modes are reachable, with a few small odd sizes beside them.
#include <cstdint>
#include <cstdio>

#include "core/console.h"
#include "fuzz_input_file.h"
#include "gs/gs.h"
#include "lqzScreencap.h"

namespace {

constexpr long kModes[] = {0, 1, 2, 10, 48, 49, 50, 58};
struct Size {
    long width, height;
};
constexpr Size kSizes[] = {{1, 1},     {3, 5},     {64, 64},    {127, 33},
                           {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const long mode = kModes[data[0] & 7];
    const Size rect = kSizes[(data[0] >> 3) & 7];
    const long block = data[1] * 256L;  // up to 0xFF00, near the end of graphics memory
    FuzzInputFile file(data + 2, size - 2);
    // The transfer lands in the console's GS: from power-on for every input.
    console::gs::theGs().reset();
    LPLQZSCREENCAP screen = lqzScreencapCreate();
    lqzScreencap_SetName(screen, file.path());
    lqzScreencap_SetTextop64(screen, block);
    lqzScreencap_SetWidth(screen, rect.width);
    lqzScreencap_SetHeight(screen, rect.height);
    lqzScreencap_SetPsm(screen, mode);
    lqzScreencap_ReadImageBMP(screen);
    lqzScreencapRelease(screen);
    std::fflush(stdout);
    return 0;
}
