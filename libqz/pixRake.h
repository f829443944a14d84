// Image files: the BMP reader and the TGA, PPM and BMP writers, templates over the pixel type.
// Every writer reads pixels through GetR/GetG/GetB only, so every file is 24-bit colour and a
// depth buffer comes out grey.
#ifndef PIXRAKE_H
#define PIXRAKE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "gfxpixel.h"

// Little-endian field readers and writers for the file headers.
inline uint32_t lqzGetLE32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint16_t lqzGetLE16(const unsigned char* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline void lqzPutLE32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
inline void lqzPutLE16(unsigned char* p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// Padding bytes after each row of a BMP with `bit` bits per pixel and `width` pixels. The
// arithmetic is done unsigned so that a hostile bit depth cannot overflow it; only the low two
// bits of the result matter.
inline long lqzBmpPadding(long bit, long width) {
    return (long)((4u - ((unsigned long)bit * (unsigned long)width / 8u)) & 3u);
}

// Reads a Windows bitmap. With a null buffer only the headers are read, and the picture's
// width, height, bits per pixel and sizeimg (file size field - low 16 bits of the pixel offset
// - 2) are stored. With a buffer, *width x *height pixels (the caller's values, normally from
// the first call) are read from offset 54 as 3 bytes each, blue first, the file's first row
// into the buffer's last row; bytes missing from a short file read as 255. The header fields
// are not checked. Returns 0, or 1 (with a message on standard error) if the file cannot be
// opened.
template <class T>
long read_bitmap(const char* name, T* buffer, long* width, long* height, long stride, long* bit,
                 long* sizeimg) {
    FILE* fp = fopen(name, "rb");
    if (fp == NULL) {
        fprintf(stderr, "Unable to open file '%s'\n", name);
        return 1;
    }
    unsigned char fileHeader[14];
    unsigned char infoHeader[40];
    memset(fileHeader, 0, sizeof fileHeader);
    memset(infoHeader, 0, sizeof infoHeader);
    size_t got = fread(fileHeader, 1, sizeof fileHeader, fp);
    if (got == sizeof fileHeader) {
        got = fread(infoHeader, 1, sizeof infoHeader, fp);
    }
    (void)got;  // a short file keeps the zeros
    const long bits = lqzGetLE16(infoHeader + 14);
    if (buffer == NULL) {
        *width = (int32_t)lqzGetLE32(infoHeader + 4);
        *height = (int32_t)lqzGetLE32(infoHeader + 8);
        *bit = bits;
        *sizeimg = (long)(int32_t)lqzGetLE32(fileHeader + 2) - lqzGetLE16(fileHeader + 10) - 2;
        fclose(fp);
        return 0;
    }
    const long w = *width, h = *height;
    const long pad = lqzBmpPadding(bits, w);
    // One row with its padding is read at a time; what the file no longer holds stays 255.
    std::vector<unsigned char> row(w > 0 ? (size_t)(w * 3 + pad) : 0);
    unsigned char* line = (unsigned char*)buffer + stride * (h - 1);
    for (long y = 0; y < h; y++) {
        const size_t n = fread(row.data(), 1, row.size(), fp);
        memset(row.data() + n, 255, row.size() - n);
        T* p = (T*)line;
        for (long x = 0; x < w; x++) {
            const unsigned char* b = &row[(size_t)x * 3];
            p[x].SetRGB(b[2], b[1], b[0]);
        }
        line -= stride;
    }
    fclose(fp);
    return 0;
}

// Collects the 3 bytes per pixel of one row: blue, green, red if bgr, else red, green, blue.
template <class T>
void lqzPackRow(const T* p, long width, bool bgr, unsigned char* out) {
    for (long x = 0; x < width; x++) {
        const int r = p[x].GetR(), g = p[x].GetG(), b = p[x].GetB();
        out[0] = (unsigned char)(bgr ? b : r);
        out[1] = (unsigned char)g;
        out[2] = (unsigned char)(bgr ? r : b);
        out += 3;
    }
}

// Writes the rows top row first, each pixel as 3 bytes, to fp.
template <class T>
void lqzWriteRowsTopDown(FILE* fp, const T* pixels, long width, long height, long stride,
                         bool bgr) {
    std::vector<unsigned char> row(width > 0 ? (size_t)width * 3 : 0);
    for (long y = 0; y < height; y++) {
        lqzPackRow((const T*)((const unsigned char*)pixels + y * stride), width, bgr, row.data());
        fwrite(row.data(), 1, row.size(), fp);
    }
}

// Writes an uncompressed 24-bit TGA with its origin at the top left. The header is written
// and closed first, the pixels appended by a second open. Returns 0, or 1 if an open fails.
template <class T>
long write_targa(const char* name, const T* pixels, long width, long height, long stride) {
    FILE* fp = fopen(name, "wb");
    if (fp == NULL) {
        fprintf(stderr, "Unable to open file '%s'\n", name);
        return 1;
    }
    printf("write_targa, writing tga file \n");
    unsigned char header[18];
    memset(header, 0, sizeof header);
    header[2] = 2;  // uncompressed true colour
    lqzPutLE16(header + 12, (uint16_t)width);
    lqzPutLE16(header + 14, (uint16_t)height);
    header[16] = 24;
    header[17] = 0x20;  // top-left origin, no alpha bits
    for (unsigned char c : header) {
        fputc(c, fp);
    }
    fclose(fp);
    fp = fopen(name, "ab");
    if (fp == NULL) {
        fprintf(stderr, "Unable to open file '%s'\n", name);
        return 1;
    }
    lqzWriteRowsTopDown(fp, pixels, width, height, stride, true);
    fclose(fp);
    return 0;
}

// Writes a PPM: binary P6 when `binary` is not 0, else text P3 with " %3d %3d %3d" per pixel
// and a line break after every fifth pixel of the whole picture (none at the end otherwise).
// Returns 0, or 1 if an open fails.
template <class T>
long write_ppm(const char* name, const T* pixels, long width, long height, long stride,
               long binary) {
    FILE* fp = fopen(name, "wb");
    if (fp == NULL) {
        fprintf(stderr, "Unable to open file '%s'\n", name);
        return 1;
    }
    printf("write_ppm, writing ppm file \n");
    if (binary) {
        fprintf(fp, "P6\n# ppm-file created by pixRake\n%ld %ld\n255\n", width, height);
        fclose(fp);
        fp = fopen(name, "ab");
        if (fp == NULL) {
            fprintf(stderr, "Unable to open file '%s'\n", name);
            return 1;
        }
        lqzWriteRowsTopDown(fp, pixels, width, height, stride, false);
    } else {
        fprintf(fp, "P3\n# ascii ppm file created by pixRake\n%ld %ld\n255\n", width, height);
        long count = 0;
        for (long y = 0; y < height; y++) {
            const T* p = (const T*)((const unsigned char*)pixels + y * stride);
            for (long x = 0; x < width; x++) {
                fprintf(fp, " %3d %3d %3d", p[x].GetR(), p[x].GetG(), p[x].GetB());
                if (++count % 5 == 0) {
                    fputc('\n', fp);
                }
            }
        }
    }
    fclose(fp);
    return 0;
}

// Writes a 24-bit bottom-up BMP with 54 bytes of headers; rows are padded with zeros to a
// multiple of 4 bytes. Returns 0, or 1 if the file cannot be opened.
template <class T>
long write_bitmap(const char* name, const T* pixels, long width, long height, long stride) {
    FILE* fp = fopen(name, "wb");
    if (fp == NULL) {
        fprintf(stderr, "Unable to open file '%s'\n", name);
        return 1;
    }
    const long rowBytes = (width * 3 + 3) & ~3L;
    const uint32_t imageSize = (uint32_t)(rowBytes * height);
    unsigned char header[54];
    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    lqzPutLE32(header + 2, imageSize + 54);
    lqzPutLE32(header + 10, 54);
    lqzPutLE32(header + 14, 40);
    lqzPutLE32(header + 18, (uint32_t)width);
    lqzPutLE32(header + 22, (uint32_t)height);
    lqzPutLE16(header + 26, 1);
    lqzPutLE16(header + 28, 24);
    lqzPutLE32(header + 34, imageSize);
    lqzPutLE32(header + 38, 3790);  // 96 dots per inch
    lqzPutLE32(header + 42, 3790);
    fwrite(header, 1, sizeof header, fp);
    std::vector<unsigned char> row(rowBytes > 0 ? (size_t)rowBytes : 0);
    for (long y = height - 1; y >= 0; y--) {
        lqzPackRow((const T*)((const unsigned char*)pixels + y * stride), width, true, row.data());
        fwrite(row.data(), 1, row.size(), fp);
    }
    fclose(fp);
    return 0;
}

#endif  // PIXRAKE_H
