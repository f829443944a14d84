// Writes an RGBA picture as an 8-bit PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkicons {

// False, with the reason in *error, when the file cannot be written; no partial file is left.
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  std::string* error);

}  // namespace mkicons
