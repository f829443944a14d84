// The web build's ELF reader (the libelf subset of console/src/platform/web) under the VU object
// loader, built natively: the generated flower.elf loads with its program, symbols and relocated
// DMA addresses, and damaged images (truncated, overwritten, bit-flipped, random) give an error or
// a sound object, never a crash or a stray access (also run under the sanitizers).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "vu/vuobject.h"
#include "vuobj_writer.h"

namespace {

using console::vu::VuObject;

std::vector<uint8_t> flower() {
    std::ifstream in(std::string(WEB_TEST_DATA_DIR) + "/flower.elf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small object with a relocated DMA tag, so that mutations often hit headers and tables.
std::vector<uint8_t> smallObject() {
    mkflower::VuObjectWriter w;
    w.setProgram(0x31574C46);
    const uint64_t start = w.reserve(16);
    const uint64_t data = w.append(std::vector<uint8_t>(64, 0x11));
    w.putTag(start, 4, 3, data, 0, 0x6c040010);
    w.addSymbol("start", start, 16);
    w.addSymbol("data", data, 64);
    return w.bytes();
}

TEST(WebElfReader, LoadsFlowerWithItsSymbolsAndRelocatedTags) {
    const auto bytes = flower();
    ASSERT_FALSE(bytes.empty());
    std::string why;
    const auto obj = VuObject::load(bytes, &why);
    ASSERT_TRUE(obj) << why;
    EXPECT_NE(obj->programId(), 0u);
    for (const char* name : {"My_matrix", "My_dma_start", "My_cube_start", "ascii16_texture"}) {
        const void* at = obj->symbol(name);
        ASSERT_NE(at, nullptr) << name;
        EXPECT_TRUE(obj->contains(reinterpret_cast<uintptr_t>(at), 16)) << name;
    }
    EXPECT_EQ(obj->symbol("no_such_symbol"), nullptr);
}

TEST(WebElfReader, TagAddressPointsAtItsTargetInLoadedData) {
    const auto obj = VuObject::load(smallObject(), nullptr);
    ASSERT_TRUE(obj);
    const auto* tag = static_cast<const uint8_t*>(obj->symbol("start"));
    uint32_t address = 0;
    std::memcpy(&address, tag + 4, 4);  // a DMA tag's address word
    EXPECT_EQ(address, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(obj->symbol("data"))));
}

// Every accepted object's symbols lie inside its data.
void mutate(const std::vector<uint8_t>& seed, int rounds, uint32_t rngSeed) {
    std::mt19937 rng(rngSeed);
    int accepted = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = seed;
        switch (rng() % 4) {
            case 0:
                bytes.resize(rng() % (bytes.size() + 1));
                break;
            case 1:
                for (int i = 0, n = 1 + rng() % 8; i < n; ++i)
                    bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
                break;
            case 2:  // the ELF header and the section tables at the end
                for (int i = 0, n = 1 + rng() % 4; i < n; ++i) {
                    const std::size_t tail = std::min<std::size_t>(bytes.size(), 1024);
                    const std::size_t at =
                        rng() % 64 < 16 ? rng() % 64 : bytes.size() - 1 - rng() % tail;
                    bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                }
                break;
            default:
                bytes.resize(rng() % 512);
                for (auto& b : bytes)
                    b = static_cast<uint8_t>(rng());
                break;
        }
        std::string why;
        const auto obj = VuObject::load(bytes, &why);
        if (!obj) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ++accepted;
        for (const char* name : {"start", "data", "My_dma_start", "ascii16_texture"}) {
            if (const void* at = obj->symbol(name)) {
                EXPECT_TRUE(obj->contains(reinterpret_cast<uintptr_t>(at), 0)) << name;
            }
        }
    }
    EXPECT_GT(accepted, 0);  // mild damage still loads, so the tables are reached
}

TEST(WebElfReader, DamagedSmallObjectsFailCleanly) {
    mutate(smallObject(), 3000, 1234);
}

TEST(WebElfReader, DamagedFlowerFailsCleanly) {
    const auto bytes = flower();
    ASSERT_FALSE(bytes.empty());
    mutate(bytes, 300, 99);
}

}  // namespace
