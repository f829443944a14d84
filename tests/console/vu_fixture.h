// Helpers for the VU1 tests: capturing what VU1 sends the GS, decoding the microprogram's
// triangles, temporary object files, and loading flower.elf by symbol.
#pragma once

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/console.h"
#include "ps2vpu.h"
#include "vu/vpu_internal.h"
#include "vu/vu1.h"
#include "vu/vuobject.h"

namespace vutest {

using console::gs::Quadword;
using console::vu::theVu1;

inline std::string flowerPath() {
    return std::string(VU_DATA_DIR) + "/flower.elf";
}

// While alive, every GIF packet from VU1 is recorded instead of reaching the GS.
class GifCapture {
  public:
    GifCapture() {
        theVu1().setGifSink(
            [this](std::span<const Quadword> p) { packets.emplace_back(p.begin(), p.end()); });
    }
    ~GifCapture() { theVu1().setGifSink(nullptr); }
    GifCapture(const GifCapture&) = delete;
    GifCapture& operator=(const GifCapture&) = delete;

    std::vector<std::vector<Quadword>> packets;
};

// VU1 opened for the test's lifetime.
class OpenVu1 {
  public:
    OpenVu1() : vpu(ps2_vpu_open(1)) {}
    ~OpenVu1() { ps2_vpu_close(vpu); }
    OpenVu1(const OpenVu1&) = delete;
    OpenVu1& operator=(const OpenVu1&) = delete;
    int fd() const { return ps2_vpu_fd(vpu); }
    ps2_vpu* vpu;
};

// A file with the given bytes, removed again at the end.
class TempFile {
  public:
    explicit TempFile(std::span<const uint8_t> bytes) {
        char name[] = "/tmp/vu_test_XXXXXX";
        const int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            if (!bytes.empty())
                (void)!write(fd, bytes.data(), bytes.size());
            close(fd);
        }
    }
    ~TempFile() { unlink(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One vertex of the microprogram's output, decoded from PACKED STQ, RGBAQ, XYZ2.
struct DrawnVertex {
    float x, y;  // pixels (primitive coordinates / 16)
    uint32_t z;
    uint32_t r, g, b, a;
    float s, t, q;
};

inline float lowFloat(uint64_t v) {
    return std::bit_cast<float>(static_cast<uint32_t>(v));
}

// Every vertex of every triangle packet captured, three per triangle.
inline std::vector<DrawnVertex> decodeTriangles(const GifCapture& cap) {
    std::vector<DrawnVertex> out;
    for (const auto& p : cap.packets) {
        if (p.empty() || ((p[0].lo >> 58) & 3) != 0 || p[0].hi != 0x512)
            continue;
        const uint64_t nloop = p[0].lo & 0x7fff;
        for (uint64_t i = 0; i < nloop && 3 + 3 * i < p.size(); ++i) {
            const Quadword& stq = p[1 + 3 * i];
            const Quadword& rgba = p[2 + 3 * i];
            const Quadword& xyz = p[3 + 3 * i];
            out.push_back({static_cast<float>(xyz.lo & 0xffff) / 16.0f,
                           static_cast<float>((xyz.lo >> 32) & 0xffff) / 16.0f,
                           static_cast<uint32_t>(xyz.hi), static_cast<uint32_t>(rgba.lo & 0xff),
                           static_cast<uint32_t>((rgba.lo >> 32) & 0xff),
                           static_cast<uint32_t>(rgba.hi & 0xff),
                           static_cast<uint32_t>((rgba.hi >> 32) & 0xff), lowFloat(stq.lo),
                           lowFloat(stq.lo >> 32), lowFloat(stq.hi)});
        }
    }
    return out;
}

// A row-major 4x4 matrix, written into the object column by column as the game does.
using Mat = std::array<std::array<float, 4>, 4>;

inline Mat identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

inline void store(float* dst, const Mat& m) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            dst[4 * j + i] = m[i][j];
}

// The game's projection for a 640x480 frame centred at (cx, cy): camera-space (x, y, z)
// lands at (cx + 512 x / z, cy + 512 y / z) with depth zmax at z = 1 and 1 at z = 65536.
inline Mat projection(float cx, float cy, float zmax) {
    const float nearz = 1, farz = 65536, zmin = 1;
    const float cz = ((-zmax) * nearz + zmin * farz) / ((-nearz) + farz);
    const float az = (farz * nearz) * ((-zmin) + zmax) / ((-nearz) + farz);
    return {{{512, 0, cx, 0}, {0, 512, cy, 0}, {0, 0, cz, az}, {0, 0, 1, 0}}};
}

// World to camera for the camera at (0, 0, -distance) looking along +z.
inline Mat camera(float distance) {
    Mat m = identity();
    m[2][3] = distance;
    return m;
}

inline Mat translation(float x, float y, float z) {
    Mat m = identity();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

inline Mat multiply(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// flower.elf loaded, with its symbols looked up by name.
class Flower {
  public:
    Flower() : vfd(vpuobj_open(flowerPath().c_str(), 2)) {}
    ~Flower() { vpuobj_close(vfd); }
    Flower(const Flower&) = delete;
    Flower& operator=(const Flower&) = delete;

    template <typename T = void>
    T* symbol(const char* name) const {
        auto* obj = console::vu::objectOf(vfd);
        return obj ? static_cast<T*>(obj->symbol(name)) : nullptr;
    }

    // Sets the four matrices, points the model tag at model and runs the chain, as the game's
    // DrawObject does.
    int draw(int fd, const char* model, const Mat& world, const Mat& screen, const Mat& light,
             const Mat& lightColour) const {
        store(symbol<float>("My_light_matrix"), light);
        store(symbol<float>("My_lcolor_matrix"), lightColour);
        store(symbol<float>("My_rot_trans_matrix"), world);
        store(symbol<float>("My_matrix"), screen);
        auto* next = symbol<uint32_t>("My_dma_next");
        next[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(symbol(model)));
        return ps2_dma_start(fd, vfd, symbol<ps2_dmatag>("My_dma_start"));
    }

    VPUFILE* vfd;
};

}  // namespace vutest
