// Pad controls of a round: turns, limits, zoom, paddle height and launches on the press only.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "main.h"

namespace {

// A round as the frame loop starts it: fresh field, the paddle at its place, camera at rest.
class Controls : public ::testing::Test {
  protected:
    // Every test starts with the paddle in slot 0 at height 33.5 and the camera at -100, the far
    // end that the zoom test returns to.
    void SetUp() override {
        INIT();
        BAR_ADD(0, 33.5f, 0, 0, 0, 0, 0, 0, 0);
        for (int i = 0; i < 4; i++) {
            camera_rot[i] = 0;
            obj_rot[i] = 0;
        }
        camera_p[2] = -100.0f;
        frame(0);  // clears the launch buttons' edge memories
    }
    // One frame of input: the pad word goes into paddata, and PAD_CONTROL acts on it, so a launch
    // edge is judged against the word from the previous call.
    static void frame(int pad) {
        paddata = pad;
        PAD_CONTROL();
    }
    // A slot counts as in play only while broken is 0.
    static int ballsInPlay() {
        int n = 0;
        for (const auto& b : g_ball)
            n += b.broken == 0;
        return n;
    }
};

// Ten frames overshoot the limit, so the angle must land on 0.4 * pi itself; twenty frames the
// other way cross zero and stop exactly at -0.4 * pi.
TEST_F(Controls, TiltStopsExactlyAtItsLimits) {
    for (int i = 0; i < 10; i++)
        frame(0x0002);
    EXPECT_EQ(std::bit_cast<uint32_t>(camera_rot[0]), 0x3fa0d97cu);  // 0.4 * pi
    for (int i = 0; i < 20; i++)
        frame(0x0004);
    EXPECT_EQ(camera_rot[0], 3.1415927f * -0.4f);
}

// The 1000-frame cap keeps the loop finite if the zoom never lands on -10 exactly; 300 frames of
// zooming out are more than enough to return to -100.
TEST_F(Controls, ZoomTakes207FramesFromFarToNearAndStops) {
    int frames = 0;
    while (camera_p[2] != -10.0f && frames < 1000) {
        frame(0x0080);
        frames++;
    }
    EXPECT_EQ(frames, 207);
    frame(0x0080);
    EXPECT_EQ(camera_p[2], -10.0f);
    for (int i = 0; i < 300; i++)
        frame(0x0020);
    EXPECT_EQ(camera_p[2], -100.0f);
}

// The expected values repeat the code's float steps of one degree and 2 * pi, so the wrap must
// happen after the step and match it to the bit.
TEST_F(Controls, LightingTurnsWrapAroundHalfATurn) {
    obj_rot[0] = 3.14f;
    frame(SJOY_PS2_Y_PLUS);
    EXPECT_EQ(obj_rot[0], (3.14f + 0.017453292f) - (3.1415927f + 3.1415927f));
    obj_rot[2] = -3.14f;
    frame(SJOY_PS2_L2);
    EXPECT_EQ(obj_rot[2], (-3.14f - 0.017453292f) + (3.1415927f + 3.1415927f));
}

// Cases run in order without a reset, and 33.5 comes back with no stick, so the height is set each
// frame rather than added up.
TEST_F(Controls, PaddleHeightFollowsTheStickAndUpWins) {
    struct Case {
        int pad;
        float y;
    } cases[] = {{0, 33.5f},
                 {SJOY_PS2_Y_MINUS, 30.0f},
                 {SJOY_PS2_Y_PLUS, 37.0f},
                 {SJOY_PS2_Y_MINUS | SJOY_PS2_Y_PLUS, 30.0f}};
    for (const Case& c : cases) {
        frame(c.pad);
        EXPECT_EQ(g_bar[0].pos[1], c.y) << c.pad;
    }
}

// Right adds 0.5 to the paddle's velocity and left takes the same amount off.
TEST_F(Controls, SidewaysPushesThePaddle) {
    frame(SJOY_PS2_X_PLUS);
    EXPECT_EQ(g_bar[0].velocity[0], 0.5f);
    frame(SJOY_PS2_X_MINUS);
    EXPECT_EQ(g_bar[0].velocity[0], 0.0f);
}

// Five held frames give one ball, and only a release followed by a new press gives a second.
TEST_F(Controls, EachLaunchButtonLaunchesOnItsPressOnly) {
    for (int bit : {SJOY_PS2_L1, SJOY_PS2_L2, SJOY_PS2_R_RIGHT}) {
        SetUp();
        for (int i = 0; i < 5; i++)
            frame(bit);
        EXPECT_EQ(ballsInPlay(), 1) << bit;
        frame(0);
        frame(bit);
        EXPECT_EQ(ballsInPlay(), 2) << bit;
    }
}

// A launch starts 13.5 above the paddle: 33.5 gives 20, and 30 gives 16.5.
TEST_F(Controls, LaunchLeavesFromThePaddleOfThePreviousFrame) {
    frame(SJOY_PS2_L1 | SJOY_PS2_Y_MINUS);  // the paddle moves up only after the launch
    const BALL_ORIENTATION& ball = g_ball[0];
    ASSERT_EQ(ball.broken, 0);
    EXPECT_EQ(ball.pos[1], 20.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(ball.velocity[1]), 0xbe99999au);      // -0.3
    EXPECT_EQ(std::bit_cast<uint32_t>(ball.acceleration[0]), 0x3ca3d70au);  // 0.02
    EXPECT_EQ(g_bar[0].pos[1], 30.0f);
    frame(SJOY_PS2_Y_MINUS);  // L1 released, the paddle stays up
    frame(SJOY_PS2_L2 | SJOY_PS2_Y_MINUS);
    EXPECT_EQ(g_ball[1].pos[1], (30.0f - 33.5f) + 20.0f);
    EXPECT_EQ(g_ball[1].acceleration[0], 0.0f);
}

TEST_F(Controls, NoLaunchOnceTheFieldIsCleared) {
    g_gameStart = 0;
    frame(SJOY_PS2_L1);
    EXPECT_EQ(ballsInPlay(), 0);
}

}  // namespace
