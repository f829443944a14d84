// Screenshots of the window (F10): the shown picture as a picture file under a new name in a
// folder, never over an earlier file.
#pragma once

#include <optional>
#include <string>

#include "gs/gs.h"
#include "settings/settings.h"

namespace console::host {

// Writes `picture` to the first free name blockbreak-0001.png, blockbreak-0002.png, ... (with
// the format's extension) in
// `folder` (the name is claimed with O_EXCL, so a file already there, even one made meanwhile
// by another process, is never overwritten). The file's path, or nothing with *error set.
std::optional<std::string> saveScreenshot(
    const std::string& folder, const gs::Picture& picture, std::string* error,
    settings::ImageFormat format = settings::ImageFormat::png);

}  // namespace console::host
