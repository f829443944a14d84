// Pixel types of the GS storage modes, the table from storage-mode code to pixel type, and the
// 128-byte aligned buffers that carry a rectangle between main and graphics memory.
#ifndef GFXPIXEL_H
#define GFXPIXEL_H

#include <stddef.h>
#include <stdint.h>

#include <memory>

// Every type is a plain record of bytes: no padding, alignment 1, so an array of them has
// exactly the layout of a transferred rectangle and may start at any byte address. The 16-bit
// types keep their value as two bytes, low byte first, whatever the host's byte order.

// PSMCT32: red, green, blue, alpha.
struct V32RGBA {
    unsigned char r, g, b, a;
    int GetR() const { return r; }
    int GetG() const { return g; }
    int GetB() const { return b; }
    // The alpha byte is left alone: it belongs to the frame buffer, not to the picture.
    void SetRGB(int ir, int ig, int ib) {
        r = (unsigned char)ir;
        g = (unsigned char)ig;
        b = (unsigned char)ib;
    }
};

// PSMCT24 and pictures read from files: red, green, blue.
struct V24RGB {
    unsigned char r, g, b;
    int GetR() const { return r; }
    int GetG() const { return g; }
    int GetB() const { return b; }
    void SetRGB(int ir, int ig, int ib) {
        r = (unsigned char)ir;
        g = (unsigned char)ig;
        b = (unsigned char)ib;
    }
};

// PSMCT16 and PSMCT16S: red in bits 0-4, green 5-9, blue 10-14, alpha bit 15.
struct V16RGBA5551 {
    unsigned char v[2];
    int Value() const { return v[0] | (v[1] << 8); }
    void SetValue(int x) {
        v[0] = (unsigned char)(x & 0xff);
        v[1] = (unsigned char)((x >> 8) & 0xff);
    }
    // Each channel reads as its 5 bits times 8; the alpha bit is not read.
    int GetR() const { return (Value() & 0x1f) << 3; }
    int GetG() const { return (Value() & 0x3e0) >> 2; }
    int GetB() const { return (Value() & 0x7c00) >> 7; }
    // Keeps the top 5 bits of each channel; the alpha bit becomes 0.
    void SetRGB(int r, int g, int b) {
        SetValue(((b << 7) & 0x7c00) | ((g << 2) & 0x3e0) | ((r >> 3) & 0x1f));
    }
};

// PSMZ32: a 32-bit depth value. Read as grey, its low byte.
struct Z32 {
    unsigned char z[4];
    int GetR() const { return z[0]; }
    int GetG() const { return z[0]; }
    int GetB() const { return z[0]; }
    // Each channel lands in the low byte in turn, so it ends as blue; bytes 1-3 stay.
    void SetRGB(int r, int g, int b) {
        z[0] = (unsigned char)r;
        z[0] = (unsigned char)g;
        z[0] = (unsigned char)b;
    }
};

// PSMZ24: a 24-bit depth value. Read as grey, its high byte.
struct Z24 {
    unsigned char z[3];
    int GetR() const { return z[2]; }
    int GetG() const { return z[2]; }
    int GetB() const { return z[2]; }
    void SetRGB(int r, int g, int b) {
        z[0] = (unsigned char)r;
        z[1] = (unsigned char)g;
        z[2] = (unsigned char)b;
    }
};

// PSMZ16 and PSMZ16S: a 16-bit depth value. Read as grey, its low byte.
struct Z16 {
    unsigned char z[2];
    int Value() const { return z[0] | (z[1] << 8); }
    int GetR() const { return z[0]; }
    int GetG() const { return z[0]; }
    int GetB() const { return z[0]; }
    // The 5:5:5 packing of V16RGBA5551 with red and blue exchanged (red highest).
    void SetRGB(int r, int g, int b) {
        const int x = ((r << 7) & 0x7c00) | ((g << 2) & 0x3e0) | ((b >> 3) & 0x1f);
        z[0] = (unsigned char)(x & 0xff);
        z[1] = (unsigned char)((x >> 8) & 0xff);
    }
};

static_assert(sizeof(V32RGBA) == 4 && alignof(V32RGBA) == 1);
static_assert(sizeof(V24RGB) == 3 && alignof(V24RGB) == 1);
static_assert(sizeof(V16RGBA5551) == 2 && alignof(V16RGBA5551) == 1);
static_assert(sizeof(Z32) == 4 && alignof(Z32) == 1);
static_assert(sizeof(Z24) == 3 && alignof(Z24) == 1);
static_assert(sizeof(Z16) == 2 && alignof(Z16) == 1);

// Which of the six pixel types a storage mode uses.
enum LQZ_PIXELKIND {
    LQZ_PIX_V32RGBA,
    LQZ_PIX_V24RGB,
    LQZ_PIX_V16RGBA5551,
    LQZ_PIX_Z32,
    LQZ_PIX_Z24,
    LQZ_PIX_Z16,
};

// One row of the storage-mode table.
struct LQZ_PSMINFO {
    long psm;            // GS storage-mode code
    LQZ_PIXELKIND kind;  // in-memory pixel type
    long bytes;          // bytes per pixel, also the row stride per pixel
    long extra;          // extra elements of a transfer buffer: always more than 128 bytes
};

// The table row of a storage-mode code, or null for a mode the library does not handle.
const LQZ_PSMINFO* lqzFindPsm(long psm);

// Calls fn with a value-initialised pixel of the kind's type, so the caller can instantiate a
// template on it: lqzWithPixelType(kind, [&](auto pixel) { use<decltype(pixel)>(); }).
template <class Fn>
decltype(auto) lqzWithPixelType(LQZ_PIXELKIND kind, Fn&& fn) {
    switch (kind) {
        case LQZ_PIX_V32RGBA:
            return fn(V32RGBA{});
        case LQZ_PIX_V24RGB:
            return fn(V24RGB{});
        case LQZ_PIX_V16RGBA5551:
            return fn(V16RGBA5551{});
        case LQZ_PIX_Z32:
            return fn(Z32{});
        case LQZ_PIX_Z24:
            return fn(Z24{});
        case LQZ_PIX_Z16:
            break;
    }
    return fn(Z16{});
}

// Offset in bytes from an array's address to the first 128-byte boundary strictly after it:
// 1 to 128. The GS transfers want their pixels on such a boundary.
inline uintptr_t lqzTransferOffset(uintptr_t address) {
    return ((address & ~(uintptr_t)127) + 128) - address;
}

// The buffer of one transfer: count pixels plus the mode's extra elements, zero-filled (the
// bytes SetRGB leaves alone, such as the alpha of V32RGBA, read as 0), with the rectangle's
// pixels from the first 128-byte boundary past the array's start. Freed with the object.
template <class T>
class lqzTransferBuffer {
  public:
    lqzTransferBuffer(size_t count, size_t extra)
        : array_(new unsigned char[(count + extra) * sizeof(T)]()) {
        const uintptr_t a = (uintptr_t)array_.get();
        start_ = (T*)(array_.get() + lqzTransferOffset(a));
    }
    T* start() const { return start_; }

  private:
    std::unique_ptr<unsigned char[]> array_;
    T* start_;
};

#endif  // GFXPIXEL_H
