// Collisions and camera shake: the wall, paddle and block responses to the bit, the sounds
// they play (through a recording stand-in for the sound module), and the shake's decay.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "main.h"
#include "sound.h"

namespace {

struct Played {
    int slot;
    bool blocking;
    bool operator==(const Played&) const = default;
};
std::vector<Played> played;

}  // namespace

// The sound module as the collisions see it: what was played, on which device.
int WriteSound(int ch) {
    played.push_back({ch, false});
    return 0;
}
int WriteSoundBlock(int ch) {
    played.push_back({ch, true});
    return 0;
}

namespace {

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}
float FromBits(uint32_t u) {
    return std::bit_cast<float>(u);
}

// Distinct slot numbers, so a wrong entry of g_ch shows.
constexpr int kPong = 100, kDing = 101, kGlass = 104;
const Played pong{kPong, false};
const Played ding{kDing, false};
const Played glass{kGlass, true};

class Collisions : public testing::Test {
  protected:
    void SetUp() override {
        INIT();
        for (int i = 0; i < 16; i++) {
            g_ch[i] = 100 + i;
        }
        for (int c = 0; c < 4; c++) {
            camera_rot[c] = 0;
            camera_rotv[c] = 0;
        }
        played.clear();
    }

    // A ball in play in slot i, with no acceleration.
    static BALL_ORIENTATION& Ball(int i, float x, float y, float vx, float vy) {
        BALL_ORIENTATION& b = g_ball[i];
        b.pos[0] = x;
        b.pos[1] = y;
        b.velocity[0] = vx;
        b.velocity[1] = vy;
        b.acceleration[0] = b.acceleration[1] = 0;
        b.broken = 0;
        return b;
    }

    static void BreakAllBlocks() {
        for (auto& row : g_block) {
            for (auto& b : row) {
                b.broken = 1;
            }
        }
    }
};

