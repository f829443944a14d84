// Seeded mutation tests of the VU object reader and of the chains of whatever it accepts:
// random bytes, truncations and flipped bits must give an error or a working object, never a
// crash, a hang or a stray access (run under the sanitizers too).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/console.h"
#include "vu/dma.h"
#include "vu_fixture.h"
#include "vuobj_writer.h"

namespace {

using namespace vutest;
using console::vu::VuObject;

// A small object with a chain, so that mutations often hit headers and tables.
std::vector<uint8_t> smallObject() {
    mkflower::VuObjectWriter w;
    w.setProgram(0x31574C46);
    const uint64_t start = w.reserve(16);
    const uint64_t data = w.append(std::vector<uint8_t>(64, 0x11));
    w.putTag(start, 4, 3, data, 0, 0x6c040010);  // ref: UNPACK 4 quadwords
    w.appendTag(0, 1, mkflower::VuObjectWriter::kNoTarget, 0, 0x14000000);  // MSCAL
    w.appendTag(0, 7, mkflower::VuObjectWriter::kNoTarget, 0, 0);
    w.addSymbol("start", start, 48);
    w.addSymbol("data", data, 64);
    return w.bytes();
}

// Runs every symbol of an accepted object as a chain; what VU1 sends is only captured. Then
// uses each symbol as a program may: reads a texture's worth and writes a matrix there (a
// symbol moved to the end of the data must find that much room, not a fault).
void exercise(const VuObject& obj) {
    GifCapture cap;
    std::vector<uint32_t> stream;
    std::vector<uint8_t> texture(console::vu::kSymbolRoom);
    for (const char* name : {"start", "data", "My_dma_start", "ascii16_texture", "My_ball_start"}) {
        void* at = obj.symbol(name);
        if (!at)
            continue;
        std::string why;
        if (console::vu::gatherChain(obj, at, stream, why))
            theVu1().runVif(stream);
        std::memcpy(texture.data(), at, texture.size());
        std::memset(at, 0x5a, 64);
    }
}

void fuzz(const std::vector<uint8_t>& seed, int rounds, uint32_t rngSeed) {
    OpenVu1 vu;
    std::mt19937 rng(rngSeed);
    int accepted = 0;
    testing::internal::CaptureStderr();
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = seed;
        switch (rng() % 4) {
            case 0:  // truncation
                bytes.resize(rng() % (bytes.size() + 1));
                break;
            case 1:  // a few random bytes
                for (int i = 0, n = 1 + rng() % 8; i < n; ++i)
                    bytes[rng() % bytes.size()] = rng();
                break;
            case 2:  // bit flips in the headers and tables at the end
                for (int i = 0, n = 1 + rng() % 4; i < n; ++i) {
                    const std::size_t tail = std::min<std::size_t>(bytes.size(), 1024);
                    const std::size_t at =
                        rng() % 64 < 16 ? rng() % 64 : bytes.size() - 1 - rng() % tail;
                    bytes[at] ^= 1u << (rng() % 8);
                }
                break;
            default:  // random garbage of a random length
                bytes.resize(rng() % 512);
                for (auto& b : bytes)
                    b = rng();
                break;
        }
        std::string why;
        auto obj = VuObject::load(bytes, &why);
        if (!obj) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ++accepted;
        exercise(*obj);
    }
    testing::internal::GetCapturedStderr();
    // Mild damage (a flipped bit in the data) still loads: the fuzzing reaches the chains.
    EXPECT_GT(accepted, 0);
}

TEST(VuLoaderFuzz, SmallObjectMutations) {
    fuzz(smallObject(), 3000, 1234);
}

TEST(VuLoaderFuzz, FlowerMutations) {
    const auto flower = readFile(flowerPath());
    ASSERT_FALSE(flower.empty());
    fuzz(flower, 200, 99);
}

TEST(VuLoaderFuzz, MutatedFilesThroughVpuobjOpen) {
    const auto seed = smallObject();
    std::mt19937 rng(7);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> bytes = seed;
        bytes.resize(rng() % (bytes.size() + 1));
        TempFile file(bytes);
        errno = 0;
        VPUFILE* vfd = vpuobj_open(file.path.c_str(), 2);
        if (vfd) {
            vpuobj_close(vfd);
        } else {
            EXPECT_NE(errno, 0);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
