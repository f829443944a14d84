// The virtual console: a switch away and back runs release then acquire on the game's thread;
// a request while the console is locked waits for the last unlock; a refused release keeps the
// console; a failing acquire is tried again; a switch signal while away brings the console back;
// text mode comes back at exit and on fatal signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "api_fixture.h"
#include "base/vc.h"
#include "ps2gs.h"

namespace {

using console::vc::Phase;
using namespace std::chrono_literals;

// The callbacks log into a fixed array: they run in a signal handler.
std::array<std::atomic<char>, 64> gLog;
std::atomic<int> gLogLength{0};
std::atomic<int> gReleaseResult{0};
std::atomic<int> gAcquireFailures{0};
std::atomic<int> gHeldLocksSeenByRelease{-1};

void note(char c) {
    const int at = gLogLength.fetch_add(1);
    if (at < static_cast<int>(gLog.size()))
        gLog[static_cast<size_t>(at)].store(c);
}

std::string logText() {
    std::string text;
    for (int i = 0; i < std::min<int>(gLogLength.load(), gLog.size()); ++i)
        text += gLog[i].load();
    return text;
}

int release() {
    note('r');
    gHeldLocksSeenByRelease.store(console::vc::lockCount());
    return gReleaseResult.load();
}

int acquire() {
    note('a');
    if (gAcquireFailures.load() > 0) {
        gAcquireFailures.fetch_sub(1);
        return -1;
    }
    return 0;
}

// Waits for a condition another thread brings about; the bound only keeps a broken build from
// hanging the suite.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 20000 && !condition(); ++i)
        std::this_thread::sleep_for(1ms);
    return condition();
}

class VirtualConsole : public testing::Test {
  protected:
    void SetUp() override {
        gLogLength.store(0);
        gReleaseResult.store(0);
        gAcquireFailures.store(0);
        ASSERT_EQ(ps2_gs_vc_enablevcswitch(acquire, release), 0);
    }
    void TearDown() override { EXPECT_EQ(console::vc::phase(), Phase::Active); }
};

TEST_F(VirtualConsole, AwayAndBackOnTheGameThreadReleasesThenAcquires) {
    EXPECT_TRUE(console::vc::requestSwitchAwayAndBack());
    EXPECT_EQ(logText(), "ra");
    EXPECT_EQ(gHeldLocksSeenByRelease.load(), 0);
}

TEST_F(VirtualConsole, RequestFromAnotherThreadSleepsUntilTheReturn) {
    std::atomic<int> acquiresBeforeReturn{-1};
    std::thread other([&] {
        ASSERT_TRUE(console::vc::requestSwitchAway());
        ASSERT_TRUE(eventually([] { return console::vc::phase() == Phase::Away; }));
        std::this_thread::sleep_for(20ms);  // room for a wrong early return to show
        acquiresBeforeReturn.store(static_cast<int>(logText().find('a')));
        EXPECT_TRUE(console::vc::requestReturn());
    });
    // The game's thread goes on with its own work; the switch interrupts it.
    EXPECT_TRUE(eventually([] { return logText() == "ra"; }));
    other.join();
    EXPECT_EQ(acquiresBeforeReturn.load(), static_cast<int>(std::string::npos));
}

// Without a window a console sent away by a signal from outside comes back by the next one.
TEST_F(VirtualConsole, ASwitchSignalWhileAwayBringsTheConsoleBack) {
    std::thread outside([] {
        ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
        ASSERT_TRUE(eventually([] { return console::vc::phase() == Phase::Away; }));
        ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    });
    EXPECT_TRUE(eventually([] { return logText() == "ra"; }));
    outside.join();
    EXPECT_TRUE(eventually([] { return console::vc::phase() == Phase::Active; }));
    // The second signal was taken as the return, not left to send the console away again.
    EXPECT_EQ(logText(), "ra");
}

