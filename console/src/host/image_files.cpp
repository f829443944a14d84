#include "host/image_files.h"

#include "host/png_writer.h"

namespace console::host {

bool writeImage(settings::ImageFormat format, const std::string& path, const gs::Picture& picture,
                std::string* error) {
    if (format == settings::ImageFormat::png)
        return writePng(path, picture, error);
    return writeLibraryImage(format, path, picture, error);
}

// The stand-in, replaced at link time by the program's definition.
__attribute__((weak)) bool writeLibraryImage(settings::ImageFormat format, const std::string&,
                                             const gs::Picture&, std::string* error) {
    if (error != nullptr)
        *error = std::string(extensionOf(format)) + " files are not available in this program";
    return false;
}

const char* extensionOf(settings::ImageFormat format) {
    switch (format) {
        case settings::ImageFormat::tga:
            return "tga";
        case settings::ImageFormat::ppm:
            return "ppm";
        case settings::ImageFormat::bmp:
            return "bmp";
        default:
            return "png";
    }
}

}  // namespace console::host
