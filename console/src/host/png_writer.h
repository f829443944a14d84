// Writes a host picture to a PNG file (8-bit RGB; the video output has no alpha).
#pragma once

#include <string>

#include "gs/gs.h"

namespace console::host {

// True on success; on failure *error (if given) says why and no partial file is left behind.
bool writePng(const std::string& path, const gs::Picture& picture, std::string* error = nullptr);

}  // namespace console::host
