// The flower microprogram's interface: what its chains leave in VU1 data memory before each
// MSCAL. Shared by the native microprogram and the tool that builds the chains.
//
// Data memory, in quadwords:
//   0..3    light matrix      (column j at quadword j: float 4j+i = row i, column j)
//   4..7    light colour matrix
//   8..11   model-to-world matrix
//   12..15  world-to-screen matrix
//   16      batch header: uint32 vertex count, uint32 flags, 0, 0
//   17..    vertices, kVertexQuadwords each: position (x, y, z, 1), normal (x, y, z, 1),
//           texture coordinate (s, t, 0, 0), base colour (r, g, b, a as floats 0..255)
// Every three vertices make one triangle, counter-clockwise seen from its front (the side
// its normals point to).
#pragma once

#include <cstdint>

namespace console::vu::flower {

inline constexpr uint32_t kProgramId = 0x31574C46;  // "FLW1"

inline constexpr uint32_t kLightMatrix = 0;
inline constexpr uint32_t kLightColorMatrix = 4;
inline constexpr uint32_t kWorldMatrix = 8;
inline constexpr uint32_t kScreenMatrix = 12;
inline constexpr uint32_t kMatrixQuadwords = 16;
inline constexpr uint32_t kBatchHeader = 16;
inline constexpr uint32_t kFirstVertex = 17;
inline constexpr uint32_t kVertexQuadwords = 4;

// Triangles per batch: the batch and the matrices stay well inside the 1024 quadwords.
inline constexpr uint32_t kMaxBatchTriangles = 60;
inline constexpr uint32_t kMaxBatchVertices = kMaxBatchTriangles * 3;

// Batch flags.
inline constexpr uint32_t kFlagTwoSided = 1;  // draw triangles seen from behind too

// MSCAL address (in units of 8 bytes) of the batch drawing entry.
inline constexpr uint32_t kDrawEntry = 0;

}  // namespace console::vu::flower
