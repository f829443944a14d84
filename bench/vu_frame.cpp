// Frame benchmark of VU1: the game's real drawing path for one frame at 640x480. 39 chain
// starts (28 blocks, 8 balls, 2 paddles, the wall), each after writing its four matrices
// into flower.elf, run through DMA, VIF, the flower microprogram and the GS rasterizer.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "core/console.h"
#include "gs/gs.h"
#include "ps2vpu.h"
#include "vu/vpu_internal.h"
#include "vu/vu1.h"
#include "vu/vuobject.h"
#include "wire/gif_tag.h"
#include "wire/gs_register.h"

namespace {

using console::gs::Quadword;
using Mat = std::array<std::array<float, 4>, 4>;

Mat identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Mat multiply(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

void store(float* dst, const Mat& m) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            dst[4 * j + i] = m[i][j];
}

// The game's matrices: camera at (0, 0, -100), 640x480 centred at 2048, 24-bit depth, its
// three lights and ambient.
Mat screenMatrix() {
    const float zmax = 16777215, nearz = 1, farz = 65536, zmin = 1;
    const float cz = ((-zmax) * nearz + zmin * farz) / ((-nearz) + farz);
    const float az = (farz * nearz) * ((-zmin) + zmax) / ((-nearz) + farz);
    const Mat proj = {{{512, 0, 2048, 0}, {0, 512, 2048, 0}, {0, 0, cz, az}, {0, 0, 1, 0}}};
    Mat cam = identity();
    cam[2][3] = 100;
    return multiply(proj, cam);
}

Mat lightMatrixRows() {
    const float lights[3][3] = {{0, 1.5f, 0.5f}, {1.5f, -0.5f, 0.5f}, {-1.5f, -0.5f, 0.5f}};
    Mat m{};
    for (int k = 0; k < 3; ++k) {
        const float* l = lights[k];
        const float n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        m[k] = {-l[0] / n, -l[1] / n, -l[2] / n, 0};
    }
    m[3] = {0, 0, 0, 1};
    return m;
}

Mat lightColourMatrix() {
    const float colours[4][3] = {
        {1, 1, 1}, {0.8f, 0.3f, 0.3f}, {0.3f, 0.8f, 0.3f}, {0.2f, 0.2f, 0.2f}};
    Mat m{};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            m[i][k] = colours[k][i];
    return m;
}

struct Body {
    const char* model;
    float x, y;
    bool wallTexture;
};

std::vector<Body> frameBodies() {
    std::vector<Body> bodies;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 7; ++j)
            bodies.push_back({"My_cube_start", 14.0f * (j - 3), 10.0f * (i - 1.5f) - 17, false});
    for (int i = 0; i < 8; ++i)
        bodies.push_back({"My_ball_start", -35.0f + 10 * i, 10.0f + (i % 3) * 5, false});
    bodies.push_back({"My_torus_start", 0, 33.5f, false});
    bodies.push_back({"My_torus_start", 20, 33.5f, false});
    bodies.push_back({"My_wall_start", 0, 0, true});
    return bodies;
}

using console::wire::adPacket;
using console::wire::GifTag;

// The game's texture environment (texture at block tbp, 128x128, two 64-texel columns): depth
// "greater", its alpha set-up, bilinear, modulate, repeat.
std::vector<Quadword> texEnv(uint32_t tbp) {
    ps2_gs_tex0 tex0{};
    tex0.TBP0 = tbp;
    tex0.TBW = 2;
    tex0.TW = 7;
    tex0.TH = 7;
    tex0.TCC = 1;
    return adPacket<Quadword>({{PS2_GS_TEST_1, 0x70000},
                               {PS2_GS_ALPHA_1, 0x44},
                               {PS2_GS_PABE, 1},
                               {PS2_GS_TEXA, 0x7f | uint64_t{1} << 15 | uint64_t{0x81} << 32},
                               {PS2_GS_FBA_1, 0},
                               {PS2_GS_NOP, 0},
                               {PS2_GS_TEX1_1, 0x60},
                               {PS2_GS_TEX0_1, tex0},
                               {PS2_GS_CLAMP_1, 0}});
}

void sendAll(std::span<const Quadword> packets) {
    auto& gs = console::gs::theGs();
    while (!packets.empty()) {
        const std::size_t used = gs.sendGif(packets);
        if (used == 0)
            break;
        packets = packets.subspan(used);
    }
}

// Layout of the frame: 640x480 32-bit frame at page 0, 24-bit depth at page 150, the two
// textures from page 300 on.
constexpr uint32_t kDepthPage = 150;
constexpr uint32_t kTextureBlock = 300 * 32;

// The frame's draw environment and its clear: a full-screen sprite at depth 0.
std::vector<Quadword> clearPackets() {
    const uint64_t x0 = (2048 - 320) * 16, y0 = (2048 - 240) * 16;
    return adPacket<Quadword>({{PS2_GS_FRAME_1, uint64_t{10} << 16},
                               {PS2_GS_ZBUF_1, kDepthPage | uint64_t{1} << 24},
                               {PS2_GS_XYOFFSET_1, x0 | y0 << 32},
                               {PS2_GS_SCISSOR_1, uint64_t{639} << 16 | uint64_t{479} << 48},
                               {PS2_GS_PRMODECONT, 1},
                               {PS2_GS_TEST_1, 0x30000},
                               {PS2_GS_PRIM, PS2_GS_PRIM_SPRITE},
                               {PS2_GS_RGBAQ, 0x80402010},
                               {PS2_GS_XYZ2, x0 | y0 << 16},
                               {PS2_GS_XYZ2, (x0 + 640 * 16) | (y0 + 480 * 16) << 16}});
}

