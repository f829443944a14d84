// Where a pixel of each storage mode lives in local memory (the linear layout described in
// gs.h), and reading and writing single pixels by mode. Every index is masked, so no pixel
// access can leave the 4 MiB.
#pragma once

#include <cstdint>

#include "gs/gs.h"

namespace console::gs {

inline constexpr uint32_t kWordMask = kLocalMemoryWords - 1;
inline constexpr uint32_t kHalfMask = kLocalMemoryWords * 2 - 1;
inline constexpr uint32_t kByteMask = kLocalMemoryWords * 4 - 1;
inline constexpr uint32_t kNibbleMask = kLocalMemoryWords * 8 - 1;

// Bits a pixel of the mode takes in a transfer stream (24 for CT24/Z24), 0 for unknown modes.
inline int transferBits(uint32_t psm) {
    switch (psm) {
        case PS2_GS_PSMCT32:
        case PS2_GS_PSMZ32:
            return 32;
        case PS2_GS_PSMCT24:
        case PS2_GS_PSMZ24:
            return 24;
        case PS2_GS_PSMCT16:
        case PS2_GS_PSMCT16S:
        case PS2_GS_PSMZ16:
        case PS2_GS_PSMZ16S:
            return 16;
        case PS2_GS_PSMT8:
            return 8;
        case PS2_GS_PSMT4:
            return 4;
        default:
            return 0;
    }
}

// Bits a pixel takes in local memory (24-bit modes fill a whole word).
inline int storageBits(uint32_t psm) {
    int bits = transferBits(psm);
    return bits == 24 ? 32 : bits;
}

// A buffer: base in words and row stride in pixels.
struct BufferGeometry {
    uint32_t baseWord = 0;
    uint32_t stride = 0;  // pixels per row = w64 * 64
};

inline BufferGeometry pageBuffer(uint32_t pages, uint32_t w64) {
    return {static_cast<uint32_t>(pages * kWordsPerPage) & kWordMask, w64 * 64};
}
inline BufferGeometry blockBuffer(uint32_t blocks, uint32_t w64) {
    return {static_cast<uint32_t>(blocks * kWordsPerBlock) & kWordMask, w64 * 64};
}

// Whether the word ranges [a, a + aLength) and [b, b + bLength) of local memory, each wrapping
// at its end, share no word. Two such ranges meet exactly when one holds the other's start.
inline bool wordRangesDisjoint(uint32_t a, uint64_t aLength, uint32_t b, uint64_t bLength) {
    return ((b - a) & kWordMask) >= aLength && ((a - b) & kWordMask) >= bLength;
}

// Index of pixel (x, y) in the units of its storage size, not yet masked.
inline uint64_t pixelIndex(const BufferGeometry& g, int bits, uint32_t x, uint32_t y) {
    uint64_t base = uint64_t{g.baseWord} * static_cast<uint64_t>(32 / bits);
    return base + uint64_t{y} * g.stride + x;
}

// Reads the raw pixel value of a storage mode (24-bit modes: the low 24 bits).
inline uint32_t readPixel(const uint32_t* mem, uint32_t psm, const BufferGeometry& g, uint32_t x,
                          uint32_t y) {
    switch (storageBits(psm)) {
        case 32: {
            uint32_t w = mem[pixelIndex(g, 32, x, y) & kWordMask];
            return transferBits(psm) == 24 ? (w & 0xFFFFFFu) : w;
        }
        case 16: {
            uint32_t h = static_cast<uint32_t>(pixelIndex(g, 16, x, y)) & kHalfMask;
            return (mem[h >> 1] >> ((h & 1) * 16)) & 0xFFFFu;
        }
        case 8: {
            uint32_t b = static_cast<uint32_t>(pixelIndex(g, 8, x, y)) & kByteMask;
            return (mem[b >> 2] >> ((b & 3) * 8)) & 0xFFu;
        }
        case 4: {
            uint32_t n = static_cast<uint32_t>(pixelIndex(g, 4, x, y)) & kNibbleMask;
            return (mem[n >> 3] >> ((n & 7) * 4)) & 0xFu;
        }
        default:
            return 0;
    }
}

// Writes a raw pixel value; 24-bit modes keep the top byte of the word.
inline void writePixel(uint32_t* mem, uint32_t psm, const BufferGeometry& g, uint32_t x, uint32_t y,
                       uint32_t value) {
    switch (storageBits(psm)) {
        case 32: {
            uint32_t& w = mem[pixelIndex(g, 32, x, y) & kWordMask];
            w = transferBits(psm) == 24 ? ((w & 0xFF000000u) | (value & 0xFFFFFFu)) : value;
            break;
        }
        case 16: {
            uint32_t h = static_cast<uint32_t>(pixelIndex(g, 16, x, y)) & kHalfMask;
            uint32_t shift = (h & 1) * 16;
            uint32_t& w = mem[h >> 1];
            w = (w & ~(0xFFFFu << shift)) | ((value & 0xFFFFu) << shift);
            break;
        }
        case 8: {
            uint32_t b = static_cast<uint32_t>(pixelIndex(g, 8, x, y)) & kByteMask;
            uint32_t shift = (b & 3) * 8;
            uint32_t& w = mem[b >> 2];
            w = (w & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
            break;
        }
        case 4: {
            uint32_t n = static_cast<uint32_t>(pixelIndex(g, 4, x, y)) & kNibbleMask;
            uint32_t shift = (n & 7) * 4;
            uint32_t& w = mem[n >> 3];
            w = (w & ~(0xFu << shift)) | ((value & 0xFu) << shift);
            break;
        }
        default:
            break;
    }
}

}  // namespace console::gs
