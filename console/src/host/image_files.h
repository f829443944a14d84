// Picture files of every format captures and screenshots take. PNG is written here; TGA, PPM
// and BMP by the image library's writers, which the program links in (the console does not see
// the image library): writeLibraryImage is defined by the program, and a program without it
// gets a stand-in that says the format is not available.
#pragma once

#include <string>

#include "gs/gs.h"
#include "settings/settings.h"

namespace console::host {

// Writes `picture` to `path` as `format`; false with *error set when it cannot.
bool writeImage(settings::ImageFormat format, const std::string& path, const gs::Picture& picture,
                std::string* error);

// The image library's writers, for TGA, PPM and BMP (a link-time hook: see above).
bool writeLibraryImage(settings::ImageFormat format, const std::string& path,
                       const gs::Picture& picture, std::string* error);

// The extension of a format's files, without the dot.
const char* extensionOf(settings::ImageFormat format);

}  // namespace console::host
