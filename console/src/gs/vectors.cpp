#include "gs/vectors.h"

#include <hwy/targets.h>

#include <cstdint>

namespace console::gs {

void limitVectors(Vectors vectors) {
#if HWY_COMPILE_ONLY_STATIC
    static_cast<void>(vectors);
#else
    // Highway numbers its targets from the most capable down: on x86 every target with a lower
    // bit than AVX2's has vectors wider than 256 bits, and every one below SSE4's wider than
    // 128. The other platforms' targets lie in higher bits.
    int64_t disabled = 0;
    switch (vectors) {
        case Vectors::kWidest:
            break;
        case Vectors::kAtMost256:
            disabled = HWY_AVX2 - 1;
            break;
        case Vectors::kAtMost128:
            disabled = HWY_SSE4 - 1;
            break;
        case Vectors::kEmulated:
            disabled = ~(HWY_EMU128 | HWY_SCALAR);
            break;
    }
    hwy::DisableTargets(disabled);
#endif
}

}  // namespace console::gs
