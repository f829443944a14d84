/*
 * Writes a straight RGBA buffer to a PNG file through libpng. writeRgbaPng points one row pointer
 * at each line of the caller's buffer, opens the file and passes both to encode. encode sets up
 * the libpng writer, writes the header, the rows and the end, and frees the writer whether it
 * succeeds or fails. If encoding or closing fails, the file is deleted.
 */
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mkicons {
namespace {

// libpng reports errors by longjmp; this keeps the jump inside one plain function that owns
// no C++ objects with destructors.
bool encode(std::FILE* file, int width, int height, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when a later libpng call jumps back on an error, so every encoder
    // failure frees the writer here.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  std::string* error) {
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; y++) {
        // Row y starts y*width*4 bytes in; for example, y=2 with width=48 gives 384.
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(rgba.data()) + static_cast<size_t>(y) * width * 4;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    const bool encoded = encode(file, width, height, rows.data());
    // The file is closed even after a failed encode, and a failed close also counts as a failure.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        *error = encoded ? "cannot finish writing the file" : "the PNG encoder failed";
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace mkicons
