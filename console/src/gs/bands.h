// Drawing in horizontal bands on several threads: the GS thread sets up every primitive and
// draws the rows of its own bands; helper threads draw the rows of the others. Bands are slots
// of 16 rows dealt out in turn (BandMap), so that every part of a frame is shared. Each thread
// draws its rows in the order of the primitives and no two threads ever touch the same word
// between two syncs, so the bits are the same as drawing on one thread.
//
// A state's primitives are split only where that holds: 32-bit frame and depth storage, rows
// that do not share words (the scissor inside the buffer's width, no wrap at the end of
// memory), frame and depth buffers that coincide or lie apart, and no texture that another
// thread may still be writing (or a buffer that another thread may still be reading as a
// texture). Anything else first waits for the helpers (sync) and is drawn by the GS thread
// alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gs/memory_layout.h"
#include "gs/raster.h"
#include "gs/rows.h"
#include "gs/span.h"

namespace console::gs {

// Which thread draws each 16-row slot of the window's rows: the slots dealt to the threads
// in turn, thread 0 being the GS thread.
class BandMap {
  public:
    static constexpr int kRowShift = 4;
    static constexpr std::size_t kSlots = 2048 >> kRowShift;

    void deal(int count);
    int ownerOf(int64_t row) const {
        return owner_[static_cast<std::size_t>(row >> kRowShift) & (kSlots - 1)];
    }
    // Whether rows [begin, end) reach band `band`.
    bool reaches(int64_t begin, int64_t end, int band) const;
    // Calls run(y0, y1) for each run of rows of [begin, end) that band `band` draws.
    template <class Run>
    void forRuns(int64_t begin, int64_t end, int band, Run run) const {
        int64_t row = begin;
        while (row < end) {
            const bool mine = ownerOf(row) == band;
            int64_t next = std::min(((row >> kRowShift) + 1) << kRowShift, end);
            while (next < end && (ownerOf(next) == band) == mine) {
                next = std::min(next + (int64_t{1} << kRowShift), end);
            }
            if (mine) {
                run(row, next);
            }
            row = next;
        }
    }

  private:
    std::array<uint8_t, kSlots> owner_{};
};

class Bands {
  public:
    static constexpr int kMaxCount = 8;

    // count bands (2 to kMaxCount): count - 1 helper threads.
    explicit Bands(int count);
    ~Bands();
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;

    // A new drawing state whose loops are rows and rects (or none). True when its primitives
    // may be split; the helpers then take the state in their turn. False after waiting for the
    // helpers: the caller draws the state's primitives alone.
    bool prepare(const DrawState& st, const SpanContext& ctx, RowsFunction rows,
                 RectsFunction rects);

    // The rows of a primitive of the last prepared (split) state, with the primitive's flat
    // colour in ctx: band 0's rows are drawn here, the rest are handed to the helpers.
    void drawRows(const SpanContext& ctx, RowsFunction rows, RowPlan& plan);
    // The same for a rectangle of the state's rects.
    void fillRect(const SpanContext& ctx, RectsFunction rects, int x0, int y0, int x1, int y1,
                  uint32_t z);

    // Waits until the helpers have drawn and written everything they were given.
    void sync();

    // Words [first, first + length) of local memory, wrapping at its end; for a buffer also
    // the view they belong to: a word's row (and so its band) is (word - base) / stride.
    struct Region {
        uint32_t first = 0;
        uint64_t length = 0;
        uint32_t base = 0, stride = 0;

        bool meets(const Region& o) const {
            return !wordRangesDisjoint(first, length, o.first, o.length);
        }
        bool sameView(const Region& o) const { return base == o.base && stride == o.stride; }
    };

  private:
    class Helper;
    Helper& helperFor(int band);

    int count_;
    BandMap map_;                                   // changed only while the helpers are idle
    std::vector<std::unique_ptr<Helper>> helpers_;  // band i + 1
    // Since the last sync: the buffers written (as views: base and stride) and the textures
    // read, as word ranges.
    std::vector<Region> written_;
    std::vector<Region> read_;
    // The last split state, for the helpers that draw a primitive of it.
    DrawState state_;
    SpanContext stateContext_;
    RowsFunction stateRows_ = nullptr;
    RectsFunction stateRects_ = nullptr;
};

// The rows of plan that band `band` draws, drawn with rows(). The plan is stepped row by row
// over the rows of other bands, exactly as the loops step it.
void drawBandRows(const SpanContext& ctx, RowsFunction rows, const RowPlan& plan,
                  const BandMap& map, int band);

}  // namespace console::gs
