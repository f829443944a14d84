// The GS on its own thread: the FIFO keeps every entry and its order across the ring's end,
// refuses what it cannot hold, and a drain returns only when everything is executed; a
// threaded GS ends with the same memory, registers, transfers, return values and messages as
// one that executes inline.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "gs/fifo.h"
#include "gs/gs.h"
#include "gs_packet.h"

namespace {

using console::gs::Fifo;
using console::gs::Gs;
using console::gs::Quadword;
using namespace gstest;

// Keeps what the GS thread executes. `executed` is read by the test's thread after a drain.
class RecordingSink final : public Fifo::Sink {
  public:
    void execute(Fifo::Kind kind, std::span<const Quadword> data) override {
        entries.push_back({kind, std::vector<Quadword>(data.begin(), data.end())});
        executed.fetch_add(1);
    }
    void settle() override {}
    struct Entry {
        Fifo::Kind kind;
        std::vector<Quadword> data;
    };
    std::vector<Entry> entries;
    std::atomic<int> executed{0};
};

std::vector<Quadword> numbered(std::size_t n, uint64_t first) {
    std::vector<Quadword> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = {first + i, ~(first + i)};
    return data;
}

TEST(GsFifo, KeepsEveryEntryInOrderAcrossTheRingsEnd) {
    RecordingSink sink;
    std::vector<RecordingSink::Entry> sent;
    {
        Fifo fifo(sink, 64);
        // Sizes chosen so entries land on, just before and just after the end of the ring.
        const std::size_t sizes[] = {0, 1, 5, 31, 7, 30, 2, 31, 0, 17, 31, 3};
        uint64_t counter = 0;
        for (int round = 0; round < 20; ++round) {
            for (std::size_t n : sizes) {
                const auto kind = n % 2 ? Fifo::Kind::kPacket : Fifo::Kind::kRegister;
                sent.push_back({kind, numbered(n, counter)});
                counter += n + 1;
                ASSERT_TRUE(fifo.push(kind, sent.back().data));
            }
            if (round % 5 == 0) {
                fifo.drain();
                EXPECT_EQ(sink.executed.load(), static_cast<int>(sent.size()));
            }
        }
        EXPECT_FALSE(fifo.push(Fifo::Kind::kPacket, numbered(32, 0)))
            << "an entry over half the ring is the caller's to execute";
        fifo.drain();
        EXPECT_EQ(sink.executed.load(), static_cast<int>(sent.size()));
    }
    ASSERT_EQ(sink.entries.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sink.entries[i].kind, sent[i].kind) << i;
        ASSERT_EQ(sink.entries[i].data.size(), sent[i].data.size()) << i;
        for (std::size_t k = 0; k < sent[i].data.size(); ++k) {
            EXPECT_EQ(sink.entries[i].data[k].lo, sent[i].data[k].lo);
            EXPECT_EQ(sink.entries[i].data[k].hi, sent[i].data[k].hi);
        }
    }
}

// A sink that executes nothing until the test opens it: the ring fills and the producer waits
// for room; once the GS goes on, the producer is woken and everything arrives in order.
class GatedSink final : public Fifo::Sink {
  public:
    void execute(Fifo::Kind, std::span<const Quadword> data) override {
        while (!open.load())
            std::this_thread::yield();
        firsts.push_back(data.empty() ? 0 : data[0].lo);
    }
    void settle() override {}
    std::atomic<bool> open{false};
    std::vector<uint64_t> firsts;
};

TEST(GsFifo, AFullRingWaitsForRoomAndGoesOn) {
    GatedSink sink;
    Fifo fifo(sink, 64);
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (uint64_t n = 0; n < 12; ++n) {
            ASSERT_TRUE(fifo.push(Fifo::Kind::kPacket, numbered(20, n)));
            pushed.fetch_add(1);
        }
        fifo.drain();
    });
    // Three entries of 21 quadwords fill the 64-quadword ring; the fourth waits.
    while (pushed.load() < 3)
        std::this_thread::yield();
    EXPECT_LT(pushed.load(), 12);
    sink.open.store(true);
    producer.join();
    std::vector<uint64_t> expected(12);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sink.firsts, expected);
}

