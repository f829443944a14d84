// Scene drawing: which bodies get a chain start, with which model, in which frame, and the
// texture each one is drawn with. The chain starts and environment sends are recorded by
// link-time wrappers around the console's calls, which still run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main.h"
#include "scene.h"

namespace {

struct Start {
    uint32_t model;  // address word of the model tag at the time of the start
    uint32_t tbp;    // texture base of the latest texture environment sent
};
std::vector<Start> g_starts;
uint32_t g_lastTbp = 0;

}  // namespace

extern "C" int __real_ps2_dma_start(int fd, VPUFILE* vfd, ps2_dmatag* tag);
extern "C" int __wrap_ps2_dma_start(int fd, VPUFILE* vfd, ps2_dmatag* tag) {
    uint32_t model;
    std::memcpy(&model, reinterpret_cast<const char*>(My_dma_next) + 4, sizeof(model));
    g_starts.push_back({model, g_lastTbp});
    return __real_ps2_dma_start(fd, vfd, tag);
}

extern "C" int __real_ps2_gs_put_drawenv(ps2_giftag* p);
extern "C" int __wrap_ps2_gs_put_drawenv(ps2_giftag* p) {
    if (p == &texenv.giftag)
        g_lastTbp = texenv.gs_tex.tex01.TBP0;
    return __real_ps2_gs_put_drawenv(p);
}

namespace {

uint32_t address(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

class Scene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("BLOCKBREAK_FRONTEND", "headless", 1);  // no window, whatever the host has
        g_gp = ps2_gs_get_gparam();
        ps2_gs_reset(0, 0, PS2_GS_VESA, PS2_GS_FRAME, 0, PS2_GS_60Hz);
        g_textop64 = ps2_gs_set_dbuff(&g_db, 0, g_gp->width, g_gp->height, 3, 49, 1) << 5;
        g_vpu1 = ps2_vpu_open(1);
        g_vfd = vpuobj_open(BLOCKBREAK_DATA_DIR "/flower.elf", 2);
        ASSERT_NE(g_vfd, nullptr);
        load_teximages();
    }
    // The models of one DrawScene, in order.
    static std::vector<Start> frame() {
        g_starts.clear();
        DrawScene();
        return g_starts;
    }
};

TEST_F(Scene, FirstFramesDrawNoBlocksThenEverythingInOrder) {
    INIT();
    BAR_ADD(0, 33.5f, 0, 0, 0, 0, 0, 0, 0);
    BALL_ADD(0, 20, 0, 0, -0.3f, 0, 0, 0, 0);
    g_block[1][2].broken = 1;
    ASSERT_EQ(scene_initial_count(), 0);

    EXPECT_TRUE(frame().empty()) << "the first call only sets up";

    const uint32_t ball = address(My_ball_start), torus = address(My_torus_start),
                   wall = address(My_wall_start), cube = address(My_cube_start);
    const uint32_t tex1 = g_img.fbp, tex2 = g_img2.fbp;
    EXPECT_EQ(tex2, tex1 + 256);
    for (int call = 2; call <= 3; call++) {
        const auto starts = frame();
        ASSERT_EQ(starts.size(), 3u) << call;
        EXPECT_EQ(starts[0].model, ball);
        EXPECT_EQ(starts[1].model, torus);
        EXPECT_EQ(starts[2].model, wall);
        EXPECT_EQ(starts[1].tbp, tex1);
        EXPECT_EQ(starts[2].tbp, tex2) << "the wall has its own texture";
    }

    const auto starts = frame();
    ASSERT_EQ(starts.size(), 27u + 1 + 1 + 1);
    for (int i = 0; i < 27; i++) {
        EXPECT_EQ(starts[i].model, cube) << i;
        EXPECT_EQ(starts[i].tbp, tex1) << i;
    }
    EXPECT_EQ(starts[27].model, ball);
    EXPECT_EQ(starts[28].model, torus);
    EXPECT_EQ(starts[29].model, wall);
}

TEST(SceneMatrices, CopiedColumnByColumn) {
    ps2Samp0FMATRIX m;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = float(10 * i + j);
    float out[16];
    CopySamp0Matrix(out, m);
    EXPECT_EQ(out[4 * 3 + 1], 13.0f);  // row 1, column 3
    EXPECT_EQ(out[2], 20.0f);          // row 2, column 0
}

}  // namespace
