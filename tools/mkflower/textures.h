// The pictures of flower.elf: the two 128x128 model textures and the 4-bit font image with
// its colour table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mkflower {

inline constexpr int kTextureSize = 128;

// 128x128 pixels, 0xAABBGGRR each (R in the lowest byte), alpha 0x80.
std::vector<uint32_t> makeBodyTexture();
std::vector<uint32_t> makeWallTexture();

// Font colour indices.
inline constexpr uint8_t kFontClear = 0;
inline constexpr uint8_t kFontGlyph = 1;
inline constexpr uint8_t kFontShadow = 2;
inline constexpr int kFontWidth = 128;
inline constexpr int kFontHeight = 256;

// The font image as one index per texel, rows top first: 8x16 cells, 16 per row, code 32
// top left; each glyph pixel casts a shadow one texel right and down.
std::vector<uint8_t> makeFontIndices();
// The same packed two texels a byte, the left texel in the low nibble, as a 4-bit transfer.
std::vector<uint8_t> packFont(const std::vector<uint8_t>& indices);
// Its 16-entry colour table: clear (alpha 0), glyph and shadow opaque.
std::array<uint32_t, 16> fontColourTable();

}  // namespace mkflower
