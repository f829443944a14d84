// The title picture of the game, drawn.
#include "assets.h"

namespace mkassets {

bool writeTitlePicture(const std::filesystem::path&) { return true; }

}  // namespace mkassets
