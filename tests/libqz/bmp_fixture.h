// Builds small Windows bitmap files byte by byte for the reader tests, independent of the
// library's own writer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A 24-bit bottom-up BMP of w x h pixels, pixel(x, y) with y = 0 the top row. Row padding is
// filled with padByte so a reader that does not skip it shows wrong colours.
inline std::vector<unsigned char> MakeBmp(int32_t w, int32_t h,
                                          const std::function<Rgb(int, int)>& pixel,
                                          unsigned char padByte = 0xee, uint16_t bit = 24) {
    const int rowBytes = (w * 3 + 3) & ~3;
    const uint32_t dataSize = (uint32_t)(rowBytes * (h > 0 ? h : -h));
    std::vector<unsigned char> f(54, 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + i] = (unsigned char)(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)w);
    put32(22, (uint32_t)h);
    f[26] = 1;
    f[28] = (unsigned char)bit;
    f[29] = (unsigned char)(bit >> 8);
    put32(34, dataSize);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            const Rgb c = pixel(x, y);
            f.push_back(c.b);
            f.push_back(c.g);
            f.push_back(c.r);
        }
        for (int p = w * 3; p < rowBytes; p++)
            f.push_back(padByte);
    }
    return f;
}

// A colour that differs in every channel for every pixel of a small picture.
inline Rgb Pattern(int x, int y) {
    return {(unsigned char)(10 + x * 20 + y), (unsigned char)(100 + x + y * 30),
            (unsigned char)(200 - x * 7 - y * 11)};
}
