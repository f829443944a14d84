// Vector unit 1 of the console stand-in: its 16 KiB data memory, the VIF1 registers and code
// interpreter, and the native microprogram that MSCAL runs. GIF output (XGKICK and DIRECT)
// goes to the GS through a sink that tests may replace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gs/gs.h"

namespace console::vu {

using console::gs::Quadword;

// One quadword of VU data memory, seen as four 32-bit lanes (x, y, z, w).
struct VuQuad {
    std::array<uint32_t, 4> w{};
    float f(int lane) const;
};

class Vu1;
// A native microprogram: runs from MSCAL address (in 8-byte units) on the unit's memory.
using Microprogram = void (*)(Vu1& unit, uint32_t startAddress);

// The microprogram of an object's program id; null when the id is unknown.
Microprogram findMicroprogram(uint32_t programId);

using GifSink = std::function<void(std::span<const Quadword>)>;

class Vu1 {
  public:
    static constexpr std::size_t kMemoryQuadwords = 1024;  // 16 KiB

    // GIF output goes to `gs` unless a sink is set.
    explicit Vu1(gs::Gs& gs);

    // Power-on state: memory and VIF registers cleared, no microprogram loaded.
    void reset();

    // Loads the microprogram that MSCAL will run (done for the object of each DMA chain).
    void setProgram(uint32_t programId);
    uint32_t program() const { return programId_; }

    // Runs a stream of VIF codes and their data. The stream is laid out in quadwords as the
    // DMA controller hands it over, so DIRECT data starts on a quadword boundary. Returns
    // false, after a one-line message on standard error, at the first bad code.
    bool runVif(std::span<const uint32_t> words);

    std::span<VuQuad, kMemoryQuadwords> memory() { return memory_; }
    std::span<const VuQuad, kMemoryQuadwords> memory() const { return memory_; }

    // Where GIF packets go; the unit's GS by default.
    void setGifSink(GifSink sink);
    void sendGif(std::span<const Quadword> packet);

    // Scratch space for the microprogram's GIF packets, kept to avoid allocating per batch.
    std::vector<Quadword>& gifBuffer() { return gifBuffer_; }
    // Where the DMA controller gathers a chain's words before the VIF runs them.
    std::vector<uint32_t>& chainBuffer() { return chainBuffer_; }

    // VIF registers the interpreter keeps (read by tests and MSCAL).
    struct VifRegisters {
        uint32_t cl = 1, wl = 1;  // STCYCL
        uint32_t mode = 0;        // STMOD
        uint32_t mask = 0;        // STMASK
        std::array<uint32_t, 4> row{}, col{};
        uint32_t base = 0, offset = 0, tops = 0, top = 0, itops = 0, itop = 0;
        bool dbf = false;
        uint32_t mark = 0;
        uint32_t lastCallAddress = 0;
    };
    const VifRegisters& vif() const { return vif_; }

  private:
    bool unpack(uint32_t code, std::span<const uint32_t> data, std::size_t& used);
    void callProgram(uint32_t address);

    std::array<VuQuad, kMemoryQuadwords> memory_{};
    VifRegisters vif_;
    uint32_t programId_ = 0;
    Microprogram microprogram_ = nullptr;
    gs::Gs& gs_;
    GifSink sink_;
    std::vector<Quadword> gifBuffer_;
    std::vector<Quadword> directBuffer_;
    std::vector<uint32_t> chainBuffer_;
};

}  // namespace console::vu