// Host-to-local upload of a 128x128 32-bit texture to block tbp.
std::vector<Quadword> texturePackets(uint32_t tbp, const Quadword* pixels) {
    auto p = adPacket<Quadword>({{PS2_GS_BITBLTBUF, uint64_t{tbp} << 32 | uint64_t{2} << 48},
                                 {PS2_GS_TRXPOS, 0},
                                 {PS2_GS_TRXREG, 128 | uint64_t{128} << 32},
                                 {PS2_GS_TRXDIR, 0}});
    p.push_back(GifTag::image(4096).encode<Quadword>());
    p.insert(p.end(), pixels, pixels + 4096);
    return p;
}

// The object's symbols, looked up once as the game binds them once.
struct Frame {
    explicit Frame(VPUFILE* vfd, int fd) : vfd(vfd), fd(fd) {
        auto* obj = console::vu::objectOf(vfd);
        lightMatrix = static_cast<float*>(obj->symbol("My_light_matrix"));
        lcolorMatrix = static_cast<float*>(obj->symbol("My_lcolor_matrix"));
        rotTransMatrix = static_cast<float*>(obj->symbol("My_rot_trans_matrix"));
        matrix = static_cast<float*>(obj->symbol("My_matrix"));
        dmaStart = static_cast<ps2_dmatag*>(obj->symbol("My_dma_start"));
        dmaNext = static_cast<uint32_t*>(obj->symbol("My_dma_next"));
        for (auto& b : frameBodies())
            bodies.push_back(
                {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(obj->symbol(b.model))), b.x, b.y,
                 b.wallTexture});
        texture1 = static_cast<const Quadword*>(obj->symbol("My_texture1"));
        texture2 = static_cast<const Quadword*>(obj->symbol("My_texture2"));
    }

    // One frame as the game draws it.
    void draw() const {
        sendAll(clear);
        sendAll(bodyEnv);
        const Mat screen = screenMatrix(), light = lightMatrixRows(), colours = lightColourMatrix();
        for (const DrawnBody& b : bodies) {
            if (b.wallTexture)
                sendAll(wallEnv);
            Mat world = identity();
            world[0][3] = b.x;
            world[1][3] = b.y;
            store(lightMatrix, light);
            store(lcolorMatrix, colours);
            store(rotTransMatrix, world);
            store(matrix, screen);
            dmaNext[1] = b.model;
            ps2_dma_start(fd, vfd, dmaStart);
        }
    }

    struct DrawnBody {
        uint32_t model;
        float x, y;
        bool wallTexture;
    };
    VPUFILE* vfd;
    int fd;
    float *lightMatrix, *lcolorMatrix, *rotTransMatrix, *matrix;
    ps2_dmatag* dmaStart;
    uint32_t* dmaNext;
    const Quadword *texture1, *texture2;
    std::vector<DrawnBody> bodies;
    std::vector<Quadword> clear = clearPackets(), bodyEnv = texEnv(kTextureBlock),
                          wallEnv = texEnv(kTextureBlock + 256);
};

void BM_VuFrame(benchmark::State& state) {
    ps2_vpu* vpu = ps2_vpu_open(1);
    VPUFILE* vfd = vpuobj_open(BLOCKBREAK_FLOWER_ELF, 2);
    if (vpu == PS2_VPU_OPEN_FAILED || !vfd) {
        state.SkipWithError("cannot open VU1 or " BLOCKBREAK_FLOWER_ELF);
        return;
    }
    auto& gs = console::gs::theGs();
    gs.reset();
    const Frame frame(vfd, ps2_vpu_fd(vpu));
    sendAll(texturePackets(kTextureBlock, frame.texture1));
    sendAll(texturePackets(kTextureBlock + 256, frame.texture2));
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(gs.memory().data());
    }
    state.SetLabel("640x480, 39 chain starts");
    vpuobj_close(vfd);
    ps2_vpu_close(vpu);
}

// The same frame with the GS output dropped: VU1's share alone.
void BM_VuFrameNoRaster(benchmark::State& state) {
    ps2_vpu* vpu = ps2_vpu_open(1);
    VPUFILE* vfd = vpuobj_open(BLOCKBREAK_FLOWER_ELF, 2);
    if (vpu == PS2_VPU_OPEN_FAILED || !vfd) {
        state.SkipWithError("cannot open VU1 or " BLOCKBREAK_FLOWER_ELF);
        return;
    }
    console::vu::theVu1().setGifSink(
        [](std::span<const Quadword> p) { benchmark::DoNotOptimize(p.data()); });
    Frame frame(vfd, ps2_vpu_fd(vpu));
    frame.clear.clear();
    frame.bodyEnv.clear();
    frame.wallEnv.clear();
    for (auto _ : state)
        frame.draw();
    console::vu::theVu1().setGifSink(nullptr);
    vpuobj_close(vfd);
    ps2_vpu_close(vpu);
}

}  // namespace

BENCHMARK(BM_VuFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VuFrameNoRaster)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
