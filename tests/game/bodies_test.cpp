// Play field and bodies: the round reset, putting balls and paddles into play, the motion
// step and the clear test.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "main.h"

namespace {

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

class Bodies : public testing::Test {
  protected:
    void SetUp() override {
        g_gameStart = 0;
        INIT();
    }

    // Fills every ball slot, then frees the given ones.
    static void FillBallsExcept(std::initializer_list<int> freeSlots) {
        for (int i = 0; i < 8; i++) {
            BALL_ADD(float(i), 0, 0, 0, 0, 0, 0, 0, 0);
        }
        for (int i : freeSlots) {
            g_ball[i].broken = 1;
        }
    }
};

TEST_F(Bodies, InitPlacesTheWallOfBlocksInSinglePrecision) {
    // Row 3 lands at -2.0000005, not -2: 1.5 - 1.7f is rounded before the scaling.
    const uint32_t rowY[4] = {0xc2000000 /* -32 */, 0xc1b00000 /* -22 */, 0xc1400000 /* -12 */,
                              0xc0000002};
    const float columnX[7] = {-42, -28, -14, 0, 14, 28, 42};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 7; j++) {
            const BLOCK_ORIENTATION& b = g_block[i][j];
            EXPECT_EQ(Bits(b.pos[1]), rowY[i]) << i << "," << j;
            EXPECT_EQ(b.pos[0], columnX[j]) << i << "," << j;
            EXPECT_EQ(b.pos[2], 0.0f);
            EXPECT_EQ(b.pos[3], 0.0f);
            EXPECT_EQ(b.broken, 0);
        }
    }
    EXPECT_EQ(g_gameStart, 1);
}

TEST_F(Bodies, InitFreesEveryBallAndPaddleSlot) {
    // Dirty the slots first, as a finished round leaves them.
    BAR_ADD(5, 33.5f, 0, 1, 0, 0, 0, 0, 0);
    FillBallsExcept({});
    g_block[2][3].broken = 1;
    INIT();
    for (const BALL_ORIENTATION& b : g_ball) {
        EXPECT_EQ(b.broken, 1);
        EXPECT_EQ(b.pos[0], 0.0f);
        EXPECT_EQ(b.velocity[0], 1.0f);
        EXPECT_EQ(b.acceleration[1], 0.01f);
    }
    for (const BAR_ORIENTATION& b : g_bar) {
        EXPECT_EQ(b.broken, 1);
        EXPECT_EQ(b.pos[0], 0.0f);
        EXPECT_EQ(b.velocity[0], 0.0f);
    }
    EXPECT_EQ(g_block[2][3].broken, 0);
}

TEST_F(Bodies, BallAddTakesTheLowestFreeSlot) {
    struct Case {
        std::initializer_list<int> freeSlots;
        int expected;  // slot the new ball lands in, -1 for none
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0}, {{2}, 2}, {{5, 0}, 0}, {{7}, 7}, {{}, -1},
    };
    for (const Case& c : cases) {
        INIT();
        FillBallsExcept(c.freeSlots);
        BALL_ORIENTATION before[8];
        std::copy(std::begin(g_ball), std::end(g_ball), before);
        g_ball[0].rot[0] = 0.5f;  // rot is left alone
        before[0].rot[0] = 0.5f;
        BALL_ADD(10, 20, 30, 1, 2, 3, 4, 5, 6);
        for (int i = 0; i < 8; i++) {
            const BALL_ORIENTATION& b = g_ball[i];
            if (i == c.expected) {
                EXPECT_EQ(b.broken, 0);
                EXPECT_EQ(b.pos[0], 10);
                EXPECT_EQ(b.pos[2], 30);
                EXPECT_EQ(b.velocity[1], 2);
                EXPECT_EQ(b.acceleration[2], 6);
                EXPECT_EQ(b.pos[3], 0);
                EXPECT_EQ(b.rot[0], before[i].rot[0]);
            } else {
                EXPECT_EQ(b.broken, before[i].broken) << "slot " << i;
                EXPECT_EQ(b.pos[0], before[i].pos[0]) << "slot " << i;
            }
        }
    }
}

TEST_F(Bodies, LaunchesAreRefusedOnceTheClockStopsButPaddlesAreNot) {
    g_gameStart = 0;
    BALL_ADD(1, 2, 0, 0, 0, 0, 0, 0, 0);
    for (const BALL_ORIENTATION& b : g_ball) {
        EXPECT_NE(b.broken, 0);
    }
    BAR_ADD(0, 33.5f, 0, 0, 0, 0, 0, 0, 0);
    BAR_ADD(7, 33.5f, 0, 0, 0, 0, 0, 0, 0);
    BAR_ADD(9, 9, 0, 0, 0, 0, 0, 0, 0);  // both slots taken: nothing happens
    EXPECT_EQ(g_bar[0].broken, 0);
    EXPECT_EQ(g_bar[0].pos[1], 33.5f);
    EXPECT_EQ(g_bar[1].broken, 0);
    EXPECT_EQ(g_bar[1].pos[0], 7.0f);
}

