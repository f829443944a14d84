// Drawing in horizontal bands on several threads (see bands.h): the helper threads, their job
// rings, the split of a primitive's rows and the checks that keep the threads' words apart.
#include "gs/bands.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <variant>

#include "gs/memory_layout.h"
#include "gs/pixel_batch.h"
#include "gs/quiet_thread.h"
#include "gs/thread_wait.h"

namespace console::gs {

namespace {

// Pauses a waiting thread spins before it sleeps: a helper usually gets its next job within
// a few microseconds, and a futex wake costs more than that.
constexpr int kSpinRounds = 2000;

// Steps a plan from row `row` to the next, as the loops do.
void stepRow(RowPlan& p, int64_t row) {
    p.longEdge.next();
    if (row < p.switchRow) {
        p.upperEdge.next();
    } else {
        p.lowerEdge.next();
    }
    for (RowStepper* s : {&p.r, &p.g, &p.b, &p.a, &p.z, &p.u, &p.v, &p.fog}) {
        s->next();
    }
    p.s.next();
    p.t.next();
    p.q.next();
}

}  // namespace

void BandMap::deal(int count) {
    // In turn: every thread has slots all over the frame, whatever the frame draws where.
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        owner_[slot] = static_cast<uint8_t>(slot % static_cast<std::size_t>(count));
    }
}

bool BandMap::reaches(int64_t begin, int64_t end, int band) const {
    for (int64_t slot = begin >> kRowShift; slot <= (end - 1) >> kRowShift; ++slot) {
        if (owner_[static_cast<std::size_t>(slot) & (kSlots - 1)] == band) {
            return true;
        }
    }
    return false;
}

void drawBandRows(const SpanContext& ctx, RowsFunction rows, const RowPlan& plan,
                  const BandMap& map, int band) {
    // The end of the band's last run: the rows after it need no stepping.
    int64_t stop = plan.rowBegin;
    map.forRuns(plan.rowBegin, plan.rowEnd, band, [&](int64_t, int64_t y1) { stop = y1; });
    RowPlan cursor = plan;
    int64_t row = plan.rowBegin;
    map.forRuns(plan.rowBegin, stop, band, [&](int64_t y0, int64_t y1) {
        for (; row < y0; ++row) {
            stepRow(cursor, row);
        }
        RowPlan part = cursor;
        part.rowBegin = y0;
        part.rowEnd = y1;
        rows(ctx, part);
        if (y1 < stop) {
            for (; row < y1; ++row) {
                stepRow(cursor, row);
            }
        }
    });
}

// What a helper is given, in order.
namespace {
struct StateJob {
    DrawState st;
    SpanContext ctx;
    RowsFunction rows = nullptr;
    RectsFunction rects = nullptr;
};
struct RowsJob {
    uint8_t flat[4];
    RowPlan plan;
};
struct FillJob {
    uint8_t flat[4];
    int x0, y0, x1, y1;
    uint32_t z;
};
struct SyncJob {};
using Job = std::variant<SyncJob, StateJob, RowsJob, FillJob>;

void setFlat(SpanContext& ctx, const uint8_t (&flat)[4]) {
    ctx.flatR = flat[0];
    ctx.flatG = flat[1];
    ctx.flatB = flat[2];
    ctx.flatA = flat[3];
}
void getFlat(const SpanContext& ctx, uint8_t (&flat)[4]) {
    flat[0] = ctx.flatR;
    flat[1] = ctx.flatG;
    flat[2] = ctx.flatB;
    flat[3] = ctx.flatA;
}
}  // namespace

