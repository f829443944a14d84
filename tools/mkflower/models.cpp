// Geometry of the four models. Triangles are put in front-facing order from their normals, so
// the microprogram's back-face culling keeps exactly the sides that face the camera.
#include "models.h"

#include <cmath>
#include <numbers>

namespace mkflower {
namespace {

using Vec3 = std::array<float, 3>;
using Colour = std::array<float, 4>;

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// The cross product of the edges a→b and a→c points along the face normal and flips sign when the
// corners are swapped, so its direction reflects the winding order.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One triangle corner: position, normal and texture coordinates, before a colour is attached by
// vertex().
struct Corner {
    Vec3 p, n;
    float s, t;
};

// Position and normal get w 1, and the st quadword is padded with zeros, giving the four quadwords
// of a Vertex.
Vertex vertex(const Corner& c, const Colour& colour) {
    return {
        {c.p[0], c.p[1], c.p[2], 1.0f}, {c.n[0], c.n[1], c.n[2], 1.0f}, {c.s, c.t, 0, 0}, colour};
}

// Adds a triangle wound counter-clockwise about its normals; a degenerate one is left out.
void triangle(Model& m, Corner a, Corner b, Corner c, const Colour& colour) {
    const Vec3 face = cross(sub(b.p, a.p), sub(c.p, a.p));
    // A squared length below 1e-12 means a zero-area triangle. For example, on the ball every
    // at(0, j) is the same pole point, so the second triangle of each i = 0 cell has a == c and is
    // dropped.
    if (dot(face, face) < 1e-12f)
        return;
    // The summed corner normals are not normalised, because only the sign of the dot product below
    // is used.
    const Vec3 n = {a.n[0] + b.n[0] + c.n[0], a.n[1] + b.n[1] + c.n[1], a.n[2] + b.n[2] + c.n[2]};
    // If the face points against the corners' normals, swapping b and c reverses the winding while
    // a stays first.
    if (dot(face, n) < 0)
        std::swap(b, c);
    m.vertices.push_back(vertex(a, colour));
    m.vertices.push_back(vertex(b, colour));
    m.vertices.push_back(vertex(c, colour));
}

// A flat quad with corners in order around its edge and texture coordinates spanning su x tv.
void quad(Model& m, const std::array<Vec3, 4>& p, const Vec3& n, float su, float tv,
          const Colour& colour) {
    // Corners c0..c3 get (0,0), (su,0), (su,tv), (0,tv), and the quad is split along the c0–c2
    // diagonal.
    const Corner c0{p[0], n, 0, 0}, c1{p[1], n, su, 0}, c2{p[2], n, su, tv}, c3{p[3], n, 0, tv};
    triangle(m, c0, c1, c2, colour);
    triangle(m, c0, c2, c3, colour);
}

constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

Model makeBlock() {
    Model m;
    const Colour colour{230, 150, 90, 128};
    // Half-extents 7, 5 and 3 give a box 14 x 10 x 6 centred on the origin.
    const float x = 7, y = 5, z = 3;
    quad(m, {{{-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z}}}, {0, 0, -1}, 1, 1, colour);
    quad(m, {{{x, -y, z}, {-x, -y, z}, {-x, y, z}, {x, y, z}}}, {0, 0, 1}, 1, 1, colour);
    quad(m, {{{-x, -y, z}, {x, -y, z}, {x, -y, -z}, {-x, -y, -z}}}, {0, -1, 0}, 1, 0.5f, colour);
    quad(m, {{{-x, y, -z}, {x, y, -z}, {x, y, z}, {-x, y, z}}}, {0, 1, 0}, 1, 0.5f, colour);
    quad(m, {{{-x, -y, z}, {-x, -y, -z}, {-x, y, -z}, {-x, y, z}}}, {-1, 0, 0}, 0.5f, 1, colour);
    quad(m, {{{x, -y, -z}, {x, -y, z}, {x, y, z}, {x, y, -z}}}, {1, 0, 0}, 0.5f, 1, colour);
    return m;
}

Model makeBall() {
    Model m;
    const Colour colour{250, 250, 235, 128};
    // 8 x 12 cells make 192 candidate triangles. At i = 0 and i = 7 one triangle per cell
    // collapses onto a pole and is dropped, leaving 168 triangles.
    constexpr int kStacks = 8, kSlices = 12;
    auto at = [](int i, int j) {
        const float theta = kPi * i / kStacks;
        const float phi = 2 * kPi * j / kSlices;
        const Vec3 p{std::sin(theta) * std::cos(phi), -std::cos(theta),
                     std::sin(theta) * std::sin(phi)};
        // On a unit sphere the position is also the normal. The s coordinate runs 0..2, so the
        // texture wraps twice around the ball.
        return Corner{p, p, 2.0f * j / kSlices, static_cast<float>(i) / kStacks};
    };
    for (int i = 0; i < kStacks; ++i) {
        for (int j = 0; j < kSlices; ++j) {
            triangle(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), colour);
            triangle(m, at(i, j), at(i + 1, j + 1), at(i, j + 1), colour);
        }
    }
    return m;
}

Model makePaddle() {
    Model m;
    const Colour colour{130, 200, 250, 128};
    // 16 x 8 cells give 256 triangles (768 vertices). At i + 1 == kRing, u reaches 2π and closes
    // the ring onto i = 0.
    constexpr int kRing = 16, kTube = 8;
    constexpr float kMajor = 4, kMinor = 2;
    auto at = [](int i, int j) {
        const float u = 2 * kPi * i / kRing;
        const float v = 2 * kPi * j / kTube;
        const Vec3 n{std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)};
        // The tube centre lies at radius kMajor, offset by kMinor along n, so x and z reach ±6 and
        // y reaches ±2.
        const Vec3 p{(kMajor + kMinor * std::cos(v)) * std::cos(u), kMinor * std::sin(v),
                     (kMajor + kMinor * std::cos(v)) * std::sin(u)};
        return Corner{p, n, 4.0f * i / kRing, static_cast<float>(j) / kTube};
    };
    for (int i = 0; i < kRing; ++i) {
        for (int j = 0; j < kTube; ++j) {
            triangle(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), colour);
            triangle(m, at(i, j), at(i + 1, j + 1), at(i, j + 1), colour);
        }
    }
    return m;
}

Model makeWall() {
    Model m;
    const Colour colour{180, 180, 200, 128};
    const float x = 50, y = 40, back = 10, front = -10;
    // Back, then the four sides; normals point into the box.
    quad(m, {{{-x, -y, back}, {x, -y, back}, {x, y, back}, {-x, y, back}}}, {0, 0, -1}, 5, 4,
         colour);
    // Each side quad runs from z = front (-10) to back (10). Its inward normal makes triangle()
    // wind the face to be seen from inside the box.
    quad(m, {{{-x, -y, front}, {-x, -y, back}, {-x, y, back}, {-x, y, front}}}, {1, 0, 0}, 1, 4,
         colour);
    quad(m, {{{x, -y, back}, {x, -y, front}, {x, y, front}, {x, y, back}}}, {-1, 0, 0}, 1, 4,
         colour);
    quad(m, {{{-x, -y, front}, {x, -y, front}, {x, -y, back}, {-x, -y, back}}}, {0, 1, 0}, 5, 1,
         colour);
    quad(m, {{{-x, y, back}, {x, y, back}, {x, y, front}, {-x, y, front}}}, {0, -1, 0}, 5, 1,
         colour);
    return m;
}

}  // namespace mkflower
