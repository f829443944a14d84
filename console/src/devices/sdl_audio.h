// The host's speakers through SDL2 audio: one SDL audio device per console sound device, so
// both play at once and the host mixes them. No audio device on the host means silence,
// never an error.
#pragma once

#include <SDL.h>

#include <map>

#include "devices/sound_sink.h"

namespace console::devices {

class SdlAudioSink final : public SoundSink {
  public:
    SdlAudioSink() = default;
    ~SdlAudioSink() override;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;

    void play(int device, const DspFormat& format, std::span<const uint8_t> bytes) override;
    void runEnded(int) override {}

  private:
    struct Output {
        SDL_AudioDeviceID id = 0;
        DspFormat format;
    };

    bool ready();
    SDL_AudioDeviceID outputFor(int device, const DspFormat& format);

    enum class State { untried, ready, unavailable };
    State state_ = State::untried;
    bool ownsAudio_ = false;
    std::map<int, Output> outputs_;
};

}  // namespace console::devices
