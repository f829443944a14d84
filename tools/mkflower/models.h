// The four models of flower.elf as triangle lists: block, ball, paddle and wall, sized to the
// half-extents the game's collisions use.
#pragma once

#include <array>
#include <vector>

namespace mkflower {

// One vertex as the microprogram reads it: four quadwords.
struct Vertex {
    std::array<float, 4> position;  // x, y, z, 1
    std::array<float, 4> normal;    // unit normal, w 1 so that the ambient light counts once
    std::array<float, 4> st;        // texture coordinates, 0 0
    std::array<float, 4> colour;    // base colour r, g, b, a in 0..255
};
static_assert(sizeof(Vertex) == 64);

struct Model {
    std::vector<Vertex> vertices;  // three per triangle, counter-clockwise seen from the front
    bool twoSided = false;
};

// A 14 x 10 box, 6 deep: a block (half-extents 7, 5).
Model makeBlock();
// A sphere of radius 1: a ball.
Model makeBall();
// A torus about the y axis, 12 across and 4 high: the paddle (half-extents 6, 2).
Model makePaddle();
// An open box around the field (x = +-50, y = +-40) behind the bodies, open toward the
// camera at z = -100; its faces look inward.
Model makeWall();

}  // namespace mkflower
