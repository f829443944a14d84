// The game's icon, drawn at any size: a wall of coloured blocks, a ball and a paddle on the
// play field's deep blue, inside a rounded square.
#pragma once

#include <cstdint>
#include <vector>

namespace mkicons {

// Straight (not premultiplied) RGBA bytes, size x size, rows top to bottom.
std::vector<uint8_t> drawIcon(int size);

}  // namespace mkicons