TEST_F(VirtualConsole, RequestWhileLockedWaitsForTheLastUnlock) {
    ps2_gs_vc_lock();
    ps2_gs_vc_lock();
    EXPECT_TRUE(console::vc::requestSwitchAwayAndBack());
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(console::vc::phase(), Phase::Leaving);
    ps2_gs_vc_unlock();
    EXPECT_EQ(logText(), "");
    ps2_gs_vc_unlock();
    EXPECT_EQ(logText(), "ra");
    EXPECT_EQ(gHeldLocksSeenByRelease.load(), 0);
    EXPECT_EQ(console::vc::lockCount(), 0);
}

TEST_F(VirtualConsole, RefusedReleaseKeepsTheConsoleAndLeavesNoReturnBehind) {
    gReleaseResult.store(-1);
    EXPECT_TRUE(console::vc::requestSwitchAwayAndBack());
    EXPECT_EQ(logText(), "r");
    EXPECT_EQ(console::vc::phase(), Phase::Active);

    // The return asked for the refused switch must not end the next one early.
    gReleaseResult.store(0);
    std::atomic<bool> acquiredEarly{true};
    std::thread other([&] {
        ASSERT_TRUE(console::vc::requestSwitchAway());
        ASSERT_TRUE(eventually([] { return logText() == "rr"; }));
        std::this_thread::sleep_for(20ms);
        acquiredEarly.store(logText() != "rr");
        console::vc::requestReturn();
    });
    EXPECT_TRUE(eventually([] { return logText() == "rra"; }));
    other.join();
    EXPECT_FALSE(acquiredEarly.load());
}

TEST_F(VirtualConsole, FailingAcquireIsTriedAgainUntilItSucceeds) {
    gAcquireFailures.store(3);
    EXPECT_TRUE(console::vc::requestSwitchAwayAndBack());
    EXPECT_EQ(logText(), "raaaa");
}

// As the game does it: acquire opens the GS device again, which fails twice.
int acquireDevice() {
    note('a');
    return ps2_gs_open(-1) < 0 ? -1 : 0;
}

int releaseDevice() {
    note('r');
    return ps2_gs_close();
}

TEST(VirtualConsoleDevice, AcquireIsRetriedUntilTheDeviceOpens) {
    gLogLength.store(0);
    ASSERT_GE(ps2_gs_open(-1), 0);
    ASSERT_EQ(ps2_gs_vc_enablevcswitch(acquireDevice, releaseDevice), 0);
    // The next two opens fail, as BLOCKBREAK_FAULT_GS_OPEN=2 makes them.
    console::theConsole().library().gsOpenFailures = 2;
    EXPECT_TRUE(console::vc::requestSwitchAwayAndBack());
    EXPECT_EQ(logText(), "raaa");
    EXPECT_EQ(ps2_gs_close(), 0) << "the device is open again";
}

// The release reads back what the game drew: it runs in the signal handler while packets sent
// just before may still wait for the GS thread, which must have drawn them first.
std::atomic<int> gSpritesSent{0};
std::atomic<int> gSentBeforeRelease{-1};
std::atomic<uint32_t> gPixelSeenByRelease{0};
std::atomic<uint32_t> gTargetBlock{0};

int releaseReadingBack() {
    note('r');
    gSentBeforeRelease.store(gSpritesSent.load());
    alignas(16) static uint32_t pixel;
    ps2_image image{};
    ps2_gs_set_image(&image, static_cast<int>(gTargetBlock.load()), 1, PS2_GS_PSMCT32, 5, 7, 1, 1,
                     &pixel);
    ps2_gs_store_image(&image);
    gPixelSeenByRelease.store(pixel);
    return 0;
}

