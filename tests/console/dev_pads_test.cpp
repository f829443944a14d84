// The console's joystick devices read with plain open()/read(): the initial-state events,
// how the sources of a pad combine, delivery to every open descriptor, a full queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/console.h"
#include "platform/desktop/pads.h"

namespace {

using console::devices::pads;
using console::devices::PadSource;

struct Ev {
    uint8_t type, number;
    int16_t value;
    bool operator==(const Ev&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{type " << int(e.type) << ", number " << int(e.number) << ", value " << e.value
              << "}";
}

// Everything queued on a descriptor, one 8-byte read per event.
std::vector<Ev> drain(int fd) {
    std::vector<Ev> events;
    js_event e{};
    ssize_t got;
    while ((got = read(fd, &e, sizeof e)) == static_cast<ssize_t>(sizeof e)) {
        events.push_back({e.type, e.number, e.value});
    }
    EXPECT_EQ(got, -1);
    EXPECT_EQ(errno, EAGAIN);
    return events;
}

class PadDevice : public ::testing::Test {
  protected:
    void TearDown() override {
        for (int fd : fds_)
            close(fd);
        for (int pad = 0; pad < console::devices::kPads; ++pad) {
            for (auto source : {PadSource::keyboard, PadSource::controller, PadSource::script}) {
                pads().releaseAll(source, pad);
            }
        }
    }
    int openPad(const char* path) {
        const int fd = open(path, O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    std::vector<int> fds_;
};

TEST_F(PadDevice, OpenReportsTheCurrentStateFlagged) {
    pads().setButton(PadSource::script, 0, 3, true);
    pads().setAxis(PadSource::keyboard, 0, 1, -32767);
    const int fd = openPad("/dev/js0");
    std::vector<Ev> expected;
    for (uint8_t b = 0; b < 10; ++b)
        expected.push_back({0x81, b, int16_t(b == 3 ? 1 : 0)});
    expected.push_back({0x82, 0, 0});
    expected.push_back({0x82, 1, -32767});
    EXPECT_EQ(drain(fd), expected);
    EXPECT_TRUE(drain(openPad("/dev/js1")).size() == 12u);
}

TEST_F(PadDevice, SourcesCombine) {
    const int fd = openPad("/dev/js0");
    drain(fd);
    // A button stays down while any source holds it.
    pads().setButton(PadSource::keyboard, 0, 5, true);
    pads().setButton(PadSource::controller, 0, 5, true);
    pads().setButton(PadSource::keyboard, 0, 5, false);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 5, 1}}));
    pads().setButton(PadSource::controller, 0, 5, false);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 5, 0}}));
    // An axis follows the source that deflects it furthest.
    pads().setAxis(PadSource::controller, 0, 0, 1000);
    pads().setAxis(PadSource::keyboard, 0, 0, -32767);
    pads().setAxis(PadSource::controller, 0, 0, 2000);
    pads().setAxis(PadSource::keyboard, 0, 0, 0);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{2, 0, 1000}, {2, 0, -32767}, {2, 0, 2000}}));
    EXPECT_EQ(pads().axis(0, 0), 2000);
    // Releasing a source lets go of all it holds.
    pads().setButton(PadSource::controller, 0, 9, true);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 9, 1}}));
    pads().releaseAll(PadSource::controller, 0);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 9, 0}, {2, 0, 0}}));
    // Out-of-range buttons, axes and pads change nothing.
    pads().setButton(PadSource::script, 0, 32, true);
    pads().setButton(PadSource::script, 0, -1, true);
    pads().setAxis(PadSource::script, 0, 2, 100);
    pads().setButton(PadSource::script, 2, 0, true);
    pads().setAxis(PadSource::script, -1, 0, 100);
    EXPECT_TRUE(drain(fd).empty());
    EXPECT_EQ(pads().buttons(0), 0u);
    // Values beyond 16 bits are clamped.
    pads().setAxis(PadSource::script, 0, 1, 100000);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{2, 1, 32767}}));
}

