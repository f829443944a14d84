// Building the benchmark frame's packets: procedural textures, dome-shaped models of about
// 300 triangles laid out in a grid so that together they cover a third of the screen.
#include "gs_frame_scene.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "wire/gif_tag.h"

namespace gsbench {

namespace {

constexpr uint32_t kModels = 39;
constexpr int kRings = 10;
constexpr int kSegments = 16;  // 16 + 9 * 32 = 304 triangles per model
constexpr int kGlyphs = 200;

using console::wire::AdWrite;
using console::wire::GifTag;

class Packet {
  public:
    explicit Packet(std::vector<Quadword>& out) : out_(out), tag_(out.size()) {
        out_.push_back({0, 0});
    }
    template <class Value>
    void ad(uint32_t reg, const Value& value) {
        out_.push_back(AdWrite(reg, value).encode<Quadword>());
    }
    ~Packet() {
        out_[tag_] =
            GifTag::adWrites(static_cast<uint32_t>(out_.size() - tag_ - 1)).encode<Quadword>();
    }

  private:
    std::vector<Quadword>& out_;
    std::size_t tag_;
};

uint64_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void image(std::vector<Quadword>& out, uint32_t block, uint32_t bw, uint32_t psm, uint32_t w,
           uint32_t h, const std::vector<uint8_t>& bytes) {
    {
        Packet p(out);
        p.ad(PS2_GS_BITBLTBUF, uint64_t{block} << 32 | uint64_t{bw} << 48 | uint64_t{psm} << 56);
        p.ad(PS2_GS_TRXPOS, 0);
        p.ad(PS2_GS_TRXREG, w | uint64_t{h} << 32);
        p.ad(PS2_GS_TRXDIR, 0);
    }
    const uint32_t qwc = static_cast<uint32_t>((bytes.size() + 15) / 16);
    out.push_back(GifTag::image(qwc).encode<Quadword>());
    const std::size_t first = out.size();
    out.resize(first + qwc, Quadword{0, 0});
    std::memcpy(out.data() + first, bytes.data(), bytes.size());
}

uint32_t xyOffset(int size) {
    return static_cast<uint32_t>(2048 - size / 2) * 16;
}

}  // namespace

SceneLayout sceneLayout(FrameSize size) {
    SceneLayout l;
    l.framePages = static_cast<uint32_t>((size.width * size.height + 2047) / 2048);
    l.depthPage = l.framePages;
    l.modelTextureBlock = (2 * l.framePages) * 32;
    l.fontBlock = l.modelTextureBlock + 256;             // 128x128 words = 256 blocks
    l.fontClutBlock = l.fontBlock + 128 * 256 / 8 / 64;  // 4-bit 128x256 = 64 blocks
    return l;
}

std::vector<uint8_t> modelTexels() {
    std::vector<uint8_t> tex(128 * 128 * 4);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            uint8_t* p = &tex[(y * 128 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 2);
            p[2] = static_cast<uint8_t>(((x ^ y) & 16) ? 200 : 60);
            p[3] = 0x80;
        }
    }
    return tex;
}

std::vector<uint8_t> fontCells() {
    std::vector<uint8_t> font(128 * 256 / 2);
    uint32_t seed = 12345;
    for (auto& b : font) {
        seed = seed * 1103515245u + 12345u;
        b = (seed >> 16) & 0x11;
    }
    return font;
}

std::vector<Quadword> setupPackets(FrameSize size) {
    const SceneLayout l = sceneLayout(size);
    std::vector<Quadword> out;
    image(out, l.modelTextureBlock, 2, PS2_GS_PSMCT32, 128, 128, modelTexels());
    const std::vector<uint8_t> font = fontCells();
    image(out, l.fontBlock, 2, PS2_GS_PSMT4, 128, 256, font);
    std::vector<uint8_t> clut(16 * 4, 0);
    for (int i = 1; i < 16; ++i) {
        std::memset(&clut[i * 4], 0x80, 4);
    }
    image(out, l.fontClutBlock, 1, PS2_GS_PSMCT32, 16, 1, clut);
    return out;
}

