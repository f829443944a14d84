// Sound capture into a WAV file.
#include "devices/wav_capture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace console::devices {
namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Largest data size that keeps the RIFF size within 32 bits.
constexpr uint32_t kMaxData = std::numeric_limits<uint32_t>::max() - 36;

}  // namespace

void writeWavHeader(std::FILE* file, const DspFormat& format, uint32_t dataBytes) {
    std::array<uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], static_cast<uint32_t>(format.channels));
    put32(&h[24], static_cast<uint32_t>(format.speed));
    put32(&h[28], static_cast<uint32_t>(format.bytesPerSecond()));
    put16(&h[32], static_cast<uint32_t>(format.bytesPerFrame()));
    put16(&h[34], format.format == AFMT_S16_LE ? 16 : 8);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    std::fwrite(h.data(), 1, h.size(), file);
}

WavCapture::WavCapture(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) {
        std::fprintf(stderr, "blockbreak: cannot write sound capture %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return;
    }
    writeWavHeader(file_.get(), format_, 0);
    std::fflush(file_.get());
}

void WavCapture::play(int device, const DspFormat& format, std::span<const uint8_t> bytes) {
    if (!file_)
        return;
    Run& run = runs_[device];
    if (run.bytes.empty())
        run.format = format;
    run.bytes.insert(run.bytes.end(), bytes.begin(), bytes.end());
}

void WavCapture::runEnded(int device) {
    const auto found = runs_.find(device);
    if (!file_ || found == runs_.end())
        return;
    Run run = std::move(found->second);
    runs_.erase(found);
    if (!formatFixed_) {
        format_ = run.format;
        formatFixed_ = true;
    }
    const std::size_t room = kMaxData - dataBytes_;
    const std::size_t size = std::min(run.bytes.size(), room);
    std::fseek(file_.get(), 0, SEEK_END);
    std::fwrite(run.bytes.data(), 1, size, file_.get());
    dataBytes_ += static_cast<uint32_t>(size);
    std::fseek(file_.get(), 0, SEEK_SET);
    writeWavHeader(file_.get(), format_, dataBytes_);
    std::fflush(file_.get());
}

}  // namespace console::devices
