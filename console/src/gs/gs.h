// The Graphics Synthesizer of the console stand-in: local memory, the GIF packet decoder, the
// general registers and the rasterizer. Everything that draws or moves pixels goes through the
// Gs of its machine (core/console.h); the library calls, the VU1 microprogram and the tests all
// feed it GIF packets or register writes.
//
// Local memory layout. The real chip swizzles pixels inside pages and blocks; nothing the game
// does depends on that, so this GS stores every buffer row by row:
//  - a buffer starts at a base address: FRAME/ZBUF/DISPFB count it in pages (2048 words),
//    textures, CLUTs and transfers (TBP0, CBP, SBP, DBP) in blocks (64 words);
//  - its width is given in 64-pixel units (w64), so a row holds w64 * 64 pixels;
//  - 32-bit modes (CT32, Z32): pixel (x, y) is word base + y * w64 * 64 + x;
//  - 24-bit modes (CT24, Z24) use the low 24 bits of the same word; the top byte is kept;
//  - 16-bit modes (CT16, CT16S, Z16, Z16S) hold two pixels per word: byte address
//    base * 4 + (y * w64 * 64 + x) * 2, the lower address in the low half of the word;
//  - T8 textures use byte address base * 4 + y * w64 * 64 + x, T4 the nibble at
//    base * 8 + y * w64 * 64 + x, the even pixel in the low nibble;
//  - a colour table (CLUT) is its entries one after another from CBP (16 for T4, 256 for T8),
//    32-bit or 16-bit as CPSM says: upload it as one row of 16 or 256 pixels;
//  - every address wraps modulo the 4 MiB of local memory, as on the chip, so nothing drawn
//    can land outside it. Image transfers instead drop what lies past the end of memory.
//
// Registers. Every general register is stored (readRegister gives it back). These are stored
// but change nothing: SCANMSK, DIMX and DTHE (no dithering), TEXCLUT (only CSM 1 tables),
// MIPTBP1/2 and TEX1's MXL/MTBA/L (level 0 only; K alone picks MMAG or MMIN), PRIM's AA1,
// SIGNAL and LABEL, TEXFLUSH (there is no texture cache) and HWREG's read side. Lines and
// points are drawn simply (one pixel per step, rounded ends). Writes to addresses that are
// no register are reported and ignored; 0x7F is silently nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gs/vectors.h"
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
    int width = 0;  // pixels shown
    int height = 0;
};

// A picture in host order, 0xAABBGGRR per pixel (R in the lowest byte), rows top first.
// Alpha is always 0xFF: the video output has no alpha.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class Fifo;

// How a Gs runs, handed to it by whoever builds it.
struct GsOptions {
    // Whether it queues what it is sent for a GS thread of its own, which drains the queue as
    // the chip drains its FIFO, or executes it at once on the caller's thread.
    bool ownThread = false;
    // With a GS thread, on how many threads the bands of a frame are drawn: the GS thread and
    // bands - 1 helpers (1: it draws alone). The bits are the same for any count.
    int bands = 1;
    // The widest vectors the pixel loops use, for the whole process (gs/vectors.h).
    Vectors vectors = Vectors::kWidest;
};

class Gs {
  public:
    explicit Gs(const GsOptions& options = {});
    ~Gs();
    Gs(const Gs&) = delete;
    Gs& operator=(const Gs&) = delete;

    // Clears local memory and every register to its power-on state.
    void reset();

    // Sends GIF packets made of whole quadwords: a tag, its data, and further tags until a tag
    // with EOP set has had its data (or the span ends). Malformed input is clipped or ignored
    // with a one-line message on standard error; it never writes outside local memory. Returns
    // the number of quadwords consumed. With a GS thread the packet is copied into the FIFO
    // and drawn later; its messages come out then, in the order of the packets.
    std::size_t sendGif(std::span<const Quadword> packet);

    // Writes one general register, as an A+D pair does.
    void writeRegister(uint32_t address, uint64_t value);

    // Waits until everything sent so far has been executed. Every call below that reads the
    // GS's state or memory does this first; a caller that hands local memory to someone else
    // (or waits for the chip) calls it itself. Async-signal-safe.
    void drain() const;

    // Reads back the last value written to a general register (0 after reset).
    uint64_t readRegister(uint32_t address) const;

    // Local to host transfer set up by BITBLTBUF/TRXPOS/TRXREG and TRXDIR = 1: copies up to
    // dst.size() bytes of the pending rectangle and returns how many were copied. Successive
    // calls continue where the last one stopped.
    std::size_t readTransfer(std::span<uint8_t> dst);

    // Local memory as 32-bit words.
    std::span<uint32_t> memory();
    std::span<const uint32_t> memory() const;

    // True once a FINISH register write has happened since the last clearFinish().
    bool finished() const;
    void clearFinish();

    // Display read circuit state, set by the library; read by the front ends. Not part of what
    // the GS thread touches, so these do not wait for it.
    void setDisplay(const DisplaySource& source);
    const DisplaySource& display() const;

    // Converts the shown buffer (or any buffer) to a host picture.
    Picture readPicture(const DisplaySource& source) const;

  private:
    struct State;
    class Executor;
    std::vector<uint32_t> memory_;
    std::unique_ptr<State> state_;
    std::unique_ptr<Executor> executor_;
    std::unique_ptr<Fifo> fifo_;  // last: its thread stops before the rest goes
};

}  // namespace console::gs
