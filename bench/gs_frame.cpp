// Frame benchmark of the GS: one typical game frame (clear, 39 textured and lit models, 200
// font sprites) sent through Gs::sendGif, at 640x480 and 1280x1024, drawn on the caller's
// thread, on the GS's own thread (sent, then drained) and on the GS thread in two bands
// (one helper thread). CPU times are the whole process's, as for the llvmpipe peer
// (gl_frame).
#include <benchmark/benchmark.h>

#include <span>

#include "gs_frame_scene.h"

namespace {

using console::gs::Gs;
using console::gs::Quadword;

using gsbench::sendAll;

using Build = std::vector<Quadword> (*)(gsbench::FrameSize);

// Times sending build's packets; first (not timed) come the textures and, where given, the
// packets of `before` (the state the timed packets draw in).
void frame(benchmark::State& state, Build build, console::gs::GsOptions options = {},
           Build before = nullptr) {
    const gsbench::FrameSize size{static_cast<int>(state.range(0)),
                                  static_cast<int>(state.range(1))};
    Gs gs(options);
    sendAll(gs, gsbench::setupPackets(size));
    if (before != nullptr) {
        sendAll(gs, before(size));
    }
    const std::vector<Quadword> packets = build(size);
    for (auto _ : state) {
        sendAll(gs, packets);
        benchmark::DoNotOptimize(gs.memory().data());
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}

void BM_GsFrame(benchmark::State& state) {
    frame(state, gsbench::framePackets);
}
void BM_GsFrameThreaded(benchmark::State& state) {
    frame(state, gsbench::framePackets, {.ownThread = true});
}
void BM_GsFrameBands(benchmark::State& state) {
    frame(state, gsbench::framePackets,
          {.ownThread = true, .bands = static_cast<int>(state.range(2))});
}
void BM_GsClear(benchmark::State& state) {
    frame(state, gsbench::clearPackets);
}
void BM_GsModels(benchmark::State& state) {
    frame(state, [](gsbench::FrameSize s) {
        auto out = gsbench::clearPackets(s);
        auto models = gsbench::modelPackets(s);
        out.insert(out.end(), models.begin(), models.end());
        return out;
    });
}
// The glyphs alone, drawn into the frame the clear sets up.
void BM_GsFont(benchmark::State& state) {
    frame(state, gsbench::fontPackets, {}, gsbench::clearPackets);
}

}  // namespace

BENCHMARK(BM_GsFrame)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsFrameThreaded)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsFrameBands)
    ->Args({640, 480, 2})
    ->Args({1280, 1024, 2})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsClear)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsModels)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsFont)->Args({640, 480})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