TEST_F(Bodies, BarMovAddsToPositionVelocityAndAcceleration) {
    BAR_ADD(1, 33.5f, 0, 0.25f, 0, 0, 0, 0, 0);
    BAR_MOV(&g_bar[0], 1, 2, 3, 0.5f, 0, -1, 0, 0.5f, 0);
    EXPECT_EQ(g_bar[0].pos[0], 2.0f);
    EXPECT_EQ(g_bar[0].pos[1], 35.5f);
    EXPECT_EQ(g_bar[0].pos[2], 3.0f);
    EXPECT_EQ(g_bar[0].velocity[0], 0.75f);
    EXPECT_EQ(g_bar[0].velocity[2], -1.0f);
    EXPECT_EQ(g_bar[0].acceleration[1], 0.5f);
}

TEST_F(Bodies, PaddleIsDampedAfterEachMove) {
    // 0.5, 0.4, 0.32, 0.256 per frame, each velocity rounded to float (a double factor 0.8
    // would give a different last bit from the second frame on).
    BAR_ADD(0, 33.5f, 0, 0, 0, 0, 0, 0, 0);
    BAR_MOV(&g_bar[0], 0, 0, 0, 0.5f, 0, 0, 0, 0, 0);
    const uint32_t pos[] = {0x3f000000, 0x3f666666, 0x3f9c28f6, 0x3fbced92};
    const uint32_t vel[] = {0x3ecccccd, 0x3ea3d70b, 0x3e83126f, 0x3e51b718};
    for (int k = 0; k < 4; k++) {
        MOTION();
        EXPECT_EQ(Bits(g_bar[0].pos[0]), pos[k]) << "frame " << k;
        EXPECT_EQ(Bits(g_bar[0].velocity[0]), vel[k]) << "frame " << k;
    }
    EXPECT_EQ(g_bar[0].pos[1], 33.5f);
}

TEST_F(Bodies, BallSpeedIsLimitedInXAndYButNotZ) {
    BALL_ADD(0, 0, 0, 1.4f, -1.4f, 5, 0.2f, -0.2f, 1);
    MOTION();
    // The move uses the old velocity; the limit applies to the next frame's.
    EXPECT_EQ(g_ball[0].pos[0], 1.4f);
    EXPECT_EQ(g_ball[0].pos[1], -1.4f);
    EXPECT_EQ(g_ball[0].pos[2], 5.0f);
    EXPECT_EQ(g_ball[0].velocity[0], 1.5f);
    EXPECT_EQ(g_ball[0].velocity[1], -1.5f);
    EXPECT_EQ(g_ball[0].velocity[2], 6.0f);
    MOTION();
    EXPECT_EQ(g_ball[0].pos[0], 1.4f + 1.5f);
    EXPECT_EQ(g_ball[0].velocity[0], 1.5f);
    EXPECT_EQ(g_ball[0].pos[2], 11.0f);
}

TEST_F(Bodies, MotionSkipsFreeSlots) {
    // A ball freed by a loss keeps its last position and velocity.
    BALL_ADD(3, 4, 0, 1, 1, 0, 0, 0, 0);
    g_ball[0].broken = 1;
    BAR_ADD(0, 33.5f, 0, 1, 0, 0, 0, 0, 0);
    g_bar[0].broken = 1;
    MOTION();
    EXPECT_EQ(g_ball[0].pos[0], 3.0f);
    EXPECT_EQ(g_ball[0].velocity[0], 1.0f);
    EXPECT_EQ(g_bar[0].pos[0], 0.0f);
    EXPECT_EQ(g_block[0][0].pos[0], -42.0f);
}

TEST_F(Bodies, FieldIsClearOnlyWhenEveryBlockIsBroken) {
    // One live block anywhere keeps the field in play.
    for (int live = 0; live < 28; live++) {
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 7; j++) {
                g_block[i][j].broken = (i * 7 + j == live) ? 0 : 1;
            }
        }
        EXPECT_EQ(CHECK_CLEAR(), 0) << "live block " << live;
    }
    g_block[3][6].broken = 1;  // the last one
    EXPECT_EQ(CHECK_CLEAR(), 1);
    INIT();
    EXPECT_EQ(CHECK_CLEAR(), 0);
}

}  // namespace
