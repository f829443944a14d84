// The model textures, drawn procedurally, and the font image built from the 8x16 font.
#include "textures.h"

#include <algorithm>

#include "font8x16.h"

namespace mkflower {
namespace {

uint32_t rgba(int r, int g, int b, int a = 0x80) {
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// A small deterministic grain so that flat areas do not look dead.
int grain(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h >> 24) & 15) - 8;
}

}  // namespace

std::vector<uint32_t> makeBodyTexture() {
    // A bevelled panel: light top and left edges, dark bottom and right, a soft centre.
    std::vector<uint32_t> px(kTextureSize * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const int edge = std::min({x, y, kTextureSize - 1 - x, kTextureSize - 1 - y});
            int v;
            if (edge < 10) {
                // Top and left bevels catch the light, bottom and right ones are in shade.
                const bool lit = (x == edge || y == edge) && x + y < kTextureSize - 1;
                v = lit ? 230 : 125;
            } else {
                const int dx = x - 64, dy = y - 64;
                v = 185 - (dx * dx + dy * dy) / 80;
            }
            v += grain(x, y) / 2;
            px[y * kTextureSize + x] = rgba(v, v, v);
        }
    }
    return px;
}

std::vector<uint32_t> makeWallTexture() {
    // Bricks: four courses of 64-texel bricks, every other course shifted by half a brick.
    std::vector<uint32_t> px(kTextureSize * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y) {
        const int course = y / 32;
        for (int x = 0; x < kTextureSize; ++x) {
            const int bx = (x + (course % 2) * 32) % 64;
            const bool mortar = y % 32 < 3 || bx < 3;
            const int g = grain(x, y);
            px[y * kTextureSize + x] =
                mortar ? rgba(90 + g, 90 + g, 96 + g) : rgba(170 + g + course * 6, 96 + g, 72 + g);
        }
    }
    return px;
}

std::vector<uint8_t> makeFontIndices() {
    std::vector<uint8_t> idx(kFontWidth * kFontHeight, kFontClear);
    for (int code = font8x16::kFirst; code <= font8x16::kLast; ++code) {
        const int cell = code - font8x16::kFirst;
        const int u = (cell % 16) * 8, v = (cell / 16) * 16;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                uint8_t& t = idx[(v + y) * kFontWidth + u + x];
                if (font8x16::pixel(code, x, y)) {
                    t = kFontGlyph;
                } else if (font8x16::pixel(code, x - 1, y - 1)) {
                    t = kFontShadow;
                }
            }
        }
    }
    return idx;
}

std::vector<uint8_t> packFont(const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out(indices.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>((indices[2 * i] & 15) | (indices[2 * i + 1] & 15) << 4);
    return out;
}

std::array<uint32_t, 16> fontColourTable() {
    std::array<uint32_t, 16> t{};
    t[kFontGlyph] = rgba(255, 255, 240);
    t[kFontShadow] = rgba(24, 24, 40);
    return t;
}

}  // namespace mkflower
