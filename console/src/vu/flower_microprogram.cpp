// The flower microprogram, run natively: transforms, culls, lights and clips one batch of
// triangles from VU1 data memory and sends them to the GS as one GIF packet (its XGKICK).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "flower_program.h"
#include "vu1.h"
#include "wire/gif_tag.h"
#include "wire/gs_register.h"

namespace console::vu {
namespace {

using namespace flower;

// Matrices as the chains store them: float 4j+i is row i, column j.
using Matrix = std::array<float, 16>;

struct Vec4 {
    float x, y, z, w;
};

// Sums of four products are formed left to right, as the game's own matrix code does.
inline Vec4 mulVec(const Matrix& m, const Vec4& v) {
    return {((m[0] * v.x + m[4] * v.y) + m[8] * v.z) + m[12] * v.w,
            ((m[1] * v.x + m[5] * v.y) + m[9] * v.z) + m[13] * v.w,
            ((m[2] * v.x + m[6] * v.y) + m[10] * v.z) + m[14] * v.w,
            ((m[3] * v.x + m[7] * v.y) + m[11] * v.z) + m[15] * v.w};
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int j = 0; j < 4; ++j) {
        const Vec4 col = mulVec(a, {b[4 * j], b[4 * j + 1], b[4 * j + 2], b[4 * j + 3]});
        std::memcpy(&r[4 * j], &col, sizeof col);
    }
    return r;
}

Matrix readMatrix(std::span<const VuQuad, Vu1::kMemoryQuadwords> mem, uint32_t at) {
    Matrix m;
    for (int j = 0; j < 4; ++j)
        std::memcpy(&m[4 * j], mem[at + j].w.data(), 16);
    return m;
}

inline Vec4 readVec(const VuQuad& q) {
    Vec4 v;
    std::memcpy(&v, q.w.data(), sizeof v);
    return v;
}

// NaN (from a chain's garbage data) becomes lo, so that what is clamped converts to an integer
// without undefined behaviour.
inline float clamp(float v, float lo, float hi) {
    return !(v >= lo) ? lo : (v > hi ? hi : v);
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

inline float planeDistance(const ClipVertex& v, int plane) {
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

// One bit per plane the vertex is outside of; NaN counts as outside.
inline unsigned outcode(const ClipVertex& v) {
    const float gx = kGuardMax * v.w;
    return unsigned{!(v.w >= 1.0f)} | unsigned{!(v.x >= 0.0f)} << 1 | unsigned{!(v.x <= gx)} << 2 |
           unsigned{!(v.y >= 0.0f)} << 3 | unsigned{!(v.y <= gx)} << 4;
}

// Sutherland-Hodgman: each plane adds at most one vertex to a convex polygon. Rounding and
// NaN in garbage data can make a polygon that is not convex, which could gain more; the
// vertices past room are dropped.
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
            if (ina && m < kMaxPolygon)
                out[m++] = a;
            if (ina != inb && m < kMaxPolygon)
                out[m++] = lerp(a, b, da / (da - db));
        }
        poly = out;
        n = m;
    }
    return n;
}

// A vertex on its way to the GS.
struct ScreenVertex {
    float sx, sy;  // GS primitive coordinates, pixels
    float q;       // 1 / w
    Quadword stq, rgba, xyz;
};

inline void projectPosition(ScreenVertex& o, const ClipVertex& v) {
    o.q = 1.0f / v.w;
    o.sx = v.x * o.q;
    o.sy = v.y * o.q;
}

// Fills in the GS words of a projected vertex: STQ with Q = 1/w for perspective-correct
// texturing, RGBA, and XYZ2 with 12.4 positions and the depth clamped to 32 bits.
inline void completeVertex(ScreenVertex& o, const ClipVertex& v) {
    const float q = o.q;
    // Rounded to the nearest sixteenth; clipping keeps positions within 0..4095.
    const auto fixed = [](float p) {
        return static_cast<uint64_t>(clamp(p * 16.0f + 0.5f, 0.0f, 65535.0f));
    };
    const auto bits = [](float f) { return uint64_t{std::bit_cast<uint32_t>(f)}; };
    // Colours were clamped to 0..255 before clipping, which keeps them there unless its
    // interpolation met NaN; the conversion truncates as the game's does.
    const auto byte = [](float c) { return static_cast<uint64_t>(clamp(c, 0.0f, 255.0f)); };
    const auto quadword = [](const auto& record) {
        const auto words = wire::packedWords(record);
        return Quadword{words[0], words[1]};
    };
    wire::PackedSt st{};
    st.S = bits(v.s * q);
    st.T = bits(v.t * q);
    st.Q = bits(q);
    wire::PackedRgbaq rgba{};
    rgba.R = byte(v.r);
    rgba.G = byte(v.g);
    rgba.B = byte(v.b);
    rgba.A = byte(v.a);
    wire::PackedXyz xyz{};
    xyz.X = fixed(o.sx);
    xyz.Y = fixed(o.sy);
    xyz.Z = static_cast<uint64_t>(clamp(v.z * q, 0.0f, 4294967040.0f));
    o.stq = quadword(st);
    o.rgba = quadword(rgba);
    o.xyz = quadword(xyz);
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

// Front faces have a negative area; a two-sided batch keeps both, never a zero area.
inline bool facesCamera(float area, bool twoSided) {
    return area < 0.0f || (twoSided && area > 0.0f);
}

// GIF tag: PACKED, PRE with PRIM = triangles, Gouraud, textured, STQ coordinates, context 1;
// registers STQ, RGBAQ, XYZ2 for each vertex.
Quadword gifTag(uint32_t nloop) {
    ps2_gs_prim prim{};
    prim.PRIM = PS2_GS_PRIM_TRI;
    prim.IIP = 1;
    prim.TME = 1;
    return wire::GifTag::packed(nloop,
                                {PS2_GIFTAG_REGS_ST, PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2})
        .withPrim(static_cast<uint32_t>(wire::gsValue(prim)))
        .encode<Quadword>();
}

}  // namespace

