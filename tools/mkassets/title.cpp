// The title picture of the game, drawn: the name, the play field in perspective (walls, floor,
// the wall of blocks, paddle and ball) and the key that starts a round, as a 640x480 BMP.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "assets.h"
#include "font8x16.h"
#include "pixRake.h"
#include "texBlt.h"

namespace mkassets {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Drawn at this many samples per pixel side and filtered down, which smooths every edge.
constexpr int kSuper = 3;

struct Colour {
    float r, g, b;
};

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour scale(Colour c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}

struct Point {
    float x, y;
};

// A picture in 640x480 coordinates, stored at kSuper times the resolution.
class Canvas {
  public:
    Canvas() : w_(kWidth * kSuper), h_(kHeight * kSuper), px_((size_t)w_ * h_) {}

    // Colours every sample by fn(x, y), x and y in picture coordinates.
    void fill(const std::function<Colour(float, float)>& fn) {
        for (int y = 0; y < h_; y++) {
            for (int x = 0; x < w_; x++) {
                put(x, y, fn(sx(x), sx(y)), 1.0f);
            }
        }
    }

    // Fills a convex polygon (either winding) with fn(x, y), blended by alpha.
    void polygon(const std::vector<Point>& pts, const std::function<Colour(float, float)>& fn,
                 float alpha = 1.0f) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const Point& p : pts) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        float area = 0;
        for (size_t i = 0; i < pts.size(); i++) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            area += a.x * b.y - b.x * a.y;
        }
        const float sign = area < 0 ? -1.0f : 1.0f;
        forSamples(
            x0, y0, x1, y1,
            [&](float x, float y) {
                for (size_t i = 0; i < pts.size(); i++) {
                    const Point& a = pts[i];
                    const Point& b = pts[(i + 1) % pts.size()];
                    if (sign * ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) < 0) {
                        return std::pair(false, Colour{});
                    }
                }
                return std::pair(true, fn(x, y));
            },
            alpha);
    }

    void polygon(const std::vector<Point>& pts, Colour c, float alpha = 1.0f) {
        polygon(
            pts, [c](float, float) { return c; }, alpha);
    }

    // A line of the given width, as a thin quad.
    void line(Point a, Point b, float width, Colour c, float alpha = 1.0f) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
        polygon({{a.x + nx, a.y + ny},
                 {b.x + nx, b.y + ny},
                 {b.x - nx, b.y - ny},
                 {a.x - nx, a.y - ny}},
                c, alpha);
    }

    // An ellipse with radii rx, ry, filled with fn(u, v), u and v the position in it (-1..1).
    void ellipse(Point c, float rx, float ry, const std::function<Colour(float, float)>& fn,
                 float alpha = 1.0f) {
        forSamples(
            c.x - rx, c.y - ry, c.x + rx, c.y + ry,
            [&](float x, float y) {
                const float u = (x - c.x) / rx, v = (y - c.y) / ry;
                if (u * u + v * v > 1.0f) {
                    return std::pair(false, Colour{});
                }
                return std::pair(true, fn(u, v));
            },
            alpha);
    }

    // Filters the samples down to 640x480 and writes a 24-bit bottom-up BMP.
    bool save(const std::string& name) const {
        std::vector<V24RGB> out((size_t)kWidth * kHeight);
        t_StretchBltAA2(px_.data(), w_, h_, (long)w_ * 3, out.data(), kWidth, kHeight,
                        (long)kWidth * 3);
        return write_bitmap(name.c_str(), out.data(), kWidth, kHeight, (long)kWidth * 3) == 0;
    }

  private:
    static float sx(int s) { return ((float)s + 0.5f) / kSuper; }

    void put(int x, int y, Colour c, float alpha) {
        V24RGB& p = px_[(size_t)y * w_ + x];
        auto blend = [alpha](int old, float v) {
            const float mixed = (float)old + (v - (float)old) * alpha;
            return (int)std::lround(std::clamp(mixed, 0.0f, 255.0f));
        };
        p.SetRGB(blend(p.r, c.r), blend(p.g, c.g), blend(p.b, c.b));
    }

    // Runs fn on every sample inside the box; fn says whether the sample is covered and by
    // which colour.
    template <class Fn>
    void forSamples(float x0, float y0, float x1, float y1, Fn fn, float alpha) {
        const int sx0 = std::max(0, (int)std::floor(x0 * kSuper));
        const int sy0 = std::max(0, (int)std::floor(y0 * kSuper));
        const int sx1 = std::min(w_ - 1, (int)std::ceil(x1 * kSuper));
        const int sy1 = std::min(h_ - 1, (int)std::ceil(y1 * kSuper));
        for (int y = sy0; y <= sy1; y++) {
            for (int x = sx0; x <= sx1; x++) {
                const auto [inside, c] = fn(sx(x), sx(y));
                if (inside) {
                    put(x, y, c, alpha);
                }
            }
        }
    }

    int w_, h_;
    std::vector<V24RGB> px_;
};

