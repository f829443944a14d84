// The host's speakers through SDL2 audio: one SDL audio device per console sound device, so
// both play at once and the host mixes them. No audio device on the host means silence,
// never an error.
#pragma once

#include <SDL.h>

#include <map>

#include "devices/sound_sink.h"

namespace console::devices {

// Mutes the host's audio (the window's M key) from any thread: the devices go on taking and
// timing their sound as before, but nothing more is heard until it is unmuted.
void setHostAudioMuted(bool muted);
bool hostAudioMuted();

// Ends SDL for the process (SDL_Quit) once none of its parts is in use: what SDL keeps for
// the process (its event queue, its hints) is freed by whichever of the window and the audio
// ends last. Each calls it after taking its own part down.
void endSdlIfUnused();

class SdlAudioSink final : public SoundSink {
  public:
    // Starts SDL's audio part at once: the sound card makes its sinks when the game first
    // opens a sound device, before the window thread starts SDL's video, so the two never
    // start SDL parts at the same time.
    SdlAudioSink();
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

    SDL_AudioDeviceID outputFor(int device, const DspFormat& format);

    enum class State { ready, unavailable };
    State state_ = State::unavailable;
    bool ownsAudio_ = false;
    std::map<int, Output> outputs_;
};

}  // namespace console::devices
