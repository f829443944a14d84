// The GS device: a real descriptor, one open at a time, and opens made to fail by the fault
// setting.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>

#include "machine_scope.h"
#include "ps2gs.h"

namespace {

// Closing in TearDown means an open left behind by a failed assertion cannot make the next test's
// first open fail with EBUSY.
class GsDevice : public testing::Test {
  protected:
    void TearDown() override { ps2_gs_close(); }
};

TEST_F(GsDevice, OpensARealDescriptorOnce) {
    const int fd = ps2_gs_open(-1);
    ASSERT_GE(fd, 0);
    // F_GETFD succeeds only on a descriptor that is open in this process, so this shows the
    // returned number is real; the same check after the close shows it was released.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    // errno is cleared so the check below sees what this call set, not a leftover value.
    errno = 0;
    EXPECT_EQ(ps2_gs_open(-1), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(ps2_gs_close(), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the close closes the descriptor";
    errno = 0;
    EXPECT_EQ(ps2_gs_close(), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(GsDevice, FaultSettingFailsTheFirstOpens) {
    {
        // With a count of 2, the first two opens fail with ENODEV and the third succeeds.
        const machinetest::ScopedMachine fault({{"BLOCKBREAK_FAULT_GS_OPEN", "2"}});
        errno = 0;
        EXPECT_EQ(ps2_gs_open(-1), -1);
        EXPECT_EQ(errno, ENODEV);
        EXPECT_EQ(ps2_gs_open(-1), -1);
        EXPECT_GE(ps2_gs_open(-1), 0);
        EXPECT_EQ(ps2_gs_close(), 0);
        EXPECT_GE(ps2_gs_open(-1), 0) << "the count is used up";
        EXPECT_EQ(ps2_gs_close(), 0);
    }
    {
        // With "always" the setting never runs out, unlike the count above.
        const machinetest::ScopedMachine fault({{"BLOCKBREAK_FAULT_GS_OPEN", "always"}});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ps2_gs_open(-1), -1);
    }
    testing::internal::CaptureStderr();  // a bad value is reported when it is read
    // The message is already on stderr before any open, so the value is read when the scope is
    // installed; the unknown value injects no fault, as the open below shows.
    const machinetest::ScopedMachine fault({{"BLOCKBREAK_FAULT_GS_OPEN", "sometimes"}});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("BLOCKBREAK_FAULT_GS_OPEN"),
              std::string::npos);
    EXPECT_GE(ps2_gs_open(-1), 0);
}

}  // namespace