// A pinhole camera above the near end of the field, looking down its length. Field units:
// x across (-10..10), y up, z away from the player (0..30).
struct Camera {
    float height = 12.0f, back = 14.0f, focal = 420.0f, horizon = 112.0f;
    Point project(float x, float y, float z) const {
        const float d = z + back;
        return {kWidth / 2.0f + focal * x / d, horizon + focal * (height - y) / d};
    }
};

// Text in the 8x16 font, each font pixel a square of `size` picture pixels. Capital letters
// use cell rows 2..11, so a line is placed by the top of its capitals.
class Lettering {
  public:
    // bold widens every stroke to the right by that fraction of a font pixel.
    Lettering(Canvas& canvas, float size, float bold = 0)
        : canvas_(canvas), size_(size), bold_(bold) {}

    float width(std::string_view text) const {
        return ((float)text.size() * 8 - 1 + bold_) * size_;
    }

    // Draws text with its capitals' top at top, centred on cx, each lit font pixel filled by
    // fn(x, y) and grown by `grow` pixels on every side.
    void draw(std::string_view text, float cx, float top,
              const std::function<Colour(float, float)>& fn, float grow = 0, float alpha = 1.0f) {
        const float left = cx - width(text) / 2;
        for (size_t i = 0; i < text.size(); i++) {
            for (int row = 0; row < font8x16::kHeight; row++) {
                for (int col = 0; col < font8x16::kWidth; col++) {
                    if (!font8x16::pixel((unsigned char)text[i], col, row)) {
                        continue;
                    }
                    const float x = left + ((float)i * 8 + (float)col) * size_;
                    const float y = top + (float)(row - 2) * size_;
                    const float right = x + size_ * (1 + bold_) + grow;
                    canvas_.polygon({{x - grow, y - grow},
                                     {right, y - grow},
                                     {right, y + size_ + grow},
                                     {x - grow, y + size_ + grow}},
                                    fn, alpha);
                }
            }
        }
    }

  private:
    Canvas& canvas_;
    float size_;
    float bold_;
};

void drawBackground(Canvas& c) {
    const Colour top{6, 8, 30}, bottom{34, 12, 52};
    c.fill([&](float x, float y) {
        Colour base = mix(top, bottom, y / kHeight);
        // A soft glow behind the wall of blocks.
        const float dx = (x - 320) / 260, dy = (y - 190) / 120;
        const float glow = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        return mix(base, Colour{60, 70, 150}, glow * glow * 0.6f);
    });
}

