// Speed of loading the title picture: ReadImageBMP of a 640x480 BMP into a 640x480 32-bit
// rectangle up to the GS having stored it, and its two main steps (file reading and scaling)
// alone. CPU times are the whole process's (the GS thread included).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "gs/gs.h"
#include "lqzScreencap.h"
#include "pixRake.h"
#include "texBlt.h"

namespace {

constexpr long kW = 640, kH = 480;

// A temporary working directory holding a 640x480 picture, for the life of the program.
class Workspace {
  public:
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        std::vector<V24RGB> pic(kW * kH);
        for (long i = 0; i < kW * kH; i++) {
            pic[i].SetRGB((int)(i % 251), (int)(i / kW % 256), (int)((i * 7) % 256));
        }
        write_bitmap("pic.bmp", pic.data(), kW, kH, kW * 3);
    }
    ~Workspace() {
        std::error_code ec;
        std::filesystem::current_path(dir_.parent_path(), ec);
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::filesystem::path dir_;
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

// Sends standard output to /dev/null while alive: ReadImageBMP prints an address per call.
class QuietStdout {
  public:
    QuietStdout() {
        fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

  private:
    int saved_;
};

void BM_ReadImageBMP(benchmark::State& state) {
    workspace();
    ps2_gs_reset(0, PS2_GS_NOINTERLACE, PS2_GS_VESA, PS2_GS_FRAME, PS2_GS_640x480, PS2_GS_60Hz);
    LPLQZSCREENCAP obj = lqzScreencapCreate();
    lqzScreencap_SetName(obj, "pic.bmp");
    lqzScreencap_SetTextop64F0(obj, PS2_GS_VESA, 0, PS2_GS_640x480);
    {
        QuietStdout quiet;
        for (auto _ : state) {
            benchmark::DoNotOptimize(lqzScreencap_ReadImageBMP(obj));
            // Loaded means in graphics memory: the GS thread has taken the whole transfer.
            console::gs::theGs().drain();
        }
    }
    lqzScreencapRelease(obj);
}
BENCHMARK(BM_ReadImageBMP)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_ReadBitmap(benchmark::State& state) {
    workspace();
    std::vector<V24RGB> pic(kW * kH);
    for (auto _ : state) {
        long w = kW, h = kH, bit = 0, sizeimg = 0;
        benchmark::DoNotOptimize(
            read_bitmap("pic.bmp", pic.data(), &w, &h, kW * 3, &bit, &sizeimg));
    }
}
BENCHMARK(BM_ReadBitmap)->Unit(benchmark::kMillisecond);

void BM_StretchToV32(benchmark::State& state) {
    std::vector<V24RGB> src(kW * kH, V24RGB{10, 200, 30});
    std::vector<V32RGBA> dst(kW * kH);
    for (auto _ : state) {
        t_StretchBltAA2(src.data(), kW, kH, kW * 3, dst.data(), kW, kH, kW * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StretchToV32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
