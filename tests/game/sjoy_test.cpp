// The pad reader against the console's joystick devices: event streams fed raw into the open
// descriptors, the direction bits of the stick, a missing second pad, reopening.
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <stdlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "machine_scope.h"
#include "platform/desktop/pads.h"
#include "sjoy.h"

namespace {

using console::devices::pads;
using console::devices::PadSource;

struct Ev {
    uint8_t type;
    uint8_t number;
    int16_t value;
};

void feed(int pad, const std::vector<Ev>& events) {
    for (const Ev& e : events) {
        js_event record{};
        record.type = e.type;
        record.number = e.number;
        record.value = e.value;
        pads().sendRaw(pad, &record, sizeof record);
    }
}

// Brings a pad back to rest: every button up, both axes centred.
void settle(int pad) {
    std::vector<Ev> rest;
    for (int b = 0; b < 32; ++b)
        rest.push_back({JS_EVENT_BUTTON, static_cast<uint8_t>(b), 0});
    rest.push_back({JS_EVENT_AXIS, 0, 0});
    rest.push_back({JS_EVENT_AXIS, 1, 0});
    feed(pad, rest);
    sjoy_poll();
}

class SjoyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sjoy_open(), 0);
        settle(0);
        settle(1);
    }
    void TearDown() override { sjoy_close(); }

    // Opens the pads again with `path` missing, as BLOCKBREAK_DEV_MISSING makes it.
    int reopenWithout(const char* path) {
        console::LibraryState& library = machine_.machine().library();
        library.missingDevices = {path};
        const int result = sjoy_open();
        library.missingDevices.clear();
        return result;
    }

    machinetest::ScopedMachine machine_;
};

struct StreamCase {
    const char* name;
    std::vector<Ev> events;
    int button;  // sjoy_get_button(0)
    int x, y;    // sjoy_get_axis(0, 0), (0, 1)
    int ps2;     // sjoy_get_ps2_button(0)
};

TEST_F(SjoyTest, EventStreams) {
    const std::vector<StreamCase> cases = {
        {"initial-state flag counts", {{0x81, 3, 1}, {0x82, 0, -20000}}, 0x8, -20000, 0, 0x408},
        {"press then release", {{1, 5, 1}, {1, 2, 1}, {1, 5, 0}}, 0x4, 0, 0, 0x4},
        {"any non-zero value presses", {{1, 7, 2}}, 0x80, 0, 0, 0x80},
        {"button 32 is bit 0", {{1, 32, 1}}, 0x1, 0, 0, 0x1},
        {"button 41 is bit 9", {{1, 41, 1}}, 0x200, 0, 0, 0x200},
        {"button 31 is the top bit", {{1, 31, 1}}, INT32_MIN, 0, 0, INT32_MIN},
        {"buttons 10 to 13 share the stick bits", {{1, 10, 1}, {1, 13, 1}}, 0x2400, 0, 0, 0x2400},
        {"x at +threshold sets nothing", {{2, 0, 0x4000}}, 0, 0x4000, 0, 0},
        {"x past +threshold", {{2, 0, 0x4001}}, 0, 0x4001, 0, 0x2000},
        {"x at -threshold sets nothing", {{2, 0, -0x4000}}, 0, -0x4000, 0, 0},
        {"x past -threshold", {{2, 0, -0x4001}}, 0, -0x4001, 0, 0x400},
        {"y at +threshold sets nothing", {{2, 1, 0x4000}}, 0, 0, 0x4000, 0},
        {"y past +threshold", {{2, 1, 0x4001}}, 0, 0, 0x4001, 0x800},
        {"y at -threshold sets nothing", {{2, 1, -0x4000}}, 0, 0, -0x4000, 0},
        {"y past -threshold", {{2, 1, -0x4001}}, 0, 0, -0x4001, 0x1000},
        {"diagonal", {{2, 0, -32767}, {2, 1, 32767}}, 0, -32767, 32767, 0xC00},
        {"axes 2 and above are dropped",
         {{2, 0, 100}, {2, 2, 30000}, {2, 255, -30000}},
         0,
         100,
         0,
         0},
        {"latest axis value wins", {{2, 0, 30000}, {2, 0, 5}}, 0, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle(0);
        feed(0, c.events);
        sjoy_poll();
        EXPECT_EQ(sjoy_get_button(0), c.button);
        EXPECT_EQ(sjoy_get_axis(0, 0), c.x);
        EXPECT_EQ(sjoy_get_axis(0, 1), c.y);
        EXPECT_EQ(sjoy_get_ps2_button(0), c.ps2);
        // Nothing queued: another poll changes nothing.
        sjoy_poll();
        EXPECT_EQ(sjoy_get_ps2_button(0), c.ps2);
    }
}

TEST_F(SjoyTest, ShortReadEndsThePollOfThatPadOnly) {
    const js_event press1{0, 1, JS_EVENT_BUTTON, 1};
    const js_event press2{0, 1, JS_EVENT_BUTTON, 2};
    const js_event press3{0, 1, JS_EVENT_BUTTON, 3};
    pads().sendRaw(0, &press1, sizeof press1);
    pads().sendRaw(0, &press2, 4);  // half a record
    pads().sendRaw(0, &press3, sizeof press3);
    feed(1, {{1, 4, 1}});
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0x2);
    EXPECT_EQ(sjoy_get_button(1), 0x10);  // pad 1 is still read in the same poll
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0xA);
}

