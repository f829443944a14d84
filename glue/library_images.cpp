// Captures and screenshots in TGA, PPM and BMP, written by the image library's writers: the
// console's link-time hook (host/image_files.h) defined for the game's executable.
//
// The shown picture (read from graphics memory by the display) goes to the writer templates
// directly rather than through a capture object: an object's file operations read a rectangle
// of a fixed buffer layout, which is not what every video mode shows, print the transfer
// buffer's address on standard output and open the library's debug log. The writers still
// print the one line each announces its file with.
#include <cstring>
#include <vector>

#include "gfxpixel.h"
#include "host/image_files.h"
#include "pixRake.h"

namespace console::host {

bool writeLibraryImage(settings::ImageFormat format, const std::string& path,
                       const gs::Picture& picture, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
        if (error != nullptr)
            *error = "the picture is empty or malformed";
        return false;
    }
    // The picture's words hold red, green, blue and alpha from the low byte up: the storage
    // mode's own layout, which the writers read as V32RGBA.
    std::vector<V32RGBA> pixels(picture.pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        pixels[i] =
            V32RGBA{static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                    static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
    }
    const long width = picture.width, height = picture.height;
    const long stride = width * static_cast<long>(sizeof(V32RGBA));
    long failed = 1;
    switch (format) {
        case settings::ImageFormat::tga:
            failed = write_targa(path.c_str(), pixels.data(), width, height, stride);
            break;
        case settings::ImageFormat::ppm:
            failed = write_ppm(path.c_str(), pixels.data(), width, height, stride, 1);
            break;
        case settings::ImageFormat::bmp:
            failed = write_bitmap(path.c_str(), pixels.data(), width, height, stride);
            break;
        default:
            if (error != nullptr)
                *error = "not a format of the image library";
            return false;
    }
    if (failed != 0 && error != nullptr)
        *error = "the file cannot be opened";
    return failed == 0;
}

}  // namespace console::host
