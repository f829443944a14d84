// The icon is described as a function of a point in the unit square and drawn with several
// samples per pixel, so that every size from 48 to 512 pixels has smooth edges.
#include "icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mkicons {
namespace {

struct Colour {
    float r, g, b, a;
};

Colour mix(Colour x, Colour y, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

constexpr Colour opaque(float r, float g, float b) {
    return {r, g, b, 255.0f};
}

// Signed distance from (x, y) to a rounded rectangle: negative inside.
float roundedBox(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    const float dx = std::max(std::fabs(x - cx) - hx, 0.0f);
    const float dy = std::max(std::fabs(y - cy) - hy, 0.0f);
    return std::sqrt(dx * dx + dy * dy) - radius;
}

// The block rows' colours, top to bottom, as on the title picture.
constexpr std::array<Colour, 4> kRows = {opaque(235, 60, 70), opaque(250, 150, 40),
                                         opaque(245, 220, 60), opaque(70, 210, 110)};
constexpr int kColumns = 4;
constexpr float kFieldX0 = 0.15f, kFieldX1 = 0.85f, kFieldY0 = 0.17f, kRowHeight = 0.075f;
constexpr float kGap = 0.022f;

Colour blocks(float x, float y, Colour under) {
    const float width = (kFieldX1 - kFieldX0) / kColumns;
    const int column = static_cast<int>(std::floor((x - kFieldX0) / width));
    const int row = static_cast<int>(std::floor((y - kFieldY0) / kRowHeight));
    if (column < 0 || column >= kColumns || row < 0 || row >= static_cast<int>(kRows.size()))
        return under;
    // Three blocks of the lower rows are already broken: the way the ball went up.
    if ((row == 3 && column == 2) || (row == 2 && column == 2) || (row == 3 && column == 0))
        return under;
    const float bx0 = kFieldX0 + column * width + kGap / 2, bx1 = bx0 + width - kGap;
    const float by0 = kFieldY0 + row * kRowHeight + kGap / 2, by1 = by0 + kRowHeight - kGap;
    if (roundedBox(x, y, bx0, by0, bx1, by1, 0.012f) > 0)
        return under;
    // Lit from above: a bright top edge fading into the block's colour.
    const float t = (y - by0) / (by1 - by0);
    return mix(mix(kRows[row], opaque(255, 255, 255), 0.45f), kRows[row], t * 3);
}

Colour ball(float x, float y, Colour under) {
    constexpr float cx = 0.60f, cy = 0.60f, radius = 0.075f;
    const float dx = (x - cx) / radius, dy = (y - cy) / radius;
    const float r2 = dx * dx + dy * dy;
    if (r2 > 1)
        return under;
    const float sx = dx + 0.35f, sy = dy + 0.35f;
    const float spot = std::max(0.0f, 1 - (sx * sx + sy * sy) * 4);
    const Colour base = mix(opaque(235, 240, 255), opaque(90, 110, 170), r2);
    return mix(base, opaque(255, 255, 255), spot);
}

Colour paddle(float x, float y, Colour under) {
    constexpr float x0 = 0.33f, x1 = 0.73f, y0 = 0.78f, y1 = 0.85f;
    if (roundedBox(x, y, x0, y0, x1, y1, 0.035f) > 0)
        return under;
    return mix(opaque(170, 220, 255), opaque(30, 70, 150), (y - y0) / (y1 - y0));
}

Colour scene(float x, float y) {
    const float edge = roundedBox(x, y, 0.03f, 0.03f, 0.97f, 0.97f, 0.17f);
    if (edge > 0)
        return {0, 0, 0, 0};
    Colour c = mix(opaque(14, 20, 58), opaque(28, 44, 104), y);
    if (edge > -0.025f)
        c = mix(opaque(70, 110, 210), opaque(120, 150, 240), 1 - y);
    return paddle(x, y, ball(x, y, blocks(x, y, c)));
}

}  // namespace

std::vector<uint8_t> drawIcon(int size) {
    constexpr int kSamples = 4;  // per pixel side
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            // Premultiplied sums, so that a transparent sample adds no colour at the edge.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; sy++) {
                for (int sx = 0; sx < kSamples; sx++) {
                    const Colour c = scene((px + (sx + 0.5f) / kSamples) / size,
                                           (py + (sy + 0.5f) / kSamples) / size);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            }
            uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            const auto byte = [](float v) {
                return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            out[0] = a > 0 ? byte(r / a) : 0;
            out[1] = a > 0 ? byte(g / a) : 0;
            out[2] = a > 0 ? byte(b / a) : 0;
            out[3] = byte(a / (kSamples * kSamples));
        }
    }
    return rgba;
}

}  // namespace mkicons