TEST_F(SjoyTest, PadsAreIndependentAndOutOfRangeQueriesAreZero) {
    feed(1, {{1, 0, 1}, {2, 0, 0x7000}});
    sjoy_poll();
    EXPECT_EQ(sjoy_get_ps2_button(0), 0);
    EXPECT_EQ(sjoy_get_ps2_button(1), 0x2001);
    EXPECT_EQ(sjoy_get_button(2), 0);
    EXPECT_EQ(sjoy_get_button(-1), 0);
    EXPECT_EQ(sjoy_get_ps2_button(2), 0);
    EXPECT_EQ(sjoy_get_axis(0, 2), 0);
    EXPECT_EQ(sjoy_get_axis(1, -1), 0);
}

TEST_F(SjoyTest, ReopenKeepsStateUntilTheInitialEventsArrive) {
    pads().setButton(PadSource::script, 0, 2, true);
    sjoy_poll();
    ASSERT_EQ(sjoy_get_button(0), 0x4);
    EXPECT_EQ(sjoy_close(), 0);
    // Let go while closed: the reader keeps the last state it saw.
    pads().setButton(PadSource::script, 0, 2, false);
    pads().setButton(PadSource::script, 0, 9, true);
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0x4);
    // Open while open closes first; the initial-state events bring the word up to date.
    ASSERT_EQ(sjoy_open(), 0);
    ASSERT_EQ(sjoy_open(), 0);
    EXPECT_EQ(sjoy_get_button(0), 0x4);
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0x200);
    pads().setButton(PadSource::script, 0, 9, false);
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0);
}

TEST_F(SjoyTest, ManyReopensDoNotRunOutOfDevices) {
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(sjoy_open(), 0) << "open number " << i;
    pads().setButton(PadSource::script, 0, 4, true);
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0x10);
    pads().setButton(PadSource::script, 0, 4, false);
    sjoy_poll();
}

// Seeded random streams of button and axis records, whole or cut short: the reader keeps to
// its tables (the sanitizer build checks) and ends up with the state a plain model predicts.
TEST_F(SjoyTest, FuzzedStreams) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        settle(0);
        uint32_t buttons = 0;
        int axes[2] = {0, 0};
        const int count = static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) {
            js_event e{};
            e.type = static_cast<uint8_t>((rng() % 2 ? JS_EVENT_BUTTON : JS_EVENT_AXIS) |
                                          (rng() % 2 ? JS_EVENT_INIT : 0));
            e.number = static_cast<uint8_t>(rng());
            e.value = static_cast<int16_t>(rng());
            pads().sendRaw(0, &e, sizeof e);
            if (e.type & JS_EVENT_BUTTON) {
                const uint32_t bit = 1u << (e.number % 32);
                buttons = e.value ? (buttons | bit) : (buttons & ~bit);
            } else if (e.number < 2) {
                axes[e.number] = e.value;
            }
        }
        // A cut record ends this poll; whatever follows waits for the next one.
        const js_event tail{0, 1, JS_EVENT_BUTTON, 0};
        pads().sendRaw(0, &tail, 1 + rng() % 7);
        sjoy_poll();
        ASSERT_EQ(static_cast<uint32_t>(sjoy_get_button(0)), buttons) << "round " << round;
        ASSERT_EQ(sjoy_get_axis(0, 0), axes[0]);
        ASSERT_EQ(sjoy_get_axis(0, 1), axes[1]);
    }
}

const char kNoPermission[] =
    "You don't have permission, or should load module for joysticks.\n"
    "How to load joystick module:\n"
    "    # modprobe ps2pad\n";

TEST_F(SjoyTest, MissingSecondPadIsReportedAndTheFirstKeepsWorking) {
    feed(1, {{1, 6, 1}});
    sjoy_poll();
    ASSERT_EQ(sjoy_get_button(1), 0x40);
    testing::internal::CaptureStderr();
    const int result = reopenWithout("/dev/js1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, std::string("can't open /dev/js1\n") + kNoPermission);
    pads().setButton(PadSource::script, 0, 1, true);
    feed(1, {{1, 6, 0}});
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(0), 0x2);
    EXPECT_EQ(sjoy_get_button(1), 0x40);  // not open: keeps its last value
    pads().setButton(PadSource::script, 0, 1, false);
    sjoy_poll();
}

TEST_F(SjoyTest, MissingFirstPadStopsBeforeTheSecond) {
    testing::internal::CaptureStderr();
    const int result = reopenWithout("/dev/js0");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, std::string("can't open /dev/js0\n") + kNoPermission);
    feed(1, {{1, 3, 1}});
    sjoy_poll();
    EXPECT_EQ(sjoy_get_button(1), 0);  // never opened
}

TEST_F(SjoyTest, UnknownEventTypeIsAnAssertion) {
    // Death tests re-run this program for the one test: no console thread is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            feed(0, {{0x83, 0, 1}});
            sjoy_poll();
        },
        "sjoy\\.cpp:93: sjoy_poll: Assertion `0' failed");
    // The flag alone leaves type 0, which is no event either.
    EXPECT_DEATH(
        {
            feed(0, {{0x80, 0, 0}});
            sjoy_poll();
        },
        "sjoy\\.cpp:93: .*Assertion `0' failed");
}

}  // namespace
