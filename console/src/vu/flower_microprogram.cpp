// The flower microprogram, run natively: transforms, lights, clips and culls one batch of
// triangles from VU1 data memory and sends them to the GS as one GIF packet (its XGKICK).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "flower_program.h"
#include "vu1.h"

namespace console::vu {
namespace {

using namespace flower;

// Matrices as the chains store them: float 4j+i is row i, column j.
using Matrix = std::array<float, 16>;

struct Vec4 {
    float x, y, z, w;
};

// Sums of four products are formed left to right, as the game's own matrix code does.
Vec4 mulVec(const Matrix& m, const Vec4& v) {
    Vec4 r;
    float* out = &r.x;
    for (int i = 0; i < 4; ++i)
        out[i] = ((m[i] * v.x + m[4 + i] * v.y) + m[8 + i] * v.z) + m[12 + i] * v.w;
    return r;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r[4 * j + i] = ((a[i] * b[4 * j] + a[4 + i] * b[4 * j + 1]) + a[8 + i] * b[4 * j + 2]) +
                           a[12 + i] * b[4 * j + 3];
    return r;
}

Matrix readMatrix(const Vu1& unit, uint32_t at) {
    Matrix m;
    auto mem = unit.memory();
    for (int j = 0; j < 4; ++j)
        std::memcpy(&m[4 * j], mem[at + j].w.data(), 16);
    return m;
}

Vec4 readVec(const VuQuad& q) {
    return {q.f(0), q.f(1), q.f(2), q.f(3)};
}

float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A vertex in clip space with everything the GS needs, interpolated linearly when clipped.
struct ClipVertex {
    float x, y, z, w;  // clip-space position: GS coordinates times w
    float s, t;        // texture coordinates
    float r, g, b, a;  // colour 0..255
};

ClipVertex lerp(const ClipVertex& p, const ClipVertex& q, float t) {
    ClipVertex v;
    const float* a = &p.x;
    const float* b = &q.x;
    float* o = &v.x;
    for (int i = 0; i < 10; ++i)
        o[i] = a[i] + (b[i] - a[i]) * t;
    return v;
}

// Clip planes. Positions are kept in the GS's primitive coordinates, whose 12.4 fixed point
// spans 0..4095.9375: a triangle is cut to that guard band so that no vertex wraps around,
// and to w >= 1, where the game's projection puts its nearest depth.
constexpr float kGuardMax = 4095.0f;
constexpr int kPlanes = 5;

float planeDistance(const ClipVertex& v, int plane) {
    switch (plane) {
        case 0:
            return v.w - 1.0f;
        case 1:
            return v.x;
        case 2:
            return kGuardMax * v.w - v.x;
        case 3:
            return v.y;
        default:
            return kGuardMax * v.w - v.y;
    }
}

unsigned outcode(const ClipVertex& v) {
    unsigned code = 0;
    for (int p = 0; p < kPlanes; ++p)
        if (!(planeDistance(v, p) >= 0.0f))
            code |= 1u << p;  // NaN counts as outside
    return code;
}

// Sutherland-Hodgman: each plane adds at most one vertex to a convex polygon.
constexpr int kMaxPolygon = 3 + kPlanes;

int clipPolygon(std::array<ClipVertex, kMaxPolygon>& poly, int n, unsigned planes) {
    std::array<ClipVertex, kMaxPolygon> out;
    for (int p = 0; p < kPlanes && n > 0; ++p) {
        if (!(planes & (1u << p)))
            continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % n];
            const float da = planeDistance(a, p), db = planeDistance(b, p);
            const bool ina = da >= 0.0f, inb = db >= 0.0f;
            if (ina)
                out[m++] = a;
            if (ina != inb && m < kMaxPolygon)
                out[m++] = lerp(a, b, da / (da - db));
        }
        poly = out;
        n = m;
    }
    return n;
}

// A vertex ready for the GS.
struct ScreenVertex {
    float sx, sy;  // GS primitive coordinates, pixels
    Quadword stq, rgba, xyz;
};

ScreenVertex project(const ClipVertex& v) {
    ScreenVertex o;
    const float q = 1.0f / v.w;
    o.sx = v.x * q;
    o.sy = v.y * q;
    const float z = v.z * q;
    const auto fixed = [](float p) {
        return static_cast<uint64_t>(clamp(std::nearbyint(p * 16.0f), 0.0f, 65535.0f));
    };
    const auto bits = [](float f) { return uint64_t{std::bit_cast<uint32_t>(f)}; };
    const auto byte = [](float c) { return static_cast<uint64_t>(clamp(c, 0.0f, 255.0f)); };
    const uint64_t depth = static_cast<uint64_t>(clamp(z, 0.0f, 4294967040.0f));
    o.stq = {bits(v.s * q) | bits(v.t * q) << 32, bits(q)};
    o.rgba = {byte(v.r) | byte(v.g) << 32, byte(v.b) | byte(v.a) << 32};
    o.xyz = {fixed(o.sx) | fixed(o.sy) << 32, depth};
    return o;
}