// One helper thread and its ring of jobs: one producer (the GS thread) and one consumer.
class Bands::Helper {
  public:
    Helper(int band, const BandMap& map)
        : band_(band),
          map_(map),
          ring_(std::make_unique<Job[]>(kCapacity)),
          thread_(startQuietThread("blockbreak-band", [this] { run(); })) {}
    ~Helper() {
        show();
        stop_.store(true);
        worker_.wake();
        thread_.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // The GS thread's notes: whether the helper has the current state, and whether it has
    // been given anything to draw since the last sync.
    bool hasState = false;
    bool drawing = false;

    // Queues a job, waiting for room. The helper's progress is read only when the room last
    // seen is used up: each read of a word the other thread writes moves its cache line.
    template <class T>
    T& next() {
        if (produced_ == roomEnd_) {
            show();
            owner_.waitUntil(kSpinRounds, [&] { return produced_ - tail_.load() < kCapacity; });
            roomEnd_ = tail_.load() + kCapacity;
        }
        return ring_[produced_ & (kCapacity - 1)].emplace<T>();
    }
    // Hands the job over; the helper sees jobs a few at a time (see show()).
    void publish() {
        if (++produced_ - shown_ >= kShowEvery)
            show();
    }
    // Waits until every queued job is done.
    void waitIdle() {
        show();
        owner_.waitUntil(kSpinRounds, [&] { return tail_.load() == produced_; });
    }

  private:
    static constexpr uint32_t kCapacity = 256;
    // Jobs are shown to the helper this many at a time, or when the GS thread waits for it:
    // a store that the spinning helper reads costs the producer a cache line round trip,
    // longer than queuing a small triangle. A job left unshown only waits for the next
    // primitive or sync, which every look at memory makes first.
    static constexpr uint32_t kShowEvery = 8;

    void show() {
        if (shown_ == produced_)
            return;
        shown_ = produced_;
        head_.store(produced_);
        worker_.wake();
    }

    void run() {
        uint32_t consumed = 0;
        for (;;) {
            worker_.waitUntil(kSpinRounds,
                              [&] { return head_.load() != consumed || stop_.load(); });
            const uint32_t published = head_.load();
            if (consumed == published) {
                return;  // stopped
            }
            for (; consumed != published; ++consumed) {
                std::visit([this](auto& job) { execute(job); }, ring_[consumed & (kCapacity - 1)]);
                tail_.store(consumed + 1);
                owner_.wake();
            }
        }
    }

    void execute(const SyncJob&) { pending_.flush(); }
    void execute(const StateJob& job) {
        pending_.flush();
        state_ = job.st;
        ctx_ = job.ctx;
        ctx_.st = &state_;
        ctx_.pending = job.ctx.pending != nullptr ? &pending_ : nullptr;
        rows_ = job.rows;
        rects_ = job.rects;
    }
    void execute(const RowsJob& job) {
        setFlat(ctx_, job.flat);
        drawBandRows(ctx_, rows_, job.plan, map_, band_);
    }
    void execute(const FillJob& job) {
        setFlat(ctx_, job.flat);
        map_.forRuns(job.y0, job.y1, band_, [&](int64_t y0, int64_t y1) {
            rects_(ctx_, job.x0, static_cast<int>(y0), job.x1, static_cast<int>(y1), job.z);
        });
    }

    const int band_;
    const BandMap& map_;
    std::unique_ptr<Job[]> ring_;
    uint32_t produced_ = 0;  // jobs queued, shown or not
    uint32_t shown_ = 0;     // the producer's own copy of head_
    uint32_t roomEnd_ = 0;   // produced_ may reach this without looking at tail_ again
    alignas(64) std::atomic<uint32_t> head_{0};
    alignas(64) std::atomic<uint32_t> tail_{0};
    alignas(64) Sleeper worker_;
    alignas(64) Sleeper owner_;
    std::atomic<bool> stop_{false};
    // The helper thread's own.
    DrawState state_;
    SpanContext ctx_;
    RowsFunction rows_ = nullptr;
    RectsFunction rects_ = nullptr;
    PendingPixels pending_;
    std::thread thread_;
};

namespace {

// The largest coordinate an axis's wrap gives, or -1 when it is not small.
int64_t largestCoordinate(const AxisWrap& w) {
    const int64_t largest =
        w.andMask == ~0u ? (int64_t{w.hi} | w.orMask) : int64_t{w.andMask | w.orMask};
    return largest >= 0 && largest <= 2047 ? largest : -1;
}

// The words a state's primitives write (frame, depth) and read (texture).
struct Layout {
    Bands::Region frame, depth, texture;
    bool hasDepth = false, hasTexture = false;
};

// The layout of a state whose rows keep apart (see bands.h); false for any other.
bool layoutOf(const DrawState& st, Layout& l) {
    const uint64_t stride = st.frame.stride;
    if (storageBits(st.framePsm) != 32 || st.scissorX1 >= static_cast<int64_t>(stride) ||
        st.scissorY0 > st.scissorY1) {
        return false;
    }
    const uint64_t rows = static_cast<uint64_t>(st.scissorY1 - st.scissorY0 + 1);
    const uint64_t length = rows * stride;
    if (length >= kLocalMemoryWords) {
        return false;
    }
    auto buffer = [&](const BufferGeometry& g) {
        const uint32_t first =
            static_cast<uint32_t>(pixelIndex(g, 32, 0, static_cast<uint32_t>(st.scissorY0))) &
            kWordMask;
        return Bands::Region{first, length, g.baseWord, g.stride};
    };
    l.frame = buffer(st.frame);
    l.hasDepth = st.zte;
    if (l.hasDepth) {
        if (storageBits(st.zpsm) != 32 || st.zbuf.stride != st.frame.stride) {
            return false;
        }
        l.depth = buffer(st.zbuf);
        // The same words (each pixel's colour and depth in one word) or apart.
        if (l.depth.base != l.frame.base && l.depth.meets(l.frame)) {
            return false;
        }
    }
    l.hasTexture = st.textured;
    if (l.hasTexture) {
        const int64_t u = largestCoordinate(st.tex.wrapU), v = largestCoordinate(st.tex.wrapV);
        if (u < 0 || v < 0) {
            return false;
        }
        const uint64_t texels =
            static_cast<uint64_t>(v) * st.tex.geometry.stride + static_cast<uint64_t>(u) + 1;
        const uint64_t words = (texels * static_cast<uint64_t>(storageBits(st.tex.psm)) + 31) / 32;
        l.texture = {st.tex.geometry.baseWord, words + 1, 0, 0};
        if (l.texture.meets(l.frame) || (l.hasDepth && l.texture.meets(l.depth))) {
            return false;
        }
    }
    return true;
}

}  // namespace

Bands::Bands(int count) : count_(std::clamp(count, 2, kMaxCount)) {
    map_.deal(count_);
    for (int band = 1; band < count_; ++band) {
        helpers_.push_back(std::make_unique<Helper>(band, map_));
    }
}

Bands::~Bands() = default;

bool Bands::prepare(const DrawState& st, const SpanContext& ctx, RowsFunction rows,
                    RectsFunction rects) {
    Layout l;
    if (!layoutOf(st, l)) {
        sync();
        return false;
    }
    // Another thread may still write what this state reads, read what it writes, or write
    // the same words through another view of them (where rows fall into other bands).
    auto clashes = [&] {
        for (const Region& w : written_) {
            if (l.hasTexture && l.texture.meets(w)) {
                return true;
            }
            for (const Region* own : {&l.frame, l.hasDepth ? &l.depth : nullptr}) {
                if (own != nullptr && own->meets(w) && !own->sameView(w)) {
                    return true;
                }
            }
        }
        for (const Region& r : read_) {
            if (l.frame.meets(r) || (l.hasDepth && l.depth.meets(r))) {
                return true;
            }
        }
        return false;
    };
    constexpr std::size_t kMostRegions = 16;
    if (clashes() || written_.size() + 2 > kMostRegions || read_.size() + 1 > kMostRegions) {
        sync();
    }
    auto note = [](std::vector<Region>& list, const Region& r) {
        const bool known = std::any_of(list.begin(), list.end(), [&](const Region& o) {
            return o.first == r.first && o.length == r.length && o.sameView(r);
        });
        if (!known) {
            list.push_back(r);
        }
    };
    note(written_, l.frame);
    if (l.hasDepth) {
        note(written_, l.depth);
    }
    if (l.hasTexture) {
        note(read_, l.texture);
    }
    // The helpers take the state with their first primitive of it.
    state_ = st;
    stateContext_ = ctx;
    stateRows_ = rows;
    stateRects_ = rects;
    for (auto& helper : helpers_) {
        helper->hasState = false;
    }
    return true;
}

Bands::Helper& Bands::helperFor(int band) {
    Helper& helper = *helpers_[static_cast<std::size_t>(band - 1)];
    if (!helper.hasState) {
        StateJob& job = helper.next<StateJob>();
        job.st = state_;
        job.ctx = stateContext_;
        job.rows = stateRows_;
        job.rects = stateRects_;
        helper.publish();
        helper.hasState = true;
    }
    helper.drawing = true;
    return helper;
}

void Bands::drawRows(const SpanContext& ctx, RowsFunction rows, RowPlan& plan) {
    for (int band = 1; band < count_; ++band) {
        if (map_.reaches(plan.rowBegin, plan.rowEnd, band)) {
            Helper& helper = helperFor(band);
            RowsJob& job = helper.next<RowsJob>();
            getFlat(ctx, job.flat);
            job.plan = plan;
            helper.publish();
        }
    }
    if (!map_.reaches(plan.rowBegin, plan.rowEnd, 0)) {
        return;
    }
    if ((plan.rowBegin >> BandMap::kRowShift) == ((plan.rowEnd - 1) >> BandMap::kRowShift)) {
        rows(ctx, plan);  // all in one slot of band 0
    } else {
        drawBandRows(ctx, rows, plan, map_, 0);
    }
}

void Bands::fillRect(const SpanContext& ctx, RectsFunction rects, int x0, int y0, int x1, int y1,
                     uint32_t z) {
    for (int band = 1; band < count_; ++band) {
        if (map_.reaches(y0, y1, band)) {
            Helper& helper = helperFor(band);
            FillJob& job = helper.next<FillJob>();
            getFlat(ctx, job.flat);
            job.x0 = x0;
            job.y0 = y0;
            job.x1 = x1;
            job.y1 = y1;
            job.z = z;
            helper.publish();
        }
    }
    map_.forRuns(y0, y1, 0, [&](int64_t a, int64_t b) {
        rects(ctx, x0, static_cast<int>(a), x1, static_cast<int>(b), z);
    });
}

void Bands::sync() {
    // A helper that has drawn nothing since the last sync has nothing to finish.
    for (auto& helper : helpers_) {
        if (helper->drawing) {
            helper->next<SyncJob>();
            helper->publish();
        }
    }
    for (auto& helper : helpers_) {
        if (helper->drawing) {
            helper->waitIdle();
            helper->drawing = false;
        }
    }
    written_.clear();
    read_.clear();
}

}  // namespace console::gs
