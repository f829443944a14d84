// The table of pixel loops: which loop draws which drawing state. The first entry that claims
// a state draws it; the general loop, last, claims every state.
#include "gs/loops.h"

#include <iterator>

#include "gs/pixel_batch.h"
#include "gs/span_batch.h"
#include "gs/span_one_pixel.h"

namespace console::gs {

namespace {

bool wordTexels(const DrawState& st) {
    return st.tex.psm == PS2_GS_PSMCT32 || st.tex.psm == PS2_GS_PSMZ32;
}

// The font's state and the models' besides the alpha test: a 32-bit frame without FBMSK, a
// 24-bit depth buffer or none, no fog, destination alpha test or blending.
bool commonStateAnyAlphaTest(const DrawState& st) {
    return st.framePsm == PS2_GS_PSMCT32 && st.fbmsk == 0 && !st.date && !st.fogging &&
           !st.blending && (!st.zte || st.zpsm == PS2_GS_PSMZ24);
}

// The scene's common state: the same without the alpha test.
bool commonState(const DrawState& st) {
    return commonStateAnyAlphaTest(st) && !st.ate;
}

// Rectangles that nothing but the writes themselves matter to: no texture, blending, fog,
// alpha or destination alpha test, depth test "always" or none; any frame and depth format,
// FBMSK too.
bool plainWrites(const DrawState& st) {
    return !(st.textured || st.blending || st.fogging || st.ate || st.date ||
             (st.zte && st.ztst != 1));
}

// The models': the common state with a 32-bit texture combined by modulate.
bool modulatedWords(const DrawState& st) {
    return commonState(st) && st.textured && wordTexels(st) && st.tex.tfx == 0;
}

// The same wrapped by plain repetition: the batched loop's.
bool modulatedRepeatedWords(const DrawState& st) {
    return modulatedWords(st) && st.tex.wrapU.plainRepeat() && st.tex.wrapV.plainRepeat();
}

// 4-bit texels through a 32-bit colour table, any alpha test.
bool colourTable(const DrawState& st) {
    return commonStateAnyAlphaTest(st) && st.textured && st.tex.psm == PS2_GS_PSMT4 &&
           st.tex.clutPsm == PS2_GS_PSMCT32;
}

// The font's: the same flat, nearest, with UV coordinates.
bool font(const DrawState& st) {
    return colourTable(st) && !st.tex.bilinear && st.fst && !st.gouraud;
}

constexpr PixelLoop kLoops[] = {
    {"fill", nullptr, plainWrites, nullptr, nullptr, fillRect, false},
    {"batched", nullptr, modulatedRepeatedWords, batchedRows, batchedTriangles, nullptr, true},
    {"one pixel", nullptr, modulatedWords, onePixelRows, nullptr, nullptr, false},
    {"font", nullptr, font, fontRows, nullptr, nullptr, false},
    {"colour table", nullptr, colourTable, colourTableRows, nullptr, nullptr, false},
    {"common state", nullptr, commonState, simpleStateRows, nullptr, nullptr, false},
    {"general", nullptr, [](const DrawState&) { return true; }, generalRows, nullptr, nullptr,
     false},
};

// The rows and triangles of an entry, and for a batched entry the rows of the next entry after
// it that claims the state and keeps no pixels waiting (for primitives whose words could meet).
void takeRows(const PixelLoop* loop, const PixelLoop* end, const DrawState& st, ChosenLoops& out) {
    out.rows = loop->rows(st);
    out.triangles = loop->triangles != nullptr ? loop->triangles(st) : nullptr;
    out.batched = loop->batched;
    if (!loop->batched) {
        return;
    }
    for (const PixelLoop* next = loop + 1; next != end; ++next) {
        if (!next->batched && next->rows != nullptr && drawsState(*next, st)) {
            out.unbatched = next->rows(st);
            return;
        }
    }
}

}  // namespace

bool drawsState(const PixelLoop& loop, const DrawState& st) {
    return (loop.runsHere == nullptr || loop.runsHere()) && loop.claims(st);
}

std::span<const PixelLoop> pixelLoops() {
    return kLoops;
}

const PixelLoop& generalLoop() {
    return kLoops[std::size(kLoops) - 1];
}

ChosenLoops chooseLoops(const DrawState& st) {
    ChosenLoops out;
    const PixelLoop* const end = std::end(kLoops);
    for (const PixelLoop* loop = std::begin(kLoops); loop != end; ++loop) {
        if (!drawsState(*loop, st)) {
            continue;
        }
        if (out.rects == nullptr) {
            out.rects = loop->rects;
        }
        if (out.rows == nullptr && loop->rows != nullptr) {
            takeRows(loop, end, st, out);
        }
    }
    return out;
}

ChosenLoops loopsOf(const PixelLoop& loop, const DrawState& st) {
    ChosenLoops out;
    takeRows(loop.rows != nullptr ? &loop : &generalLoop(), std::end(kLoops), st, out);
    out.rects = loop.rects;
    return out;
}

}  // namespace console::gs