std::vector<Quadword> clearPackets(FrameSize size) {
    const SceneLayout l = sceneLayout(size);
    std::vector<Quadword> out;
    Packet p(out);
    const uint32_t fbw = static_cast<uint32_t>(size.width / 64);
    p.ad(PS2_GS_FRAME_1, uint64_t{fbw} << 16 | uint64_t{PS2_GS_PSMCT32} << 24);
    p.ad(PS2_GS_ZBUF_1, l.depthPage | uint64_t{1} << 24);
    p.ad(PS2_GS_XYOFFSET_1, xyOffset(size.width) | uint64_t{xyOffset(size.height)} << 32);
    p.ad(PS2_GS_SCISSOR_1, static_cast<uint64_t>(size.width - 1) << 16 |
                               static_cast<uint64_t>(size.height - 1) << 48);
    p.ad(PS2_GS_PRMODECONT, 1);
    p.ad(PS2_GS_COLCLAMP, 1);
    p.ad(PS2_GS_TEST_1, 0x30000);  // depth "always" for the clear
    p.ad(PS2_GS_PRIM, PS2_GS_PRIM_SPRITE);
    p.ad(PS2_GS_RGBAQ, 0x80201010u | floatBits(1.0f) << 32);
    p.ad(PS2_GS_XYZ2, xyOffset(size.width) | uint64_t{xyOffset(size.height)} << 16);
    p.ad(PS2_GS_XYZ2,
         (xyOffset(size.width) + static_cast<uint32_t>(size.width) * 16) |
             uint64_t{xyOffset(size.height) + static_cast<uint32_t>(size.height) * 16} << 16);
    return out;
}

std::vector<Quadword> modelPackets(FrameSize size) {
    const SceneLayout l = sceneLayout(size);
    std::vector<Quadword> out;
    {
        Packet p(out);
        p.ad(PS2_GS_TEX1_1, 1 << 5 | 1 << 6);  // bilinear
        p.ad(PS2_GS_TEX0_1, l.modelTextureBlock | 2 << 14 | uint64_t{PS2_GS_PSMCT32} << 20 |
                                uint64_t{7} << 26 | uint64_t{7} << 30 | uint64_t{1} << 34);
        p.ad(PS2_GS_CLAMP_1, 0);
        p.ad(PS2_GS_ALPHA_1, 0x44);
        p.ad(PS2_GS_TEST_1, 0x70000);  // depth "greater"
    }
    // Models in a grid of 8 x 5 cells (39 used), each a dome of radius r seen from the front:
    // together about a third of the screen.
    const double area = double(size.width) * size.height / 3.0 / kModels;
    const double r = std::sqrt(area / std::numbers::pi);
    const double cellW = size.width / 8.0, cellH = size.height / 5.0;
    const uint32_t prim = PS2_GS_PRIM_TRI | 1 << 3 | 1 << 4;  // Gouraud, textured, STQ
    for (uint32_t m = 0; m < kModels; ++m) {
        const double cx = (m % 8 + 0.5) * cellW, cy = (m / 8 + 0.5) * cellH;
        // A vertex of ring k (0 is the centre), segment j, as STQ, RGBA, XYZ2 quadwords.
        auto vertex = [&](int k, int j, Quadword* q) {
            const double rho = double(k) / kRings;  // 0 .. 1 from the centre out
            const double phi = 2 * std::numbers::pi * (j % kSegments) / kSegments + 0.1 * m;
            const double px = cx + r * rho * std::cos(phi), py = cy + r * rho * std::sin(phi);
            const double height = std::sqrt(std::max(0.0, 1.0 - rho * rho));
            const float w = static_cast<float>(10.0 + 2.0 * (1.0 - height));
            const float qv = 1.0f / w;
            const float s = static_cast<float>(0.5 + 0.5 * rho * std::cos(phi));
            const float t = static_cast<float>(0.5 + 0.5 * rho * std::sin(phi));
            const uint32_t light = static_cast<uint32_t>(40 + 200 * height);
            const uint32_t z = static_cast<uint32_t>(0x800000 + 0x400000 * height);
            q[0] = {floatBits(s * qv) | floatBits(t * qv) << 32, floatBits(qv)};
            q[1] = {light | uint64_t{light} << 32, (light * 3 / 4) | uint64_t{0x80} << 32};
            q[2] = {static_cast<uint64_t>(std::lround((px + 2048 - size.width / 2) * 16)) |
                        static_cast<uint64_t>(std::lround((py + 2048 - size.height / 2) * 16))
                            << 32,
                    uint64_t{z}};
        };
        std::vector<std::pair<int, int>> tris;  // (ring, segment) triples, flattened
        for (int j = 0; j < kSegments; ++j) {
            tris.insert(tris.end(), {{0, 0}, {1, j}, {1, j + 1}});
        }
        for (int k = 1; k < kRings; ++k) {
            for (int j = 0; j < kSegments; ++j) {
                tris.insert(tris.end(), {{k, j}, {k + 1, j}, {k + 1, j + 1}});
                tris.insert(tris.end(), {{k, j}, {k + 1, j + 1}, {k, j + 1}});
            }
        }
        const uint32_t vertices = static_cast<uint32_t>(tris.size());
        out.push_back(GifTag::packed(vertices, {PS2_GIFTAG_REGS_ST, PS2_GIFTAG_REGS_RGBAQ,
                                                PS2_GIFTAG_REGS_XYZ2})
                          .withPrim(prim)
                          .encode<Quadword>());
        const std::size_t first = out.size();
        out.resize(first + 3 * std::size_t{vertices});
        for (uint32_t i = 0; i < vertices; ++i) {
            vertex(tris[i].first, tris[i].second, &out[first + 3 * i]);
        }
    }
    return out;
}