void drawField(Canvas& c, const Camera& cam) {
    // Floor, darker towards the far end.
    const Point nl = cam.project(-10, 0, 0), nr = cam.project(10, 0, 0);
    const Point fl = cam.project(-10, 0, 30), fr = cam.project(10, 0, 30);
    c.polygon({nl, nr, fr, fl}, [&](float, float y) {
        return mix(Colour{14, 20, 58}, Colour{28, 44, 104}, (y - fl.y) / (nl.y - fl.y));
    });
    // Grid lines across and along the floor.
    for (int z = 0; z <= 30; z += 3) {
        c.line(cam.project(-10, 0, (float)z), cam.project(10, 0, (float)z), 1.2f,
               Colour{70, 110, 210}, 0.45f);
    }
    for (int x = -10; x <= 10; x += 2) {
        c.line(cam.project((float)x, 0, 0), cam.project((float)x, 0, 30), 1.2f,
               Colour{70, 110, 210}, 0.45f);
    }
    // Side walls: inner faces, then their lit top edges.
    for (float side : {-1.0f, 1.0f}) {
        const float x = 10 * side;
        const Point a = cam.project(x, 0, 0), b = cam.project(x, 0, 30);
        const Point ta = cam.project(x, 3, 0), tb = cam.project(x, 3, 30);
        c.polygon({a, b, tb, ta}, [&](float, float y) {
            return mix(Colour{40, 50, 120}, Colour{80, 96, 190},
                       std::clamp((y - tb.y) / 300, 0.0f, 1.0f));
        });
        const Point oa = cam.project(x + side * 1.2f, 3, 0),
                    ob = cam.project(x + side * 1.2f, 3, 30);
        c.polygon({ta, tb, ob, oa}, Colour{120, 150, 240});
        c.line(ta, tb, 2.0f, Colour{190, 230, 255});
    }
    // The far wall behind the blocks.
    const Point wl = cam.project(-10, 10, 30), wr = cam.project(10, 10, 30);
    c.polygon({fl, fr, wr, wl}, Colour{22, 30, 80});
}

void drawBlocks(Canvas& c, const Camera& cam) {
    // Four rows of seven, the top row first.
    const std::array<Colour, 4> rows = {Colour{235, 60, 70}, Colour{250, 150, 40},
                                        Colour{245, 220, 60}, Colour{70, 210, 110}};
    const float z = 28.5f, depth = 1.0f;
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 7; col++) {
            const float x0 = -9.1f + (float)col * 2.6f, x1 = x0 + 2.4f;
            const float y1 = 9.4f - (float)row * 2.2f, y0 = y1 - 1.9f;
            const Colour base = rows[row];
            // Top face, lit; then the front face with a light edge on top.
            c.polygon({cam.project(x0, y1, z), cam.project(x1, y1, z),
                       cam.project(x1, y1, z + depth), cam.project(x0, y1, z + depth)},
                      mix(base, Colour{255, 255, 255}, 0.45f));
            const Point a = cam.project(x0, y0, z), b = cam.project(x1, y0, z);
            const Point d = cam.project(x0, y1, z);
            c.polygon({a, b, cam.project(x1, y1, z), d}, [&](float, float y) {
                return scale(base, 1.0f - 0.35f * (y - d.y) / (a.y - d.y));
            });
            c.line(d, cam.project(x1, y1, z), 1.0f, Colour{255, 255, 255}, 0.6f);
        }
    }
}

