// Reads a PNG file back for the front-end tests (libpng's simplified reader).
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>

#include "gs/gs.h"

namespace frontendtest {

// The file as a picture of 0xFFBBGGRR words, or nothing when it is missing or no PNG.
inline std::optional<console::gs::Picture> readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    console::gs::Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

}  // namespace frontendtest