void flowerMicroprogram(Vu1& unit, uint32_t /*startAddress*/) {
    const auto mem = std::as_const(unit).memory();
    const VuQuad& header = mem[kBatchHeader];
    uint32_t count = std::min(header.w[0], kMaxBatchVertices);
    count -= count % 3;
    const bool twoSided = header.w[1] & kFlagTwoSided;

    const Matrix light = readMatrix(mem, kLightMatrix);
    const Matrix lightColor = readMatrix(mem, kLightColorMatrix);
    const Matrix toScreen = multiply(readMatrix(mem, kScreenMatrix), readMatrix(mem, kWorldMatrix));

    auto& out = unit.gifBuffer();
    const std::size_t worst = 1 + std::size_t{count / 3} * (kMaxPolygon - 2) * 3 * 3;
    if (out.size() < worst)
        out.resize(worst);  // grows once, then stays
    std::size_t used = 1;
    const auto emit = [&](const ScreenVertex& v) {
        out[used++] = v.stq;
        out[used++] = v.rgba;
        out[used++] = v.xyz;
    };

    std::array<ClipVertex, kMaxPolygon> poly;
    std::array<ScreenVertex, kMaxPolygon> screen;
    for (uint32_t tri = 0; tri < count / 3; ++tri) {
        const VuQuad* v[3];
        unsigned all = ~0u, any = 0;
        for (int k = 0; k < 3; ++k) {
            v[k] = &mem[kFirstVertex + (tri * 3 + k) * kVertexQuadwords];
            const Vec4 pos = mulVec(toScreen, readVec(v[k][0]));
            poly[k].x = pos.x;
            poly[k].y = pos.y;
            poly[k].z = pos.z;
            poly[k].w = pos.w;
            const unsigned code = outcode(poly[k]);
            all &= code;
            any |= code;
        }
        if (all)
            continue;  // wholly outside one plane
        // A triangle wholly inside is culled before it is lit: about half of every closed
        // model faces away from the camera.
        if (!any) {
            for (int k = 0; k < 3; ++k)
                projectPosition(screen[k], poly[k]);
            if (!facesCamera(signedArea(screen, 3), twoSided))
                continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Lighting as the game's ps2Samp0NormalColorVector: light responses clamped to
            // [0, 1], mixed by the light colours, times the base colour, clamped to [0, 255].
            Vec4 lit = mulVec(light, readVec(v[k][1]));
            lit = {clamp(lit.x, 0, 1), clamp(lit.y, 0, 1), clamp(lit.z, 0, 1), clamp(lit.w, 0, 1)};
            const Vec4 mixed = mulVec(lightColor, lit);
            const Vec4 st = readVec(v[k][2]);
            const Vec4 base = readVec(v[k][3]);
            poly[k].s = st.x;
            poly[k].t = st.y;
            poly[k].r = clamp(base.x * mixed.x, 0, 255);
            poly[k].g = clamp(base.y * mixed.y, 0, 255);
            poly[k].b = clamp(base.z * mixed.z, 0, 255);
            // Alpha is the base colour's: the light colours carry no alpha.
            poly[k].a = clamp(base.w, 0, 255);
        }
        int n = 3;
        if (any) {
            n = clipPolygon(poly, 3, any);
            if (n < 3)
                continue;
            for (int k = 0; k < n; ++k)
                projectPosition(screen[k], poly[k]);
            if (!facesCamera(signedArea(screen, n), twoSided))
                continue;
        }
        for (int k = 0; k < n; ++k)
            completeVertex(screen[k], poly[k]);
        for (int k = 1; k + 1 < n; ++k) {
            emit(screen[0]);
            emit(screen[k]);
            emit(screen[k + 1]);
        }
    }
    if (used == 1)
        return;
    out[0] = gifTag(static_cast<uint32_t>((used - 1) / 3));
    unit.sendGif(std::span<const Quadword>(out.data(), used));
}

}  // namespace console::vu
