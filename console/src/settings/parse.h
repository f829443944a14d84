// One parser for each kind of setting value, and the one message for a value that cannot be
// used. The parsers only judge text: they report nothing and keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_table.h"

namespace console::settings {

// "0" or "1".
std::optional<bool> parseSwitch(std::string_view text);

// The index of the word the text is, exactly (case matters).
std::optional<std::size_t> parseChoice(std::string_view text,
                                       std::span<const std::string_view> words);

// Decimal digits only (no sign, no blanks), inside the range.
std::optional<uint64_t> parseInteger(std::string_view text, IntegerRange range);

// A number as strtod reads it (leading blanks, hexadecimal floats), all of the text, inside
// the range (which leaves out infinities and NaN).
std::optional<double> parseReal(std::string_view text, RealRange range);

// The comma-separated items of a list, each with the blanks around it removed. Empty items are
// kept (what they mean is the setting's business), except after a comma that ends the text.
std::vector<std::string_view> splitList(std::string_view text);

// The line that reports a value that cannot be used, and what is used instead:
//   blockbreak: NAME="VALUE" is not EXPECTED; INSTEAD
std::string badValueMessage(std::string_view name, std::string_view value,
                            std::string_view expected, std::string_view instead);

// "using the default (D)", the usual end of that message.
std::string usingDefault(const SettingInfo& setting);

}  // namespace console::settings
