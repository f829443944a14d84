// The Graphics Synthesizer of the console stand-in: local memory, the GIF packet decoder, the
// general registers and the rasterizer. Everything that draws or moves pixels goes through the
// one Gs of the console (theGs()); the library calls, the VU1 microprogram and the tests all
// feed it GIF packets or register writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ps2gsreg.h"

namespace console::gs {

inline constexpr std::size_t kLocalMemoryBytes = 4u << 20;
inline constexpr std::size_t kLocalMemoryWords = kLocalMemoryBytes / 4;
inline constexpr std::size_t kWordsPerPage = 2048;
inline constexpr std::size_t kWordsPerBlock = 64;

// One quadword of a GIF packet, as two 64-bit halves (low first).
struct Quadword {
    uint64_t lo;
    uint64_t hi;
};
static_assert(sizeof(Quadword) == 16);

// What the display shows of one read circuit, as set by the library's swap.
struct DisplaySource {
    bool enabled = false;
    uint32_t fbp = 0;  // pages
    uint32_t fbw = 0;  // 64-pixel units
    uint32_t psm = PS2_GS_PSMCT32;
    int width = 0;     // pixels shown
    int height = 0;
};

// A picture in host order, 0xAABBGGRR per pixel (R in the lowest byte), rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class Gs {
public:
    Gs();

    // Clears local memory and every register to its power-on state.
    void reset();

    // Sends a GIF packet made of whole quadwords (tags and their data, any number of tags).
    // Malformed input is clipped or ignored with a one-line message on standard error; it
    // never writes outside local memory. Returns the number of quadwords consumed.
    std::size_t sendGif(std::span<const Quadword> packet);

    // Writes one general register, as an A+D pair does.
    void writeRegister(uint32_t address, uint64_t value);

    // Local to host transfer set up by BITBLTBUF/TRXPOS/TRXREG and TRXDIR = 1: copies up to
    // dst.size() bytes of the pending rectangle and returns how many were copied.
    std::size_t readTransfer(std::span<uint8_t> dst);

    // Local memory as 32-bit words.
    std::span<uint32_t> memory();
    std::span<const uint32_t> memory() const;

    // True once a FINISH register write has happened since the last clearFinish().
    bool finished() const;
    void clearFinish();

    // Display read circuit state, set by the library; read by the front ends.
    void setDisplay(const DisplaySource& source);
    const DisplaySource& display() const;

    // Converts the shown buffer (or any buffer) to a host picture.
    Picture readPicture(const DisplaySource& source) const;

private:
    struct State;
    std::vector<uint32_t> memory_;
    // The rest of the state lives in the implementation.
};

// The console's one GS.
Gs& theGs();

}  // namespace console::gs
