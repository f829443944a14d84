// Rasterizer (being built).
#include "gs/raster.h"

namespace console::gs {
void drawPoint(const DrawState&, const Vertex&, uint32_t*) {}
void drawLine(const DrawState&, const Vertex&, const Vertex&, uint32_t*) {}
void drawTriangle(const DrawState&, const Vertex&, const Vertex&, const Vertex&, uint32_t*) {}
void drawSprite(const DrawState&, const Vertex&, const Vertex&, uint32_t*) {}
}  // namespace console::gs