// Twice the signed area of a polygon in screen space; negative when it faces the camera
// (screen y points down).
float signedArea(const std::array<ScreenVertex, kMaxPolygon>& p, int n) {
    float a = 0.0f;
    for (int i = 0; i < n; ++i) {
        const ScreenVertex& u = p[i];
        const ScreenVertex& v = p[(i + 1) % n];
        a += u.sx * v.sy - v.sx * u.sy;
    }
    return a;
}

// GIF tag: PACKED, PRE with PRIM = triangles, Gouraud, textured, STQ coordinates, context 1;
// registers STQ, RGBAQ, XYZ2 for each vertex.
constexpr uint64_t kPrim = 3 | 1u << 3 | 1u << 4;
constexpr uint64_t kRegs = 0x512;

Quadword gifTag(uint64_t nloop) {
    return {nloop | uint64_t{1} << 15 | uint64_t{1} << 46 | kPrim << 47 | uint64_t{3} << 60, kRegs};
}

}  // namespace

void flowerMicroprogram(Vu1& unit, uint32_t /*startAddress*/) {
    auto mem = unit.memory();
    const VuQuad& header = mem[kBatchHeader];
    uint32_t count = std::min(header.w[0], kMaxBatchVertices);
    count -= count % 3;
    const bool twoSided = header.w[1] & kFlagTwoSided;

    const Matrix light = readMatrix(unit, kLightMatrix);
    const Matrix lightColor = readMatrix(unit, kLightColorMatrix);
    const Matrix toScreen =
        multiply(readMatrix(unit, kScreenMatrix), readMatrix(unit, kWorldMatrix));

    auto& out = unit.gifBuffer();
    out.resize(1 + std::size_t{count / 3} * (kMaxPolygon - 2) * 3 * 3);
    std::size_t used = 1;
    const auto emit = [&](const ScreenVertex& v) {
        out[used++] = v.stq;
        out[used++] = v.rgba;
        out[used++] = v.xyz;
    };

    std::array<ClipVertex, kMaxPolygon> poly;
    std::array<ScreenVertex, kMaxPolygon> screen;
    for (uint32_t tri = 0; tri < count / 3; ++tri) {
        unsigned all = ~0u, any = 0;
        for (int k = 0; k < 3; ++k) {
            const VuQuad* v = &mem[kFirstVertex + (tri * 3 + k) * kVertexQuadwords];
            const Vec4 pos = mulVec(toScreen, readVec(v[0]));
            // Lighting as the game's ps2Samp0NormalColorVector: light responses clamped to
            // [0, 1], mixed by the light colours, times the base colour, clamped to [0, 255].
            Vec4 lit = mulVec(light, readVec(v[1]));
            lit = {clamp(lit.x, 0, 1), clamp(lit.y, 0, 1), clamp(lit.z, 0, 1), clamp(lit.w, 0, 1)};
            const Vec4 mixed = mulVec(lightColor, lit);
            const Vec4 st = readVec(v[2]);
            const Vec4 base = readVec(v[3]);
            // Alpha is the base colour's: the light colours carry no alpha.
            poly[k] = {pos.x,
                       pos.y,
                       pos.z,
                       pos.w,
                       st.x,
                       st.y,
                       std::trunc(clamp(base.x * mixed.x, 0, 255)),
                       std::trunc(clamp(base.y * mixed.y, 0, 255)),
                       std::trunc(clamp(base.z * mixed.z, 0, 255)),
                       std::trunc(clamp(base.w, 0, 255))};
            const unsigned code = outcode(poly[k]);
            all &= code;
            any |= code;
        }
        if (all)
            continue;  // wholly outside one plane
        const int n = any ? clipPolygon(poly, 3, any) : 3;
        if (n < 3)
            continue;
        for (int k = 0; k < n; ++k)
            screen[k] = project(poly[k]);
        const float area = signedArea(screen, n);
        if (!(area < 0.0f) && !(twoSided && area > 0.0f))
            continue;  // back face or no area
        for (int k = 1; k + 1 < n; ++k) {
            emit(screen[0]);
            emit(screen[k]);
            emit(screen[k + 1]);
        }
    }
    if (used == 1)
        return;
    out[0] = gifTag((used - 1) / 3);
    unit.sendGif(std::span<const Quadword>(out.data(), used));
}

}  // namespace console::vu