std::vector<Quadword> fontPackets(FrameSize size) {
    const SceneLayout l = sceneLayout(size);
    std::vector<Quadword> out;
    Packet p(out);
    p.ad(PS2_GS_NOP, 0);
    p.ad(PS2_GS_TEX1_1, 0);
    p.ad(PS2_GS_TEX0_1, l.fontBlock | 2 << 14 | uint64_t{PS2_GS_PSMT4} << 20 | uint64_t{7} << 26 |
                            uint64_t{8} << 30 | uint64_t{1} << 34 |
                            uint64_t{l.fontClutBlock} << 37 | uint64_t{2} << 61);
    p.ad(PS2_GS_CLAMP_1, 5);
    p.ad(PS2_GS_TEST_1, 0x5000F);
    p.ad(PS2_GS_RGBAQ, 0x80808080u | floatBits(1.0f) << 32);
    p.ad(PS2_GS_PRIM, 0x116);
    // 200 glyphs in lines of 40 from the top-left corner, cycling through the 96 cells.
    for (int i = 0; i < kGlyphs; ++i) {
        const uint32_t cc = static_cast<uint32_t>(i % 96);
        const uint32_t u = (cc % 16) * 8, v = (cc / 16) * 16;
        const uint32_t x = xyOffset(size.width) + static_cast<uint32_t>(10 + (i % 40) * 8) * 16;
        const uint32_t y = xyOffset(size.height) + static_cast<uint32_t>(10 + (i / 40) * 16) * 16;
        p.ad(PS2_GS_UV, u * 16 | uint64_t{v * 16} << 16);
        p.ad(PS2_GS_XYZF2, x | uint64_t{y} << 16 | uint64_t{0x0FDED0} << 32);
        p.ad(PS2_GS_UV, (u + 8) * 16 | uint64_t{(v + 16) * 16} << 16);
        p.ad(PS2_GS_XYZF2, (x + 128) | uint64_t{y + 256} << 16 | uint64_t{0x0FDED0} << 32);
    }
    return out;
}

std::vector<Quadword> framePackets(FrameSize size) {
    std::vector<Quadword> out = clearPackets(size);
    for (auto part : {modelPackets(size), fontPackets(size)}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace gsbench
