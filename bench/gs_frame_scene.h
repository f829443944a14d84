// A typical frame of the game as GIF packets, for the frame benchmarks: the clear, 39 lit,
// textured, depth-tested models (triangle lists with STQ, RGBA and XYZ2 per vertex, as the
// VU1 microprogram sends them) and 200 font sprites (8x16, 4-bit indexed texture, alpha
// test). The VU1 benchmark reuses the set-up and the font and clear parts.
#pragma once

#include <span>

#include <vector>

#include "gs/gs.h"

namespace gsbench {

using console::gs::Quadword;

struct FrameSize {
    int width = 640;
    int height = 480;
};

// Where the scene keeps things in local memory: the frame buffer at page 0, the depth buffer
// right after it, then the model texture (128x128 32-bit), the font (128x256 4-bit) and its
// colour table. At 1280x1024 a 32-bit frame and depth buffer exceed the 4 MiB and the later
// buffers wrap over the earlier ones: the pictures are then wrong, the work is the same.
struct SceneLayout {
    uint32_t framePages = 0;
    uint32_t depthPage = 0;
    uint32_t modelTextureBlock = 0;
    uint32_t fontBlock = 0;
    uint32_t fontClutBlock = 0;
};
SceneLayout sceneLayout(FrameSize size);

// The model texture: 128x128 RGBA bytes of a smooth pattern, so that bilinear filtering has
// work to do.
std::vector<uint8_t> modelTexels();
// The font: 128x256 4-bit cells, two a byte (low nibble first), in a pseudo-random pattern;
// index 0 is the transparent background.
std::vector<uint8_t> fontCells();

// Texture and colour-table uploads; sent once before the frames.
std::vector<Quadword> setupPackets(FrameSize size);

// Draw environment (frame, depth, scissor, offset) and a full-screen clear sprite.
std::vector<Quadword> clearPackets(FrameSize size);

// The 39 models: texture environment, then one triangle-list packet per model.
std::vector<Quadword> modelPackets(FrameSize size);

// The text overlay: 200 glyph sprites in one packet, like the game's font packet.
std::vector<Quadword> fontPackets(FrameSize size);

// clear + models + font, in drawing order.
std::vector<Quadword> framePackets(FrameSize size);

// Sends a run of packets: sendGif stops after each packet's last tag, so it is called in turns.
inline void sendAll(console::gs::Gs& gs, std::span<const console::gs::Quadword> packets) {
    while (!packets.empty())
        packets = packets.subspan(gs.sendGif(packets));
}

}  // namespace gsbench
