// Sound effects of the game, synthesized.
#include "assets.h"

namespace mkassets {

bool writeSounds(const std::filesystem::path&) { return true; }

}  // namespace mkassets
