// Runs a loaded VU object the way the game uses it: its two textures uploaded, its matrices
// written, then its chains: the font upload, and the per-body chain once for each model (its
// model tag pointed at the model, as the game does). Every chain goes through DMA, the VIF and
// VU1 into the console's GS, which starts from power-on for every input so a finding replays
// alone.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "gs/gs.h"
#include "ps2gs.h"
#include "ps2vpu.h"
#include "scene.h"

inline void runGameChains(VPUFILE* vfd) {
    static ps2_vpu* const unit = ps2_vpu_open(1);
    console::gs::theGs().reset();
    ps2_vpu_reset(unit);
    const int fd = ps2_vpu_fd(unit);
    for (vu_qword* texture : {My_texture1, My_texture2}) {
        ps2_image image;
        ps2_gs_set_image(&image, 0x2800, 2, 0, 0, 0, 128, 128, texture);
        ps2_gs_load_image(&image);
    }
    // The game writes all four 4x4 matrices before each body; a fixed pattern stands in.
    for (float* matrix : {My_matrix, My_rot_trans_matrix, My_light_matrix, My_lcolor_matrix}) {
        for (int i = 0; i < 16; ++i)
            matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }

    ps2_dma_send(fd, vfd, ascii16_texture);
    for (ps2_dmatag* model : {My_cube_start, My_torus_start, My_ball_start, My_wall_start}) {
        const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(model));
        std::memcpy(reinterpret_cast<char*>(My_dma_next) + 4, &address, sizeof address);
        ps2_dma_start(fd, vfd, My_dma_start);
    }
}
