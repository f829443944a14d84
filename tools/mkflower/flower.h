// Assembles flower.elf: the matrices and chains the game drives, the four model chains, the
// two textures and the font upload chain.
#pragma once

#include <cstdint>
#include <vector>

namespace mkflower {

// The complete object file.
std::vector<uint8_t> buildFlower();

}  // namespace mkflower
