// Screenshots of the window: the shown picture as a picture file under a new name.
#include "platform/desktop/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/image_files.h"

namespace console::host {

namespace {
constexpr int kMaxShots = 9999;
}

std::optional<std::string> saveScreenshot(const std::string& folder, const gs::Picture& picture,
                                          std::string* error, settings::ImageFormat format) {
    const char* extension = extensionOf(format);
    for (int number = 1; number <= kMaxShots; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "blockbreak-%04d.%s", number, extension);
        const std::string path = folder.empty() ? name : folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (error)
                *error = path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        ::close(fd);
        // The claimed (empty) file is written over; on failure it is removed again.
        std::string why;
        if (!writeImage(format, path, picture, &why)) {
            std::remove(path.c_str());
            if (error)
                *error = path + ": " + why;
            return std::nullopt;
        }
        return path;
    }
    if (error)
        *error = std::string("blockbreak-0001.") + extension + " to blockbreak-9999." + extension +
                 " all exist in " + folder;
    return std::nullopt;
}

}  // namespace console::host
