// The batched pixel loop of the scene's common textured state: a triangle's pixels that pass
// the depth test are first listed with their attributes, row after row, and then shaded
// several at a time across row ends. Small triangles have rows of two or three pixels, too
// short for lanes along one row; a list of the whole triangle fills them.
#pragma once

#include <array>
#include <cstdint>

namespace console::gs {

// Pixels waiting to be shaded. The loops read and shade whole groups of lanes; lanes past
// count hold what earlier pixels left there (zeros at first), which gives texel addresses
// inside local memory like any other value, and only the first count pixels are written.
struct PixelBatch {
    // A batch is shaded once it holds kCapacity pixels or more: a group of pixels listed
    // at once can take it past, up to kCapacity + kLanes - 1.
    static constexpr int kCapacity = 64;
    // The widest group listed at once: eight pixels (AVX2's lanes). AVX-512's sixteen list no
    // faster: rows are short, and a group of sixteen is mostly a partial one.
    static constexpr int kLanes = 8;
    static constexpr int kShadeLanes = 16;  // the widest group shaded at once
    static constexpr int kSlots = kCapacity + kShadeLanes;
    static_assert(kLanes <= kShadeLanes && kCapacity % kShadeLanes == 0);

    // S, T, Q and a zero per pixel (perspective); or U and V as 16.16 integers and two zeros.
    alignas(32) float coords[kSlots * 4]{};
    // The vertex colour in 16.16 fixed point, R, G, B, A per pixel (also when flat: the
    // pixels of several primitives share a batch).
    alignas(32) int32_t colour[kSlots * 4]{};
    alignas(32) uint32_t frameIndex[kSlots]{};
    alignas(32) uint32_t depthIndex[kSlots]{};
    alignas(32) uint32_t depth[kSlots]{};
    int count = 0;
};

// What the shading of a batch reads besides the batch: a 32-bit texture wrapped by plain
// repetition, combined by modulate.
struct BatchShading {
    uint32_t* mem = nullptr;
    uint32_t texBase = 0, texStride = 0;
    uint32_t maskU = 0, maskV = 0;
    float scaleU = 0, scaleV = 0;
    bool tcc = false;
    uint32_t alphaBit = 0;  // FBA
    bool depthWrite = false;
};

// Shades and writes the first batch.count pixels (depth already tested) and empties the
// batch, in the widest lanes the processor runs (the same bits in all). kTex: 1 nearest,
// 2 bilinear; kPersp: STQ coordinates.
template <int kTex, bool kPersp>
void shadeBatch(const BatchShading& sh, PixelBatch& batch);

// Listed pixels not yet written, kept across the primitives of one drawing state so that
// small triangles fill whole batches. Whoever draws or reads local memory by other means
// first calls flush(); so does the destructor. A pixel whose depth word may be waiting to be
// written flushes the batch before its depth is read: each listed pixel stamps its frame and
// depth words (by word index modulo 4096) with the batch's number, so a new batch needs no
// clearing.
class PendingPixels {
  public:
    using Shader = void (*)(const BatchShading&, PixelBatch&);

    PendingPixels() = default;
    PendingPixels(const PendingPixels&) = delete;
    PendingPixels& operator=(const PendingPixels&) = delete;
    ~PendingPixels() { flush(); }

    void flush() {
        if (batch.count > 0) {
            shade(shading, batch);
            if (++current_ == 0) {
                stamps_.fill(0);
                current_ = 1;
            }
        }
    }
    bool mayBeWaiting(uint32_t word) const { return stamps_[word & 4095] == current_; }
    void mark(uint32_t word, bool listed) {
        uint16_t& stamp = stamps_[word & 4095];
        stamp = listed ? current_ : stamp;
    }

    // For the loops that test and mark a group of words at once: the slots of word and the
    // words after it, and the current batch's number. A group must not pass slot 4095; the
    // slots after it are spare, so that a whole group of lanes can be read and written back.
    uint16_t* stampsFrom(uint32_t word) { return stamps_.data() + (word & 4095); }
    uint16_t currentStamp() const { return current_; }

    PixelBatch batch;
    BatchShading shading;  // of the state whose pixels are listed
    Shader shade = nullptr;

  private:
    std::array<uint16_t, 4096 + PixelBatch::kLanes> stamps_{};
    uint16_t current_ = 1;
};

// Writes the shaded colours of the batch's pixels (pixels[i] for pixel i) and their depths.
inline void writeBatch(const BatchShading& sh, const PixelBatch& batch, int first, int n,
                       const uint32_t* pixels) {
    uint32_t* const mem = sh.mem;
    for (int k = 0; k < n; ++k) {
        const int i = first + k;
        mem[batch.frameIndex[i]] = pixels[k];
        if (sh.depthWrite) {
            uint32_t& word = mem[batch.depthIndex[i]];
            word = (word & 0xFF000000u) | batch.depth[i];
        }
    }
}

}  // namespace console::gs
