// An 8x16 bitmap font for the printable codes 32..127, drawn for this project: used to build the
// game's font texture and the title picture.
#pragma once

#include <array>
#include <cstdint>

namespace font8x16 {

inline constexpr int kFirst = 32;  // first code with a glyph (space)
inline constexpr int kLast = 127;  // last code with a glyph
inline constexpr int kWidth = 8;
inline constexpr int kHeight = 16;

// One glyph: a byte per row, top row first, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, kHeight>;

// The glyph of code; codes outside kFirst..kLast give the blank glyph.
const Glyph& glyph(int code);

// Whether pixel (x, y) of code's glyph is set; false outside the 8x16 cell.
bool pixel(int code, int x, int y);

}  // namespace font8x16
