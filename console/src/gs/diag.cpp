// Rate-limited messages about malformed GS input.
#include "gs/diag.h"

#include <cstdio>

namespace console::gs {

std::string hex(uint64_t value) {
    // 24 characters hold "0x", up to 16 hex digits of a 64-bit value and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

void Diagnostics::report(std::string_view text) {
    // total_ counts every report, suppressed ones included.
    ++total_;
    // After the notice printed_ is kLimit + 1, so every later call only counts.
    if (printed_ > kLimit) {
        return;
    }
    // With kLimit 64, calls 1 to 64 print their text and the 65th prints this notice instead.
    if (printed_ == kLimit) {
        std::fputs("gs: further messages about malformed input are suppressed\n", stderr);
    } else {
        // The precision bounds the output, since a string_view need not end in a NUL.
        std::fprintf(stderr, "gs: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    ++printed_;
}

}  // namespace console::gs