TEST_F(Collisions, WallsForceTheSignAndRoundOnce) {
    struct Case {
        const char* what;
        float x, y, vx, vy;
        uint32_t newVx, newVy;  // bits
        int broken;
        std::vector<Played> sounds;
        float kickX, kickY;
    };
    const float vyKeep = 0.25f;
    const Case cases[] = {
        {"right wall at rest", 49, 0, 0, vyKeep, 0xbdcccccd, Bits(vyKeep), 0, {pong}, 0, -0.25f},
        {"left wall", -49, 0, -1, vyKeep, 0x3f99999a, Bits(vyKeep), 0, {pong}, 0, 0.25f},
        // Still beyond the wall and already leaving: pushed out again, sign kept.
        {"left wall, leaving",
         -50.5f,
         0,
         0.5f,
         vyKeep,
         0x3f266667,
         Bits(vyKeep),
         0,
         {pong},
         0,
         0.25f},
        // Adding the double 0.1 instead of the float 0.1 widened gives one unit less.
        {"0.1 widened",
         49,
         0,
         FromBits(0x3cad23e6),
         vyKeep,
         0xbdfc69e0,
         Bits(vyKeep),
         0,
         {pong},
         0,
         -0.25f},
        // Forming the product in double precision gives one unit more.
        {"product in float",
         -49,
         0,
         FromBits(0x3fe97d53),
         vyKeep,
         0x4006d1ba,
         Bits(vyKeep),
         0,
         {pong},
         0,
         0.25f},
        {"behind the paddle: lost", 0, 39, 0.5f, 0.5f, Bits(0.5f), 0xbf266667, 1, {glass}, 0, 0},
        {"behind the blocks", 0, -39, 0.5f, -1, Bits(0.5f), 0x3f99999a, 0, {pong}, 0.25f, 0},
        {"corner", 49, -39, 1, -1, 0xbf99999a, 0x3f99999a, 0, {pong, pong}, 0.25f, -0.25f},
        {"inside the field", 48.9f, -38.9f, 1, -1, Bits(1.0f), Bits(-1.0f), 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        BALL_ORIENTATION& b = Ball(0, c.x, c.y, c.vx, c.vy);
        WALL_HIT(&b);
        EXPECT_EQ(Bits(b.velocity[0]), c.newVx) << c.what;
        EXPECT_EQ(Bits(b.velocity[1]), c.newVy) << c.what;
        EXPECT_EQ(b.broken, c.broken) << c.what;
        EXPECT_EQ(b.pos[0], c.x) << c.what << ": the position is not corrected";
        EXPECT_EQ(played, c.sounds) << c.what;
        EXPECT_EQ(camera_rotv[0], c.kickX) << c.what;
        EXPECT_EQ(camera_rotv[1], c.kickY) << c.what;
    }
}

TEST_F(Collisions, FreeSlotsCollideWithNothing) {
    BALL_ORIENTATION& b = Ball(0, 49, 39, 1, 1);
    b.broken = 1;
    BAR_ADD(49, 39, 0, 0, 0, 0, 0, 0, 0);
    WALL_HIT(&b);
    BAR_HIT(&b, &g_bar[0]);
    b.pos[0] = 0;
    b.pos[1] = -2;
    BLOCK_HIT(&b, &g_block[3][3]);
    EXPECT_EQ(b.velocity[0], 1.0f);
    EXPECT_EQ(b.broken, 1);
    EXPECT_EQ(g_block[3][3].broken, 0);
    EXPECT_TRUE(played.empty());

    // A live ball against a free paddle slot or a broken block.
    Ball(1, 0, 33.5f, 0.3f, 1);
    g_bar[0].broken = 1;
    BAR_HIT(&g_ball[1], &g_bar[0]);
    Ball(2, 0, -2, 0.3f, 1);
    g_block[3][3].broken = 1;
    BLOCK_HIT(&g_ball[2], &g_block[3][3]);
    EXPECT_EQ(g_ball[1].velocity[0], 0.3f);
    EXPECT_EQ(g_ball[2].velocity[0], 0.3f);
    EXPECT_TRUE(played.empty());
}

TEST_F(Collisions, LostBallIsSkippedByTheRestOfThePass) {
    // A paddle reaching down to the far wall: the ball is lost first and never bounces off it.
    BreakAllBlocks();
    BAR_ADD(0, 38, 0, 0, 0, 0, 0, 0, 0);
    Ball(0, 0, 39, 0, 0.5f);
    HIT();
    EXPECT_EQ(g_ball[0].broken, 1);
    EXPECT_EQ(played, std::vector<Played>{glass});
    EXPECT_EQ(camera_rot[0], 0.0f);
    EXPECT_EQ(camera_rot[1], 0.0f);
}

TEST_F(Collisions, ShakeDecaysInSinglePrecision) {
    // One left-wall kick from rest, then four frames without balls. A double-precision chain
    // ends one unit lower in both.
    BreakAllBlocks();
    Ball(0, -49, 0, -1, 0);
    HIT();
    g_ball[0].broken = 1;
    const uint32_t rot[] = {0x3e666666, 0x3ec3d70a, 0x3ef9fbe8, 0x3f0dfbe8, 0x3f1760ea};
    const uint32_t rotv[] = {0x3e4ccccd, 0x3e23d70b, 0x3e03126f, 0x3dd1b718, 0x3da7c5ad};
    for (int k = 0; k < 5; k++) {
        if (k > 0) {
            HIT();
        }
        EXPECT_EQ(Bits(camera_rot[1]), rot[k]) << "frame " << k;
        EXPECT_EQ(Bits(camera_rotv[1]), rotv[k]) << "frame " << k;
    }
    EXPECT_EQ(camera_rot[0], 0.0f);
    EXPECT_EQ(camera_rot[2], 0.0f);
}

TEST_F(Collisions, PaddleAimsByWhereTheBallMeetsIt) {
    struct Case {
        float dx, dy, vy;  // ball relative to the paddle's centre
        bool hit;
        uint32_t newVx, newVy;
    };
    const Case cases[] = {
        {0, -3, 1, true, Bits(0.0f), 0xbf8ccccd},  // centre, touching from above: straight back
        {7, 0, 1, true, 0x3f955555, 0xbf8ccccd},   // outermost overlap: 7/6
        {-7, 0, 1, true, 0xbf955555, 0xbf8ccccd},
        {3, 3, -1, true, Bits(0.5f), 0xbf8ccccd},  // already leaving: still towards the blocks
        {7.0001f, 0, 1, false, Bits(0.3f), Bits(1.0f)},
        {0, 3.0001f, 1, false, Bits(0.3f), Bits(1.0f)},
    };
    for (const Case& c : cases) {
        SetUp();
        BAR_ADD(10, 33.5f, 0, 0, 0, 0, 0, 0, 0);
        BALL_ORIENTATION& b = Ball(0, 10 + c.dx, 33.5f + c.dy, 0.3f, c.vy);
        BAR_HIT(&b, &g_bar[0]);
        EXPECT_EQ(Bits(b.velocity[0]), c.newVx) << c.dx << "," << c.dy;
        EXPECT_EQ(Bits(b.velocity[1]), c.newVy) << c.dx << "," << c.dy;
        EXPECT_EQ(b.pos[0], 10 + c.dx);
        EXPECT_EQ(played, c.hit ? std::vector<Played>{ding} : std::vector<Played>{});
        EXPECT_EQ(camera_rotv[0], 0.0f);
        EXPECT_EQ(camera_rotv[1], 0.0f);
    }
}

TEST_F(Collisions, BlockHitStepsBackAndReflectsPerAxis) {
    // Against the block at (0, -2.0000005): both x tests pass (the ball ends 0.1 * vx ahead
    // with 1.21 times vx), only the first y test does (3.9 > 2.9999995 after the step back).
    BALL_ORIENTATION& b = Ball(0, 0.7f, 3.9f, 0.2f, -1);
    BLOCK_HIT(&b, &g_block[3][3]);
    EXPECT_EQ(g_block[3][3].broken, 1);
    EXPECT_EQ(Bits(b.pos[0]), 0x3f3851ecu);        // 0.72
    EXPECT_EQ(Bits(b.pos[1]), 0x409ccccdu);        // 4.9
    EXPECT_EQ(Bits(b.velocity[0]), 0x3e77cedau);   // 0.242
    EXPECT_EQ(Bits(b.velocity[1]), 0x3f8ccccdu);   // 1.1
    EXPECT_EQ(Bits(camera_rotv[0]), 0x3e3851ecu);  // 0.18
    EXPECT_EQ(Bits(camera_rotv[1]), 0x3db851ecu);  // 0.09
    EXPECT_EQ(played, std::vector<Played>{ding});
}

TEST_F(Collisions, BlockEdgesAreInclusive) {
    struct Case {
        float x, y;
        bool hit;
    };
    // The block at (0, -2.0000005) reaches to x +-7 and y from -7.0000005 to 2.9999995.
    const Case cases[] = {
        {8, 0, true},           {-8, 0, true}, {8.0001f, 0, false},    {0, 3.9999995f, true},
        {0, 4.0000005f, false}, {0, -8, true}, {0, -8.000001f, false},
    };
    for (const Case& c : cases) {
        SetUp();
        BALL_ORIENTATION& b = Ball(0, c.x, c.y, 0, 0);
        BLOCK_HIT(&b, &g_block[3][3]);
        EXPECT_EQ(g_block[3][3].broken, c.hit ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(played.size(), c.hit ? 1u : 0u) << c.x << "," << c.y;
    }
}

TEST_F(Collisions, EachBallSeesTheResultsOfTheTestsBeforeIt) {
    // A ball between blocks [2][3] and [3][3] overlaps both. The first one met sends it on;
    // the second breaks only if the ball, as moved, still overlaps it.
    struct Case {
        float vy;
        bool secondBreaks;
    };
    const Case cases[] = {
        {-0.5f, true},  // both y tests pass: the ball ends 0.05 past -7, still touching
        {-15, false},   // only the first passes: stepped back 15 below, clear of [3][3]
    };
    for (const Case& c : cases) {
        SetUp();
        Ball(0, 0, -7, 0, c.vy);
        HIT();
        EXPECT_EQ(g_block[2][3].broken, 1) << c.vy;
        EXPECT_EQ(g_block[3][3].broken, c.secondBreaks ? 1 : 0) << c.vy;
        EXPECT_EQ(played.size(), c.secondBreaks ? 2u : 1u) << c.vy;
    }

    // Two balls on the same block: the second finds it broken and keeps its velocity.
    SetUp();
    Ball(0, 0, -12, 0.5f, 0.5f);
    Ball(1, 0, -12, 0.5f, 0.5f);
    HIT();
    EXPECT_EQ(g_block[2][3].broken, 1);
    EXPECT_NE(g_ball[0].velocity[0], 0.5f);
    EXPECT_EQ(g_ball[1].velocity[0], 0.5f);
    EXPECT_EQ(played, std::vector<Played>{ding});
}

TEST_F(Collisions, PassOrderIsWallsThenPaddlesThenBlocksPerBall) {
    // Ball 0 touches the left wall and block [0][0]; ball 1 touches the paddle.
    BAR_ADD(0, 33.5f, 0, 0, 0, 0, 0, 0, 0);
    Ball(0, -49, -32, -0.5f, 0);
    Ball(1, 0, 31, 0, 1);
    HIT();
    EXPECT_EQ(played, (std::vector<Played>{pong, ding, ding}));
    EXPECT_EQ(g_block[0][0].broken, 1);
    EXPECT_LT(g_ball[1].velocity[1], 0.0f);
}

}  // namespace
