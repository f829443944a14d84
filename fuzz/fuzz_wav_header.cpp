// Fuzz target: the WAV header scan of the sound module.
#include <cstdint>
#include <cstring>

#include "sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char head[SND_HEAD_SIZE] = {};
    std::memcpy(head, data, size < sizeof(head) ? size : sizeof(head));
    int freq = 0, bitno = 0, kind = 0, pcmsz = 0, pcmstart = 44;
    parse_head(head, &freq, &bitno, &kind, &pcmsz, &pcmstart);
    return 0;
}
