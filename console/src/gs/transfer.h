// Image transfers between the host and local memory (and inside local memory): the pixel
// rectangle set up by BITBLTBUF, TRXPOS and TRXREG, streamed as packed bytes in the storage
// mode's transfer size (4, 3, 2, 1 or half a byte per pixel), rows top first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gs/diag.h"
#include "gs/memory_layout.h"

namespace console::gs {

struct TransferRect {
    BufferGeometry geometry;
    uint32_t psm = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

class Transfer {
  public:
    enum class Direction { kNone, kHostToLocal, kLocalToHost };

    // Starts a host-to-local or local-to-host transfer of the rectangle. An unknown storage
    // mode cancels it; pixels past the end of local memory are dropped (writes) or read as 0.
    // Both cases are reported.
    void begin(Direction direction, const TransferRect& rect, Diagnostics& diag);
    void cancel() { direction_ = Direction::kNone; }
    Direction direction() const { return direction_; }

    // Host to local: stores pixels from the bytes; returns how many bytes were used (the rest
    // lies past the rectangle or no such transfer is running).
    std::size_t write(std::span<const uint8_t> bytes, uint32_t* mem);

    // Local to host: fills dst from the rectangle; returns how many bytes were written.
    std::size_t read(std::span<uint8_t> dst, const uint32_t* mem);

  private:
    void storePixel(uint32_t* mem, uint32_t value);
    uint32_t loadPixel(const uint32_t* mem);
    bool pixelInMemory(uint32_t px, uint32_t py) const;
    void advance();

    Direction direction_ = Direction::kNone;
    TransferRect rect_;
    int bits_ = 0;
    uint32_t col_ = 0;  // next pixel inside the rectangle
    uint32_t row_ = 0;
    uint32_t partial_ = 0;  // bytes of a pixel gathered or still to hand out
    int partialBytes_ = 0;
    bool nibbleHigh_ = false;  // T4: the next nibble is the high one of the byte
};

// Local to local copy (TRXDIR = 2) of a width x height rectangle, pixel by pixel and rows top
// first; each pixel keeps its raw value. Pixels past the end of memory are skipped.
void copyLocal(uint32_t* mem, const TransferRect& src, const TransferRect& dst, Diagnostics& diag);

}  // namespace console::gs
