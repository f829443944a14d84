// Fuzz target: pad scripts.
#include <cstdint>
#include <string_view>

#include "devices/pad_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console::devices::parsePadScript(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
