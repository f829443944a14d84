// DMA chains and VIF codes on VU1, with small objects built for each case: the tag kinds,
// UNPACK formats and modes, the unit devices, and chains that must be refused.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "core/console.h"
#include "vu_fixture.h"
#include "vuobj_writer.h"

namespace {

using namespace vutest;
using mkflower::VuObjectWriter;

enum : uint32_t { kRefe, kCnt, kNext, kRef, kRefs, kCall, kRet, kEnd };
constexpr uint64_t kNone = VuObjectWriter::kNoTarget;

constexpr uint32_t vifDirect(uint32_t qwc) {
    return 0x50u << 24 | qwc;
}
constexpr uint32_t vif(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0) {
    return cmd << 24 | num << 16 | imm;
}

// A quadword marked with its number, sent by DIRECT: the GS capture shows which parts of a
// chain were taken, and in which order.
std::vector<uint8_t> marker(uint32_t n) {
    std::vector<uint8_t> b(16);
    std::memcpy(b.data(), &n, 4);
    return b;
}

std::vector<uint32_t> markersSeen(const GifCapture& cap) {
    std::vector<uint32_t> seen;
    for (const auto& p : cap.packets)
        for (const Quadword& q : p)
            seen.push_back(static_cast<uint32_t>(q.lo));
    return seen;
}

// Loads the object in place of a file, as vpuobj_open would.
struct Loaded {
    explicit Loaded(const VuObjectWriter& w)
        : file(w.bytes()), vfd(vpuobj_open(file.path.c_str(), 2)) {}
    ~Loaded() { vpuobj_close(vfd); }
    uint8_t* at(uint64_t offset) const { return console::vu::objectOf(vfd)->base() + offset; }
    ps2_dmatag* tag(uint64_t offset) const { return reinterpret_cast<ps2_dmatag*>(at(offset)); }
    TempFile file;
    VPUFILE* vfd;
};

TEST(VuChain, EveryTagKindTakesItsDataAndFindsTheNextTag) {
    // start: cnt(1) -> call sub -> ref(3) -> next far -> (far) refs(5) -> ret... the chain
    // below visits data 1..7 in order, skipping the decoy 99 that a wrong walk would take.
    VuObjectWriter w;
    const uint64_t start = w.reserve(16);
    w.append(marker(1));
    const uint64_t callTag = w.reserve(16);
    const uint64_t refTag = w.reserve(16);
    const uint64_t nextTag = w.reserve(16);
    w.append(marker(4));
    const uint64_t decoy = w.reserve(16);
    w.append(marker(99));
    const uint64_t sub = w.reserve(16);  // call target: cnt(2) then ret
    w.append(marker(2));
    const uint64_t subRet = w.reserve(16);
    const uint64_t data3 = w.append(marker(3));
    const uint64_t far = w.reserve(16);  // next target: refs(5), end(6)
    const uint64_t endTag = w.reserve(16);
    w.append(marker(6));
    const uint64_t data5 = w.append(marker(5));
    const uint64_t refeChain = w.reserve(16);
    const uint64_t data7 = w.append(marker(7));

    w.putTag(start, 1, kCnt, kNone, 0, vifDirect(1));
    w.putTag(callTag, 0, kCall, sub, 0, 0);
    w.putTag(sub, 1, kCnt, kNone, 0, vifDirect(1));
    w.putTag(subRet, 0, kRet, kNone, 0, 0);
    w.putTag(refTag, 1, kRef, data3, 0, vifDirect(1));
    w.putTag(nextTag, 1, kNext, far, 0, vifDirect(1));
    w.putTag(decoy, 1, kEnd, kNone, 0, vifDirect(1));
    w.putTag(far, 1, kRefs, data5, 0, vifDirect(1));
    w.putTag(endTag, 1, kEnd, kNone, 0, vifDirect(1));
    w.putTag(refeChain, 1, kRefe, data7, 0, vifDirect(1));
    OpenVu1 vu;
    Loaded obj(w);
    ASSERT_NE(obj.vfd, nullptr);

    GifCapture cap;
    ASSERT_EQ(ps2_dma_start(vu.fd(), obj.vfd, obj.tag(start)), 0);
    EXPECT_EQ(markersSeen(cap), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    cap.packets.clear();
    // refe takes its data and stops: the quadword after it is never read as a tag.
    ASSERT_EQ(ps2_dma_send(vu.fd(), obj.vfd, obj.tag(refeChain)), 0);
    EXPECT_EQ(markersSeen(cap), (std::vector<uint32_t>{7}));
}

// One UNPACK case: VIF codes set up first, the UNPACK code and its data words, and the
// quadwords expected at VU1 address 0 on.
struct UnpackCase {
    const char* name;
    std::vector<uint32_t> setup;
    uint32_t code;
    std::vector<uint32_t> data;
    std::vector<std::array<uint32_t, 4>> expected;
};

TEST(VuChain, UnpackFormatsMasksModesAndWriteCycles) {
    const uint32_t f1 = 0x3f800000;  // 1.0f
    const UnpackCase cases[] = {
        {"V4-32 copy", {}, vif(0x6c, 1, 0), {f1, 2, 3, 4}, {{f1, 2, 3, 4}}},
        {"S-32 fills all lanes", {}, vif(0x60, 2, 0), {7, 8}, {{7, 7, 7, 7}, {8, 8, 8, 8}}},
        {"V3-16 sign-extends", {}, vif(0x69, 1, 0), {0xfffe0001, 0x00000005}, {{1, ~1u, 5, 0}}},
        {"V3-16 unsigned", {}, vif(0x69, 1, 1u << 14), {0xfffe0001, 5}, {{1, 0xfffe, 5, 0}}},
        {"V2-8", {}, vif(0x66, 2, 0), {0x04038281}, {{~0x7eu, ~0x7du, 0, 0}, {3, 4, 0, 0}}},
        {"V4-5 colour", {}, vif(0x6f, 1, 0), {0x0000ffff}, {{0xf8, 0xf8, 0xf8, 0x80}}},
        {"offset mode adds the row",
         {vif(0x30), 10, 20, 30, 40, vif(0x05, 0, 1)},
         vif(0x6c, 1, 0),
         {1, 2, 3, 4},
         {{11, 22, 33, 44}}},
        {"difference mode accumulates in the row",
         {vif(0x30), 1, 1, 1, 1, vif(0x05, 0, 2)},
         vif(0x6c, 2, 0),
         {1, 2, 3, 4, 1, 1, 1, 1},
         {{2, 3, 4, 5}, {3, 4, 5, 6}}},
        {"mask: row, column, protect",
         {vif(0x20), 0b11'10'01'00, vif(0x30), 100, 101, 102, 103, vif(0x31), 200, 201, 202, 203},
         vif(0x7c, 1, 0),
         {1, 2, 3, 4},
         {{1, 101, 200, 0}}},
        {"skipping write: cl 2, wl 1",
         {vif(0x01, 0, 0x0102)},
         vif(0x60, 2, 0),
         {5, 6},
         {{5, 5, 5, 5}, {0, 0, 0, 0}, {6, 6, 6, 6}}},
        {"filling write: cl 1, wl 2 fills from the row",
         {vif(0x01, 0, 0x0201), vif(0x30), 9, 9, 9, 9},
         vif(0x60, 2, 0),
         {5},
         {{5, 5, 5, 5}, {9, 9, 9, 9}}},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenVu1 vu;  // opening resets the unit
        std::vector<uint32_t> words = c.setup;
        words.push_back(c.code);
        words.insert(words.end(), c.data.begin(), c.data.end());
        ASSERT_TRUE(theVu1().runVif(words));
        auto mem = theVu1().memory();
        for (std::size_t q = 0; q < c.expected.size(); ++q)
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(mem[q].w[lane], c.expected[q][lane])
                    << "quadword " << q << " lane " << lane;
    }
}

TEST(VuChain, RegisterCodesSetTheirRegisters) {
    OpenVu1 vu;
    const std::vector<uint32_t> words = {
        vif(0x03, 0, 100), vif(0x02, 0, 50), vif(0x04, 0, 7), vif(0x07, 0, 0x1234),
        vif(0x11),         vif(0x13),        vif(0x10),       vif(0x00)};
    ASSERT_TRUE(theVu1().runVif(words));
    const auto& r = theVu1().vif();
    EXPECT_EQ(r.base, 100u);
    EXPECT_EQ(r.offset, 50u);
    EXPECT_EQ(r.tops, 100u);
    EXPECT_EQ(r.itops, 7u);
    EXPECT_EQ(r.mark, 0x1234u);
    // An UNPACK with the TOPS flag lands at the double buffer's current base.
    const std::vector<uint32_t> up = {vif(0x60, 1, 0x8000 | 3), 42};
    ASSERT_TRUE(theVu1().runVif(up));
    EXPECT_EQ(theVu1().memory()[103].w[0], 42u);
}

TEST(VuChain, UnitDevicesOpenOnceAndHaveRealDescriptors) {
    ps2_vpu* vu1 = ps2_vpu_open(1);
    ASSERT_NE(vu1, PS2_VPU_OPEN_FAILED);
    EXPECT_GE(fcntl(ps2_vpu_fd(vu1), F_GETFD), 0);
    EXPECT_EQ(ps2_vpu_open(1), PS2_VPU_OPEN_FAILED) << "already open";
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(ps2_vpu_open(2), PS2_VPU_OPEN_FAILED);
    ps2_vpu* vu0 = ps2_vpu_open(0);
    ASSERT_NE(vu0, PS2_VPU_OPEN_FAILED);
    EXPECT_NE(ps2_vpu_fd(vu0), ps2_vpu_fd(vu1));
    ps2_vpu_close(vu0);
    const int fd = ps2_vpu_fd(vu1);
    ps2_vpu_close(vu1);
    // A closed unit takes no chains; it can be opened again.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ps2_dma_start(fd, nullptr, nullptr), -1);
    testing::internal::GetCapturedStderr();
    vu1 = ps2_vpu_open(1);
    EXPECT_NE(vu1, PS2_VPU_OPEN_FAILED);
    ps2_vpu_close(vu1);
}

// A bad chain: the object, and the offset of the tag to start at.
struct BadChain {
    const char* name;
    VuObjectWriter object;
    uint64_t start;
};

std::vector<BadChain> badChains() {
    std::vector<BadChain> cases;
    auto add = [&](const char* name, auto build) {
        BadChain c{name, {}, 0};
        c.object.reserve(16);  // a quadword of nothing first, so offset 0 is no tag
        c.start = build(c.object);
        cases.push_back(std::move(c));
    };
    add("next pointing to itself", [](VuObjectWriter& w) {
        const uint64_t t = w.reserve(16);
        w.putTag(t, 0, kNext, t, 0, 0);
        return t;
    });
    add("call nested three deep", [](VuObjectWriter& w) {
        const uint64_t t = w.reserve(16);
        w.putTag(t, 0, kCall, t, 0, 0);
        return t;
    });
    add("ref data past the object's end", [](VuObjectWriter& w) {
        const uint64_t t = w.reserve(16);
        w.putTag(t, 4, kRef, t + 16, 0, 0);  // 4 quadwords where only the tag is
        w.appendTag(0, kEnd, kNone, 0, 0);
        return t;
    });
    add("cnt longer than the object",
        [](VuObjectWriter& w) { return w.appendTag(0xffff, kCnt, kNone, 0, 0); });
    add("next to an address outside the object", [](VuObjectWriter& w) {
        const uint64_t t = w.appendTag(0, kNext, kNone, 0, 0);
        w.data()[t + 4] = 0x10;  // address 0x10: the zero page, not the object
        return t;
    });
    add("tag addressing scratchpad memory", [](VuObjectWriter& w) {
        const uint64_t t = w.appendTag(0, kRefe, kNone, 0, 0);
        w.data()[t + 7] = 0x80;  // SPR bit
        return t;
    });
    add("unknown VIF code",
        [](VuObjectWriter& w) { return w.appendTag(0, kEnd, kNone, 0, vif(0x7f) & 0x5fffffff); });
    add("DIRECT longer than the chain",
        [](VuObjectWriter& w) { return w.appendTag(0, kEnd, kNone, 0, vifDirect(3)); });
    return cases;
}

TEST(VuChain, BadChainsStopWithOneLineAndTouchNothing) {
    OpenVu1 vu;
    for (BadChain& c : badChains()) {
        SCOPED_TRACE(c.name);
        Loaded obj(c.object);
        ASSERT_NE(obj.vfd, nullptr);
        GifCapture cap;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ps2_dma_start(vu.fd(), obj.vfd, obj.tag(c.start)), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(cap.packets.empty());
    }
}

TEST(VuChain, StartTagsOutsideTheObjectAreRefused) {
    OpenVu1 vu;
    VuObjectWriter w;
    w.appendTag(0, kEnd, kNone, 0, 0);
    Loaded obj(w);
    ASSERT_NE(obj.vfd, nullptr);
    alignas(16) ps2_dmatag local{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ps2_dma_start(vu.fd(), obj.vfd, &local), -1) << "a tag in the program's memory";
    EXPECT_EQ(ps2_dma_start(vu.fd(), obj.vfd, obj.tag(8)), -1) << "a misaligned tag";
    EXPECT_EQ(ps2_dma_start(vu.fd(), obj.vfd, obj.tag(16)), -1) << "just past the end";
    EXPECT_EQ(ps2_dma_start(vu.fd(), obj.vfd, nullptr), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ps2_dma_start(vu.fd(), obj.vfd, obj.tag(0)), 0);
}

}  // namespace
