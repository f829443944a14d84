// Sound devices heard through SDL2 audio.
#include "platform/desktop/sdl_audio.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace console::devices {
namespace {

// Silence queued ahead of a sound that starts on an empty queue, so the bursts the sound card
// delivers every few milliseconds never leave the host's audio callback short.
constexpr int kLeadMilliseconds = 40;
// A queue longer than this means the host plays slower than the devices: start afresh.
constexpr int kMaxQueuedMilliseconds = 500;

SDL_AudioFormat sdlFormat(const DspFormat& format) {
    return format.format == AFMT_S16_LE ? AUDIO_S16LSB : AUDIO_U8;
}

std::atomic<bool> gMuted{false};

}  // namespace

void setHostAudioMuted(bool muted) {
    gMuted.store(muted);
}

bool hostAudioMuted() {
    return gMuted.load();
}

void endSdlIfUnused() {
    // The window's thread and the sound card's owner may end at the same time.
    static std::mutex ending;
    const std::lock_guard lock(ending);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0 && SDL_GetCurrentAudioDriver() == nullptr)
        SDL_Quit();
}

SdlAudioSink::~SdlAudioSink() {
    for (auto& [device, output] : outputs_)
        SDL_CloseAudioDevice(output.id);
    if (ownsAudio_) {
        SDL_AudioQuit();
        endSdlIfUnused();
    }
}

// SDL's audio part is started on its own (SDL_AudioInit, not SDL_InitSubSystem), which leaves
// the subsystems the window shares with it (events) to the window.
SdlAudioSink::SdlAudioSink() {
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_GetCurrentAudioDriver() != nullptr) {
        state_ = State::ready;
    } else if (SDL_AudioInit(nullptr) == 0) {
        ownsAudio_ = true;
        state_ = State::ready;
    }
    // A host without any output device stays silent rather than trying to open one.
    if (state_ == State::ready && SDL_GetNumAudioDevices(0) == 0)
        state_ = State::unavailable;
}

SDL_AudioDeviceID SdlAudioSink::outputFor(int device, const DspFormat& format) {
    Output& output = outputs_[device];
    if (output.id != 0 && output.format == format)
        return output.id;
    if (output.id != 0)
        SDL_CloseAudioDevice(output.id);
    SDL_AudioSpec want{};
    want.freq = format.speed;
    want.format = sdlFormat(format);
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 512;
    SDL_AudioSpec have{};
    output.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    output.format = format;
    if (output.id != 0)
        SDL_PauseAudioDevice(output.id, 0);
    return output.id;
}

void SdlAudioSink::play(int device, const DspFormat& format, std::span<const uint8_t> bytes) {
    if (state_ != State::ready)
        return;
    const SDL_AudioDeviceID id = outputFor(device, format);
    if (id == 0)
        return;
    const Uint32 perMs = static_cast<Uint32>(format.bytesPerSecond() / 1000);
    const Uint32 queued = SDL_GetQueuedAudioSize(id);
    if (hostAudioMuted()) {
        // What is queued stops at once; the sound written meanwhile is dropped.
        if (queued > 0)
            SDL_ClearQueuedAudio(id);
        return;
    }
    if (queued > perMs * kMaxQueuedMilliseconds)
        SDL_ClearQueuedAudio(id);
    if (queued == 0) {
        const std::vector<uint8_t> lead(perMs * kLeadMilliseconds, format.silenceByte());
        SDL_QueueAudio(id, lead.data(), static_cast<Uint32>(lead.size()));
    }
    SDL_QueueAudio(id, bytes.data(), static_cast<Uint32>(bytes.size()));
}

}  // namespace console::devices