void drawPaddleAndBall(Canvas& c, const Camera& cam) {
    // The ball's shadow on the floor, then the paddle, then the ball above both.
    const float bx = 2.5f, by = 1.6f, bz = 11.0f, r = 0.9f;
    const Point shadow = cam.project(bx, 0, bz);
    const float sr = cam.focal * r / (bz + cam.back);
    c.ellipse(
        shadow, sr * 1.1f, sr * 0.45f,
        [](float u, float v) {
            (void)u, (void)v;
            return Colour{0, 0, 10};
        },
        0.45f);

    const float x0 = -2.8f, x1 = 2.8f, y1 = 0.9f, z0 = 3.0f, z1 = 4.0f;
    c.polygon({cam.project(x0, y1, z0), cam.project(x1, y1, z0), cam.project(x1, y1, z1),
               cam.project(x0, y1, z1)},
              Colour{200, 235, 255});
    const Point fa = cam.project(x0, 0, z0), fd = cam.project(x0, y1, z0);
    c.polygon({fa, cam.project(x1, 0, z0), cam.project(x1, y1, z0), fd}, [&](float, float y) {
        return mix(Colour{110, 190, 240}, Colour{30, 70, 150}, (y - fd.y) / (fa.y - fd.y));
    });

    // A motion trail from the paddle towards the ball, fading out.
    for (int i = 1; i <= 5; i++) {
        const float t = (float)i / 6.0f;
        const Point p = cam.project(bx - 1.6f * t * 2, by, bz - 4.0f * t * 2);
        const float pr = cam.focal * r / (bz - 8.0f * t + cam.back) * (1.0f - t * 0.5f);
        c.ellipse(
            p, pr, pr,
            [](float, float) {
                return Colour{170, 220, 255};
            },
            0.28f * (1.0f - t));
    }
    const Point centre = cam.project(bx, by, bz);
    const float pr = cam.focal * r / (bz + cam.back);
    c.ellipse(centre, pr, pr, [](float u, float v) {
        // Lit from the top left: a bright spot and a darker rim.
        const float du = u + 0.35f, dv = v + 0.4f;
        const float spot = std::max(0.0f, 1.0f - std::sqrt(du * du + dv * dv) * 1.6f);
        const float rim = std::sqrt(u * u + v * v);
        Colour base = mix(Colour{235, 240, 255}, Colour{90, 110, 170}, rim * rim);
        return mix(base, Colour{255, 255, 255}, spot);
    });
}

void drawLettering(Canvas& c) {
    // The name: a dark outline and shadow, then a warm gradient from top to bottom.
    const float size = 6.0f, top = 26.0f;
    Lettering big(c, size, 0.6f);
    const std::string_view name = "BLOCKBREAK";
    big.draw(
        name, 320 + 5, top + 6,
        [](float, float) {
            return Colour{0, 0, 0};
        },
        2.0f, 0.55f);
    big.draw(
        name, 320, top,
        [](float, float) {
            return Colour{20, 10, 40};
        },
        3.0f);
    big.draw(name, 320, top, [&](float, float y) {
        const float t = std::clamp((y - top) / (10 * size), 0.0f, 1.0f);
        return t < 0.5f ? mix(Colour{255, 250, 190}, Colour{255, 205, 60}, t * 2)
                        : mix(Colour{255, 205, 60}, Colour{240, 100, 30}, (t - 0.5f) * 2);
    });

    // The start prompt on a dark band at the bottom.
    const std::string_view prompt = "PRESS START (ENTER)";
    Lettering small(c, 2.0f);
    const float w = small.width(prompt);
    c.polygon({{320 - w / 2 - 18, 424},
               {320 + w / 2 + 18, 424},
               {320 + w / 2 + 18, 462},
               {320 - w / 2 - 18, 462}},
              Colour{0, 0, 12}, 0.6f);
    small.draw(
        prompt, 320 + 2, 434 + 2,
        [](float, float) {
            return Colour{0, 0, 0};
        },
        0, 0.7f);
    small.draw(prompt, 320, 434, [](float, float) { return Colour{250, 250, 255}; });
}

}  // namespace

bool writeTitlePicture(const std::filesystem::path& dir) {
    Canvas canvas;
    const Camera cam;
    drawBackground(canvas);
    drawField(canvas, cam);
    drawBlocks(canvas, cam);
    drawPaddleAndBall(canvas, cam);
    drawLettering(canvas);
    const std::string name = (dir / "title01.bmp").string();
    if (!canvas.save(name)) {
        std::fprintf(stderr, "mkassets: cannot write %s\n", name.c_str());
        return false;
    }
    return true;
}

}  // namespace mkassets