TEST(GsFifo, PacketLengthStopsWhereTheDecoderStops) {
    const Quadword ad{tagWord(2, false, 0, 1), 0xE};
    const Quadword adEnd{tagWord(1, true, 0, 1), 0xE};
    const Quadword image{tagWord(3, true, 2, 0), 0};
    const Quadword reglist{tagWord(3, true, 1, 3), 0x210};  // 9 registers: 5 quadwords
    const Quadword packed16{tagWord(1, true, 0, 0), 0};     // NREG 0 means 16
    const Quadword data{0, 0};
    struct Case {
        const char* name;
        std::vector<Quadword> packet;
        std::size_t length;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"tag chain up to EOP, not past it", {ad, data, data, adEnd, data, adEnd, data}, 5},
        {"no EOP: the whole span", {ad, data, data, ad, data, data}, 6},
        {"truncated tag: the whole span", {image, data}, 2},
        {"image", {image, data, data, data, adEnd}, 4},
        {"reglist rounds up", {reglist, data, data, data, data, data, adEnd}, 6},
        {"NREG 0 is 16", std::vector<Quadword>(18, data), 17},
    };
    for (const Case& c : cases) {
        std::vector<Quadword> packet = c.packet;
        if (std::string(c.name) == "NREG 0 is 16")
            packet[0] = packed16;
        EXPECT_EQ(console::gs::gifPacketLength(packet), c.length) << c.name;
        Gs gs;
        EXPECT_EQ(gs.sendGif(packet), c.length) << c.name << ": the decoder takes the same";
    }
}

// A stream of GS work: textures uploaded and drawn, a transfer larger than half the FIFO,
// enough data to go round the ring several times, register writes, malformed packets.
void sendWorkload(Gs& gs, std::vector<std::size_t>& returns) {
    auto send = [&](const std::vector<Quadword>& p) { returns.push_back(gs.sendGif(p)); };
    setupDraw(gs);
    for (int i = 0; i < 6; ++i) {
        // 640x480 32-bit at block 1024 * i: 76800 quadwords each, 460800 in all.
        std::vector<uint8_t> pixels(640 * 480 * 4);
        for (std::size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = static_cast<uint8_t>(k * (i + 3) >> 3);
        upload(gs, 512 * static_cast<uint32_t>(i), 10, PS2_GS_PSMCT32, 0, 0, 640, 480, pixels);
        gs.writeRegister(PS2_GS_TEX0_1, 512u * static_cast<uint32_t>(i) | uint64_t{10} << 14 |
                                            uint64_t{10} << 26 | uint64_t{9} << 30);
        gs.writeRegister(PS2_GS_TEX1_1, i % 2 ? 0x60 : 0);
        draw(gs, kTri | kTME | kIIP,
             {{1.5, 2.0, 5, 0x80FF2040u, 0, 0, 0.1f, 0.1f, 1.0f},
              {60.0, 7.25, 9, 0x80204080u, 0, 0, 0.9f, 0.2f, 2.0f},
              {20.0, 62.5, 3, 0x8040FF10u, 0, 0, 0.4f, 0.8f, 0.5f}});
        draw(gs, kSprite, {{4.0 * i, 3.0, 7, 0x40102030u * (i + 1)}, {30.0 + i, 40.0, 7}});
    }
    // 1024x600 32-bit: 153600 quadwords, more than half the FIFO.
    std::vector<uint8_t> large(1024 * 600 * 4);
    for (std::size_t k = 0; k < large.size(); ++k)
        large[k] = static_cast<uint8_t>(k * 13 >> 4);
    upload(gs, 0, 16, PS2_GS_PSMCT32, 0, 0, 1024, 600, large);
    // Malformed: an unknown PACKED descriptor, IMAGE data with no transfer, a truncated tag,
    // a write to no register.
    send({{tagWord(1, true, 0, 1), 0xB}, {1, 2}});
    send({{tagWord(2, true, 2, 0), 0}, {3, 4}, {5, 6}});
    send({{tagWord(9, true, 0, 1), 0xE}, {0, PS2_GS_PRIM}});
    send({{tagWord(1, true, 0, 1), 0xE}, {7, 0x7E}});
    send({});
}

struct Outcome {
    std::vector<uint32_t> memory;
    std::vector<uint64_t> registers;
    std::vector<uint8_t> readBack;
    std::vector<std::size_t> returns;
    std::string messages;
};

Outcome run(bool ownThread) {
    Outcome out;
    testing::internal::CaptureStderr();
    {
        Gs gs({.ownThread = ownThread});
        sendWorkload(gs, out.returns);
        out.readBack = download(gs, 0, 16, PS2_GS_PSMCT32, 3, 5, 200, 100, 200 * 100 * 4);
        out.memory.assign(gs.memory().begin(), gs.memory().end());
        for (uint32_t address = 0; address < 0x80; ++address)
            out.registers.push_back(gs.readRegister(address));
    }
    out.messages = testing::internal::GetCapturedStderr();
    return out;
}

TEST(GsThread, EndsWithTheSameStateAndMessagesAsInline) {
    const Outcome inline_ = run(false);
    const Outcome threaded = run(true);
    EXPECT_TRUE(inline_.memory == threaded.memory) << "local memory differs";
    EXPECT_EQ(inline_.registers, threaded.registers);
    EXPECT_TRUE(inline_.readBack == threaded.readBack) << "read-back differs";
    EXPECT_EQ(inline_.returns, threaded.returns);
    EXPECT_EQ(inline_.messages, threaded.messages);
    EXPECT_NE(inline_.messages.find("truncated"), std::string::npos) << inline_.messages;
}

}  // namespace