TEST(VirtualConsoleDrawing, ReleaseSeesEveryPacketSentBeforeIt) {
    gLogLength.store(0);
    ASSERT_EQ(
        ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_640x480, PS2_GS_60Hz),
        0);
    alignas(16) static ps2_gs_dbuff db;
    ASSERT_GT(ps2_gs_set_dbuff(&db, PS2_GS_PSMCT32, 64, 64, 0, 0, 0), 0);
    ASSERT_EQ(ps2_gs_put_drawenv(&db.giftag0), 0);
    gTargetBlock.store(static_cast<uint32_t>(db.draw0.frame1.FBP) * 32);
    ASSERT_EQ(ps2_gs_vc_enablevcswitch(acquire, releaseReadingBack), 0);
    std::thread other([] {
        ASSERT_TRUE(console::vc::requestSwitchAway());
        ASSERT_TRUE(eventually([] { return console::vc::phase() == Phase::Away; }));
        EXPECT_TRUE(console::vc::requestReturn());
    });
    // Sprites of the whole buffer, sprite i in colour i, until the switch has come and gone.
    for (int i = 1; i < 1'000'000 && logText() != "ra"; ++i) {
        ASSERT_EQ(apitest::drawSprite(64, 64, 0, 0, 64, 64, static_cast<uint32_t>(i) | 0x80000000u),
                  0);
        gSpritesSent.store(i);
    }
    other.join();
    ASSERT_EQ(logText(), "ra");
    // The handler ran between two calls, or at the end of a call before its count was kept.
    const uint32_t seen = gPixelSeenByRelease.load() & 0xFFFFFF;
    const int before = gSentBeforeRelease.load();
    EXPECT_TRUE(seen == static_cast<uint32_t>(before) || seen == static_cast<uint32_t>(before + 1))
        << "release saw sprite " << seen << " after " << before << " were sent";
}

TEST(VirtualConsoleOff, RequestsWithoutCallbacksAreIgnored) {
    ASSERT_EQ(ps2_gs_vc_enablevcswitch(nullptr, nullptr), 0);
    EXPECT_FALSE(console::vc::requestSwitchAway());
    EXPECT_FALSE(console::vc::requestReturn());
    EXPECT_FALSE(console::vc::requestSwitchAwayAndBack());
}

TEST(VirtualConsoleLock, UnlockWithoutLockIsReported) {
    testing::internal::CaptureStderr();
    ps2_gs_vc_unlock();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ps2_gs_vc_unlock: the console is not locked\n");
    EXPECT_EQ(console::vc::lockCount(), 0);
}

TEST(TextMode, GraphicsModeLastsUntilTextMode) {
    EXPECT_EQ(ps2_gs_vc_graphicsmode(), 0);
    EXPECT_TRUE(console::vc::graphicsMode());
    EXPECT_EQ(ps2_gs_vc_textmode(), 0);
    EXPECT_FALSE(console::vc::graphicsMode());
}

void reportModeAtExit() {
    std::fputs(console::vc::graphicsMode() ? "graphics at exit\n" : "text at exit\n", stderr);
}

void reportModeOnSignal(int) {
    const char* text = console::vc::graphicsMode() ? "graphics on signal\n" : "text on signal\n";
    ssize_t ignored = write(STDERR_FILENO, text, std::char_traits<char>::length(text));
    (void)ignored;
    _exit(3);
}

class TextModeDeathTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TextModeDeathTest, RestoredAtExit) {
    // Registered first, so it runs after the console's own exit handler.
    EXPECT_EXIT(
        {
            std::atexit(reportModeAtExit);
            ps2_gs_vc_graphicsmode();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "text at exit");
}

TEST_F(TextModeDeathTest, RestoredOnAFatalSignalWhichThenTakesItsCourse) {
    // The handler in place before graphics mode still gets the signal, after text mode is back.
    EXPECT_EXIT(
        {
            signal(SIGTERM, reportModeOnSignal);
            ps2_gs_vc_graphicsmode();
            raise(SIGTERM);
            _exit(9);
        },
        testing::ExitedWithCode(3), "text on signal");
    EXPECT_EXIT(
        {
            ps2_gs_vc_graphicsmode();
            raise(SIGINT);
            _exit(9);
        },
        testing::KilledBySignal(SIGINT), "");
}

}  // namespace
