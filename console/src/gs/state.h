// The GS's internal state: the general registers, the vertex queue, the colour-table buffer,
// the running image transfer and the packet decoder. Gs forwards its public calls here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "gs/bands.h"
#include "gs/diag.h"
#include "gs/gs.h"
#include "gs/raster.h"
#include "gs/span.h"
#include "gs/transfer.h"
#include "wire/gs_register.h"

namespace console::gs {

using wire::gsRecord;
using wire::gsValue;

struct Gs::State {
    explicit State(uint32_t* memory) : mem(memory) {}

    void reset();
    // The two ways in from outside: they settle() before they return, so that whoever looks
    // at local memory next sees everything drawn.
    std::size_t sendGif(std::span<const Quadword> packet);
    void writeRegister(uint32_t address, uint64_t value);
    // The same without settling: the GS thread settles once it has caught up with its FIFO.
    std::size_t executeGif(std::span<const Quadword> packet);
    // A register write inside a packet.
    void applyRegister(uint32_t address, uint64_t value);
    // Lets everything drawn so far reach local memory: the batched loop's waiting pixels and
    // the bands' threads.
    void settle();

    // gif.cpp
    std::size_t decodeTag(std::span<const Quadword> packet, bool& endOfPacket);
    void writePacked(uint32_t descriptor, const Quadword& data);
    void packedRgbaq(const Quadword& data);
    void packedSt(const Quadword& data);
    void packedXyz(const Quadword& data);
    // Whole vertices of ST, RGBAQ and XYZ2, the bulk of a model's data.
    void packedModelVertices(std::span<const Quadword> data);
    void writeImage(std::span<const Quadword> data);

    // registers.cpp
    void pushVertex(int32_t x, int32_t y, uint32_t z, uint8_t fog, bool kick);
    void drawQueued();
    void loadClut(uint64_t tex0);
    void startTransfer(uint32_t direction);

    // draw_state.cpp; resolved once per change, looked up for every primitive.
    const DrawState& drawState() { return resolvedValid ? resolved : resolveDrawState(); }
    const DrawState& resolveDrawState();
    TextureState textureState(const ps2_gs_tex0& tex0, const ps2_gs_tex1& tex1,
                              const ps2_gs_clamp& clamp, const ps2_gs_texa& texa) const;

    // Attribute bits of the primitive (IIP .. FIX) come from PRIM or PRMODE, as PRMODECONT
    // says.
    ps2_gs_prim primAttributes() const {
        const bool own = gsRecord<ps2_gs_prmodecont>(regs[PS2_GS_PRMODECONT]).AC;
        return gsRecord<ps2_gs_prim>(own ? regs[PS2_GS_PRIM] : regs[PS2_GS_PRMODE]);
    }

    uint32_t* mem;
    std::array<uint64_t, 256> regs{};
    Diagnostics diag;

    // Vertex data latched by RGBAQ, ST, UV and FOG, and the Q latch of PACKED mode.
    Vertex current;
    float qLatch = 1.0f;

    // Vertices waiting for their primitive; the newest is queue[queued - 1].
    std::array<Vertex, 3> queue{};
    int queued = 0;

    // The colour-table buffer, raw entries, and the CBP each context last loaded from.
    // CT32 entries are whole words, CT16 entries the low half; TEX0's CPSM says which.
    std::array<uint32_t, 512> clut{};
    std::array<uint32_t, 2> clutCbp{};

    Transfer transfer;
    bool finish = false;
    DisplaySource display;

    // The threads that draw bands beside the GS thread (none when drawing inline).
    std::unique_ptr<Bands> bands;
    DrawState resolved;
    PreparedDraw prepared;  // loop and context of resolved
    bool resolvedValid = false;
};

}  // namespace console::gs
