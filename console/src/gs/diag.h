// One-line messages about malformed GS input on standard error, rate-limited so that a game
// (or a fuzzer) sending the same fault every frame cannot flood the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console::gs {

// "0x1f": a number as hex for the messages.
std::string hex(uint64_t value);

class Diagnostics {
  public:
    // Prints "gs: <text>" unless the limit of messages is reached; the first message past the
    // limit says that further ones are suppressed.
    void report(std::string_view text);
    int count() const { return total_; }

  private:
    static constexpr int kLimit = 64;
    int printed_ = 0;
    int total_ = 0;
};

}  // namespace console::gs
