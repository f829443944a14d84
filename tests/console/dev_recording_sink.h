// A sound-card output that records what each device plays, sound by sound, for tests.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "devices/sound_sink.h"

namespace devtest {

// One run of a device: the bytes of every play() until runEnded(). Its format is set by the play()
// that opened the entry, so a later format change within the run is not recorded.
struct PlayedSound {
    int device = 0;
    console::devices::DspFormat format;
    std::vector<uint8_t> bytes;
    bool ended = false;
};

class SoundLog {
  public:
    // Returns a copy made under the lock, so a test reads a consistent list while play() may still
    // be appending.
    std::vector<PlayedSound> sounds() {
        std::lock_guard lock(mutex_);
        return sounds_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        sounds_.clear();
    }

  private:
    friend class RecordingSink;
    std::mutex mutex_;
    std::vector<PlayedSound> sounds_;
};

class RecordingSink final : public console::devices::SoundSink {
  public:
    explicit RecordingSink(std::shared_ptr<SoundLog> log) : log_(std::move(log)) {}

    void play(int device, const console::devices::DspFormat& format,
              std::span<const uint8_t> bytes) override {
        std::lock_guard lock(log_->mutex_);
        PlayedSound* open = nullptr;
        // Finds the device's last unended sound to extend; after runEnded() none is left open, so
        // the next play() starts a new entry.
        for (auto& sound : log_->sounds_) {
            if (sound.device == device && !sound.ended)
                open = &sound;
        }
        if (open == nullptr) {
            open = &log_->sounds_.emplace_back();
            open->device = device;
            open->format = format;
        }
        open->bytes.insert(open->bytes.end(), bytes.begin(), bytes.end());
    }

    void runEnded(int device) override {
        std::lock_guard lock(log_->mutex_);
        // Ends every sound of the device, not only the newest one.
        for (auto& sound : log_->sounds_) {
            if (sound.device == device)
                sound.ended = true;
        }
    }

  private:
    std::shared_ptr<SoundLog> log_;
};

}  // namespace devtest
