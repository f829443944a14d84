#include "core/gs_options.h"

#include <algorithm>
#include <thread>

#include "platform/platform.h"

namespace console {

gs::GsOptions gsOptionsFrom(const settings::Settings& chosen) {
    gs::GsOptions options;
    options.ownThread = platform::kThreads && chosen.gsOwnThread;
    if (chosen.gsBands != settings::kAutoGsBands) {
        options.bands = chosen.gsBands;
    } else {
        const int processors = static_cast<int>(std::thread::hardware_concurrency());
        options.bands = processors >= 3 ? std::min(processors - 1, 4) : 1;
    }
    return options;
}

}  // namespace console
