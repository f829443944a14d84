// Sound capture: a WAV file that receives what the sound devices play. Each device's output is
// gathered until it runs dry and then appended whole, so a sound is one unbroken stretch of
// the file even while the other device plays at the same time; silence between sounds is not
// recorded. The header is rewritten after every append, so the file stays a valid WAV file
// even when the process is killed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/sound_sink.h"

namespace console::devices {

// Writes the canonical 44-byte header of a PCM WAV file.
void writeWavHeader(std::FILE* file, const DspFormat& format, uint32_t dataBytes);

class WavCapture final : public SoundSink {
  public:
    // Creates the file at once (a valid, empty WAV file). On failure one message goes to
    // standard error and the capture records nothing.
    explicit WavCapture(const std::string& path);

    void play(int device, const DspFormat& format, std::span<const uint8_t> bytes) override;
    void runEnded(int device) override;

  private:
    struct Run {
        DspFormat format;
        std::vector<uint8_t> bytes;
    };
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, FileCloser> file_;
    std::map<int, Run> runs_;
    // The file's format is that of the first sound recorded; sounds in another format are
    // recorded as they are.
    bool formatFixed_ = false;
    DspFormat format_;
    uint32_t dataBytes_ = 0;
};

}  // namespace console::devices
