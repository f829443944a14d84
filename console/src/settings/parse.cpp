// The parsers of setting values and the message for a bad one.
#include "settings/parse.h"

#include <cstdlib>

namespace console::settings {

// Only the exact texts "0" and "1" are accepted, so "true", " 1" and "01" all give nothing.
std::optional<bool> parseSwitch(std::string_view text) {
    if (text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

std::optional<std::size_t> parseChoice(std::string_view text,
                                       std::span<const std::string_view> words) {
    // The first equal word wins, so a word listed twice always gives its lower index, and an empty
    // list of words gives nothing for any text.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (text == words[i])
            return i;
    }
    return std::nullopt;
}

std::optional<uint64_t> parseInteger(std::string_view text, IntegerRange range) {
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // The first test keeps range.high - digit from wrapping below zero, and the second stops
        // the sum before it passes high. With high 255 and text "256", value is 25 when the 6
        // comes, (255 - 6) / 10 is 24, and 25 > 24 rejects it. Leading zeros pass: "007" is 7.
        if (digit > range.high || value > (range.high - digit) / 10)
            return std::nullopt;  // past the top of the range, checked before it can wrap
        value = value * 10 + digit;
    }
    // The low end can only be checked once all digits are read, since a prefix such as "1" of "15"
    // may lie below it.
    if (value < range.low)
        return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text, RealRange range) {
    const std::string terminated(text);  // strtod reads up to a NUL
    const char* start = terminated.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // The range test is negated rather than written as two outside tests, so that NaN, which fails
    // every comparison, is rejected. Trailing blanks leave end short of the NUL and are rejected
    // as well.
    if (end == start || *end != '\0' || !(value >= range.low && value <= range.high))
        return std::nullopt;
    return value;
}

std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> items;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        // With no comma left, substr(0, npos) takes the rest as the last item and text empties,
        // ending the loop. So "a, ,b" gives "a", "", "b", ",a" gives "", "a", and "a," gives only
        // "a".
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        items.push_back(item);
    }
    return items;
}

std::string badValueMessage(std::string_view name, std::string_view value,
                            std::string_view expected, std::string_view instead) {
    // For example, name N, value "x", expected "0 or 1" and instead "using the default (1)" give:
    // blockbreak: N="x" is not 0 or 1; using the default (1).
    std::string line = "blockbreak: ";
    line.append(name).append("=\"").append(value).append("\" is not ");
    line.append(expected).append("; ").append(instead).append("\n");
    return line;
}

std::string usingDefault(const SettingInfo& setting) {
    return "using the default (" + std::string(setting.fallback) + ")";
}

}  // namespace console::settings