TEST_F(PadDevice, EveryOpenDescriptorReceivesAndClosedOnesAreDropped) {
    const int first = openPad("/dev/js0");
    const int second = openPad("/dev/js0");
    const int other = openPad("/dev/js1");
    drain(first);
    drain(second);
    drain(other);
    pads().setButton(PadSource::script, 0, 2, true);
    EXPECT_EQ(drain(first), (std::vector<Ev>{{1, 2, 1}}));
    EXPECT_EQ(drain(second), (std::vector<Ev>{{1, 2, 1}}));
    EXPECT_TRUE(drain(other).empty());
    close(first);
    fds_.erase(fds_.begin());
    pads().setButton(PadSource::script, 0, 2, false);
    EXPECT_EQ(drain(second), (std::vector<Ev>{{1, 2, 0}}));
}

// A press let go of before a poll has read it stays down until one has, from every source;
// where no descriptor reads the pad it is let go of at once.
TEST_F(PadDevice, APressLastsUntilAPollHasReadIt) {
    const int fd = openPad("/dev/js0");
    drain(fd);
    for (auto source : {PadSource::keyboard, PadSource::controller, PadSource::script}) {
        pads().setButton(source, 0, 4, true);
        pads().setAxis(source, 0, 1, 500);
        pads().setButton(source, 0, 4, false);
        pads().setAxis(source, 0, 1, 0);
        EXPECT_EQ(pads().buttons(0), 0x10u);
        EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 4, 1}, {2, 1, 500}}));
        EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 4, 0}, {2, 1, 0}}));
        EXPECT_TRUE(drain(fd).empty());
    }
    // The game closing its pad ends what waited for it: a new descriptor starts at rest.
    pads().setButton(PadSource::keyboard, 0, 4, true);
    pads().setButton(PadSource::keyboard, 0, 4, false);
    close(fd);
    fds_.clear();
    EXPECT_EQ(pads().buttons(0), 0u);
    const auto opened = drain(openPad("/dev/js0"));
    ASSERT_EQ(opened.size(), 12u);
    EXPECT_EQ(opened[4], (Ev{0x81, 4, 0}));
    // Nobody reads pad 1.
    pads().setButton(PadSource::keyboard, 1, 2, true);
    pads().setButton(PadSource::keyboard, 1, 2, false);
    EXPECT_EQ(pads().buttons(1), 0u);
}

TEST_F(PadDevice, FullQueueDropsEventsWithoutBlocking) {
    const int fd = openPad("/dev/js0");
    for (int i = 0; i < 20000; ++i)
        pads().setAxis(PadSource::script, 0, 0, i % 2 ? 100 : -100);
    const auto flood = drain(fd);
    EXPECT_LT(flood.size(), 20012u);
    // Once read, the queue takes events again.
    pads().setButton(PadSource::script, 0, 1, true);
    EXPECT_EQ(drain(fd), (std::vector<Ev>{{1, 1, 1}}));
}

}  // namespace

namespace {

// Reads of an empty queue are answered by the device and counted as polls; a read with an
// event is not a poll. Once the game closes a pad descriptor, a file that gets its number is
// read as that file.
TEST_F(PadDevice, EmptyReadsArePollsAndAClosedNumberReadsAsWhatItIsNow) {
    const int fd = openPad("/dev/js0");
    drain(fd);
    const uint64_t before = pads().polls(0);
    js_event e{};
    errno = 0;
    EXPECT_EQ(read(fd, &e, sizeof e), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(pads().polls(0), before + 1);
    pads().setButton(PadSource::script, 0, 4, true);
    pads().setAxis(PadSource::script, 0, 0, 100);
    EXPECT_EQ(read(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
    EXPECT_EQ(read(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
    EXPECT_EQ(pads().polls(0), before + 1);
    EXPECT_EQ(drain(fd), std::vector<Ev>{});
    EXPECT_EQ(pads().polls(0), before + 2);

    ASSERT_EQ(close(fd), 0);
    fds_.clear();
    const int zero = open("/dev/zero", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(zero, 0);
    const int file = dup2(zero, fd);  // the number just closed
    close(zero);
    ASSERT_EQ(file, fd);
    char bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(read(file, bytes, sizeof bytes), 8);
    EXPECT_EQ(bytes[7], 0);
    close(file);
}

}  // namespace
