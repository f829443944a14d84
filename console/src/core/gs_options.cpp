/*
 * Turns the console's settings into the GS's options: its own drawing thread only when the
 * platform has threads, the chosen vector width, and a band count taken from the setting or from
 * the processor count.
 */
#include "core/gs_options.h"

#include <algorithm>
#include <thread>

#include "platform/platform.h"

namespace console {
namespace {

gs::Vectors vectorsFrom(settings::GsVectors chosen) {
    switch (chosen) {
        case settings::GsVectors::Bits256:
            return gs::Vectors::kAtMost256;
        case settings::GsVectors::Bits128:
            return gs::Vectors::kAtMost128;
        case settings::GsVectors::Emulated:
            return gs::Vectors::kEmulated;
        // Widest, and any value outside the enum, end at kWidest below.
        case settings::GsVectors::Widest:
            break;
    }
    return gs::Vectors::kWidest;
}

}  // namespace

gs::GsOptions gsOptionsFrom(const settings::Settings& chosen) {
    gs::GsOptions options;
    options.ownThread = platform::kThreads && chosen.gsOwnThread;
    options.vectors = vectorsFrom(chosen.gsVectors);
    if (chosen.gsBands != settings::kAutoGsBands) {
        options.bands = chosen.gsBands;
    } else {
        const int processors = static_cast<int>(std::thread::hardware_concurrency());
        // With 8 processors: min(7, 4) = 4; with 3: 2; with 2: 1. hardware_concurrency() returning
        // 0 when it cannot tell also gives 1.
        options.bands = processors >= 3 ? std::min(processors - 1, 4) : 1;
    }
    return options;
}

}  // namespace console
