// The console's sound devices, /dev/dsp and /dev/dsp1. Each open hands the game the write end
// of a pipe whose capacity is the driver's buffer; a console thread drains every pipe at the
// device's playback speed into the sinks (the host's speakers, a capture file). So a
// non-blocking device takes what fits in the buffer and drops the rest, and a blocking one
// makes the writer wait until all but a buffer's worth has played, as a driver does, while the
// game's write() stays a plain system call.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/dsp_format.h"
#include "devices/sound_sink.h"
#include "settings/settings.h"

namespace console::devices {

class SoundCard {
  public:
    // The devices' buffer size, pace, format faults and capture file come from `devices`;
    // `hostAudio` plays them through the host's speakers too.
    SoundCard(settings::DeviceSettings devices, bool hostAudio);
    // Plays what the devices still hold into the sinks and closes the card's side of them.
    ~SoundCard();
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    // Opens a sound device for writing with open()'s flags (O_NONBLOCK, O_CLOEXEC). The device
    // starts as 8-bit mono at 8000 Hz. -1 with errno set on failure (EACCES for reading).
    int open(std::string_view path, int flags);

    // Answers SNDCTL_DSP_SETFMT, _CHANNELS, _STEREO, _SPEED and _GETFMTS on one of the card's
    // descriptors as the driver does: true, with the ioctl's result in `result` (errno set
    // when it is -1). False for any other descriptor or request.
    bool ioctl(int fd, unsigned long request, void* arg, int& result);

    // Plays at once everything the devices hold and ends every sound: afterwards the capture
    // file holds all that was written. Used by tests and at exit.
    void drainAll();

    // Adds an output besides the capture file and the host's speakers (tests record with it).
    void addSink(std::unique_ptr<SoundSink> sink);

    // The format the device behind descriptor fd is set to (tests); the default format when
    // fd is not one of the card's.
    DspFormat format(int fd);

  private:
    struct Device {
        int id = 0;  // numbers the devices for the sinks, in order of opening
        std::string path;
        dev_t pipeDev = 0;
        ino_t pipeInode = 0;
        int readEnd = -1;
        DspFormat format;
        double credit = 0;  // bytes the device may still play in this stretch
        bool playing = false;
        bool writerGone = false;
    };

    void startOnce();
    void run(std::stop_token stop);
    void shutdown();
    Device* deviceFor(int fd);
    void tick(Device& device, double seconds, bool everything);
    void endSound(Device& device);
    void removeClosed();

    std::mutex mutex_;
    bool started_ = false;
    pid_t startedIn_ = 0;
    const settings::DeviceSettings settings_;
    const bool hostAudio_;
    int nextId_ = 0;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::unique_ptr<SoundSink>> sinks_;
    std::vector<uint8_t> buffer_;
    std::jthread drainer_;
    std::atomic<SoundCard*>* quickExitCard_ = nullptr;  // set when this card registered
};

}  // namespace console::devices
