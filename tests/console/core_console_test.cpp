// Whole machines built by a test: each part works on its own machine's parts (VU1 draws into its
// GS, the display shows its GS and hands its front end's input to its pads, the listeners hear
// its blanks), and the program's own machine is never built by them. And the program's machine
// allocates nothing for the library calls the console-switch callbacks make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "allocation_count.h"
#include "base/video_mode.h"
#include "core/console.h"
#include "platform/desktop/seam/device_paths.h"
#include "platform/desktop/seam/pad_reads.h"
#include "ps2gs.h"
#include "ps2vpu.h"

namespace {

using console::Console;
using console::gs::Quadword;

console::ConsoleDescription headless(bool gsOwnThread) {
    console::ConsoleDescription description;
    description.settings.gsOwnThread = gsOwnThread;
    description.settings.display.frontend = console::settings::FrontendChoice::Headless;
    description.settings.display.paced = false;
    return description;
}

// Shows every frame and holds start on pad 0 from the keyboard while it is asked for input.
class TestFrontend final : public console::host::Frontend {
  public:
    bool wantsPictures() const override { return true; }
    void present(const console::host::Frame& frame) override { frames.push_back(frame); }
    void pollInput(console::devices::PadInput& pads) override {
        pads.setButton(console::devices::PadSource::keyboard, 0, 9, true);
    }
    bool closeRequested() const override { return false; }

    std::vector<console::host::Frame> frames;
};

class Machines : public testing::Test {
  protected:
    Console a{headless(true)};
    Console b{headless(false)};
};

TEST_F(Machines, Vu1DrawsIntoItsOwnGs) {
    // One A+D write of FINISH.
    const Quadword packet[2] = {{1u | 1u << 15 | uint64_t{1} << 60, 0xE}, {0, PS2_GS_FINISH}};
    a.vu1().sendGif(packet);
    EXPECT_TRUE(a.gs().finished());
    EXPECT_FALSE(b.gs().finished());
    EXPECT_EQ(console::builtConsole(), nullptr);
}

TEST_F(Machines, DisplayShowsItsGsAndHandsInputToItsPads) {
    auto frontend = std::make_unique<TestFrontend>();
    TestFrontend& shown = *frontend;
    a.display().useFrontend(std::move(frontend));
    const auto mode = console::videoModeFor(PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME,
                                            PS2_GS_640x480, PS2_GS_60Hz);
    ASSERT_TRUE(mode);
    a.display().setMode(*mode);
    a.display().setEnabled(true);
    a.gs().memory()[0] = 0x00112233u;
    b.gs().memory()[0] = 0x00445566u;
    a.display().show({true, 0, 10, PS2_GS_PSMCT32, 640, 480}, false);

    int heard = 0;
    a.vblanks().add([&](uint64_t) { ++heard; });
    a.display().verticalBlank();
    ASSERT_EQ(shown.frames.size(), 1u);
    ASSERT_TRUE(shown.frames[0].picture);
    EXPECT_EQ(shown.frames[0].picture->pixels[0], 0xFF112233u);
    EXPECT_EQ(a.pads().buttons(0), 0x200u);
    EXPECT_EQ(b.pads().buttons(0), 0u);
    EXPECT_EQ(heard, 1);

    // Empty polls on the title screen stand for blanks of this machine's display.
    for (int poll = 0; poll < console::kEmptyPollsPerIdleBlank; ++poll)
        a.vblanks().notifyEmptyPoll();
    EXPECT_EQ(a.display().vblankCount(), 2u);
    EXPECT_EQ(b.display().vblankCount(), 0u);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(console::builtConsole(), nullptr);
}

// A test's machine made the program's: the library's calls reach it, and its own settings,
// while it is in place; one put in place inside it hands back to it; the process's own machine
// is never built.
TEST(ProgramMachineInPlace, LibraryCallsReachTheMachineInPlace) {
    {
        console::ProgramMachine outer(headless(false));
        ASSERT_GE(ps2_gs_open(-1), 0);
        EXPECT_GE(outer.machine().library().gsDescriptor, 0);
        {
            console::ConsoleDescription failing = headless(false);
            failing.settings.gsOpenFailures = console::settings::kEveryGsOpen;
            console::ProgramMachine inner(failing);
            EXPECT_EQ(console::builtConsole(), &inner.machine());
            errno = 0;
            EXPECT_EQ(ps2_gs_open(-1), -1);
            EXPECT_EQ(errno, ENODEV) << "its own fault, not the outer machine's open device";
        }
        EXPECT_EQ(console::builtConsole(), &outer.machine());
        EXPECT_EQ(ps2_gs_close(), 0);
    }
    EXPECT_EQ(console::builtConsole(), nullptr);
}

}  // namespace

namespace {

// The console-switch callbacks of the game run inside the signal handler: what they call of
// the library (the GS, the vector units, the video mode, the pads) allocates nothing once the
// program's machine is built. The sequence is the game's release and acquire.
TEST(ProgramMachine, SwitchCallbacksAllocateNothing) {
    console::theConsole();
    ASSERT_GE(ps2_gs_open(-1), 0);
    ps2_vpu* vpu0 = ps2_vpu_open(0);
    ps2_vpu* vpu1 = ps2_vpu_open(1);
    ASSERT_NE(vpu1, PS2_VPU_OPEN_FAILED);
    ASSERT_EQ(ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_NTSC, PS2_GS_FRAME, 0, 0), 0);
    int pad = -1;
    ASSERT_TRUE(console::api::openDevice("/dev/js0", O_RDONLY | O_NONBLOCK, pad));
    ASSERT_GE(pad, 0);
    ps2_gs_start_display(1);

    const long before = gAllocations.load();
    // release
    ps2_gs_close();
    ps2_vpu_close(vpu1);
    ps2_vpu_close(vpu0);
    console::api::forgetPad(pad);
    close(pad);
    // acquire
    const int gs = ps2_gs_open(-1);
    vpu0 = ps2_vpu_open(0);
    vpu1 = ps2_vpu_open(1);
    ps2_vpu_reset(vpu1);
    const int reset = ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_NTSC, PS2_GS_FRAME, 0, 0);
    const bool opened = console::api::openDevice("/dev/js0", O_RDONLY | O_NONBLOCK, pad);
    ps2_gs_start_display(1);
    const long allocations = gAllocations.load() - before;

    EXPECT_EQ(allocations, 0);
    EXPECT_GE(gs, 0);
    EXPECT_NE(vpu0, PS2_VPU_OPEN_FAILED);
    EXPECT_NE(vpu1, PS2_VPU_OPEN_FAILED);
    EXPECT_EQ(reset, 0);
    EXPECT_TRUE(opened);
    EXPECT_GE(pad, 0);
}

}  // namespace
