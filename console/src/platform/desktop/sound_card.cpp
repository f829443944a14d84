// The console's sound devices: pipes drained at playback speed by one console thread.
#include "platform/desktop/sound_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>

#include "devices/signal_lock.h"
#include "devices/wav_capture.h"
#include "platform/desktop/sdl_audio.h"

namespace console::devices {
namespace {

constexpr auto kTick = std::chrono::milliseconds(10);
constexpr std::size_t kReadChunk = 16384;

}  // namespace

SoundCard::SoundCard(settings::DeviceSettings devices, bool hostAudio)
    : settings_(std::move(devices)), hostAudio_(hostAudio) {}

int SoundCard::open(std::string_view path, int flags) {
    if ((flags & O_ACCMODE) != O_WRONLY) {
        // Output only: the stand-in has nothing to record from.
        errno = EACCES;
        return -1;
    }
    SignalBlockedLock lock(mutex_);
    startOnce();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const int readEnd = ends[0];
    const int writeEnd = ends[1];
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    fcntl(writeEnd, F_SETPIPE_SZ, static_cast<int>(settings_.dspBufferBytes));
    if (flags & O_NONBLOCK)
        fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
    if (!(flags & O_CLOEXEC))
        fcntl(writeEnd, F_SETFD, 0);
    struct stat info {};
    fstat(writeEnd, &info);
    auto device = std::make_unique<Device>();
    device->id = nextId_++;
    device->path = std::string(path);
    device->pipeDev = info.st_dev;
    device->pipeInode = info.st_ino;
    device->readEnd = readEnd;
    devices_.push_back(std::move(device));
    return writeEnd;
}

bool SoundCard::ioctl(int fd, unsigned long request, void* arg, int& result) {
    const auto known = dspRequestOf(request);
    if (!known)
        return false;
    SignalBlockedLock lock(mutex_);
    Device* device = deviceFor(fd);
    if (device == nullptr)
        return false;
    result = answerDspRequest(*known, arg, device->path, settings_, device->format);
    return true;
}

void SoundCard::addSink(std::unique_ptr<SoundSink> sink) {
    SignalBlockedLock lock(mutex_);
    sinks_.push_back(std::move(sink));
}

DspFormat SoundCard::format(int fd) {
    SignalBlockedLock lock(mutex_);
    const Device* device = deviceFor(fd);
    return device ? device->format : DspFormat{};
}

// Descriptors are matched by the pipe they lead to, so a dup() of a device still counts and a
// reused descriptor number of a closed one does not.
SoundCard::Device* SoundCard::deviceFor(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return nullptr;
    for (auto& device : devices_) {
        if (device->pipeInode == info.st_ino && device->pipeDev == info.st_dev) {
            return device.get();
        }
    }
    return nullptr;
}

void SoundCard::startOnce() {
    if (started_)
        return;
    started_ = true;
    startedIn_ = getpid();
    buffer_.resize(kReadChunk);
    if (!settings_.soundCapture.empty())
        sinks_.push_back(std::make_unique<WavCapture>(settings_.soundCapture.c_str()));
    if (hostAudio_)
        sinks_.push_back(std::make_unique<SdlAudioSink>());
    drainer_ = std::jthread([this](std::stop_token stop) { run(stop); });
    // At the window's quick exit, which takes nothing apart, what the devices still hold goes
    // to the capture all the same (a normal exit takes the card apart, which does it). The
    // first card started is the program's.
    static std::atomic<SoundCard*> quickExitCard{nullptr};
    SoundCard* none = nullptr;
    if (quickExitCard.compare_exchange_strong(none, this)) {
        quickExitCard_ = &quickExitCard;
        std::at_quick_exit([] {
            if (SoundCard* card = quickExitCard.load())
                card->shutdown();
        });
    }
}

SoundCard::~SoundCard() {
    shutdown();
    // A child made by fork() cannot join its parent's thread: it lets go of it.
    if (drainer_.joinable())
        drainer_.detach();
    if (quickExitCard_ != nullptr) {
        SoundCard* self = this;
        quickExitCard_->compare_exchange_strong(self, nullptr);
    }
    for (auto& device : devices_)
        ::close(device->readEnd);
}

void SoundCard::run(std::stop_token stop) {
    std::mutex waitMutex;
    std::condition_variable_any wake;
    auto last = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        {
            std::unique_lock waitLock(waitMutex);
            wake.wait_for(waitLock, stop, kTick, [] { return false; });
        }
        const auto now = std::chrono::steady_clock::now();
        // After a stall (the machine suspended, a debugger) play on instead of catching up.
        const double seconds = std::min(std::chrono::duration<double>(now - last).count(), 0.25);
        last = now;
        SignalBlockedLock lock(mutex_);
        for (auto& device : devices_)
            tick(*device, seconds, settings_.soundPace == settings::SoundPace::instant);
        removeClosed();
    }
}

// Moves what the device has played in the last `seconds` (or all it holds) to the sinks.
void SoundCard::tick(Device& device, double seconds, bool everything) {
    std::size_t due = SIZE_MAX;
    const int frame = device.format.bytesPerFrame();
    if (!everything) {
        device.credit += seconds * device.format.bytesPerSecond();
        due = static_cast<std::size_t>(device.credit);
        due -= due % static_cast<std::size_t>(frame);
    }
    std::size_t taken = 0;
    while (taken < due) {
        const ssize_t got = read(device.readEnd, buffer_.data(), std::min(kReadChunk, due - taken));
        if (got > 0) {
            const std::span<const uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(got));
            for (auto& sink : sinks_)
                sink->play(device.id, device.format, bytes);
            taken += static_cast<std::size_t>(got);
            device.playing = true;
        } else if (got == 0) {
            device.writerGone = true;
            break;
        } else if (errno != EINTR) {
            break;  // run dry
        }
    }
    if (!everything) {
        // A device that runs dry banks no time for later.
        device.credit = taken < due ? 0.0 : device.credit - static_cast<double>(taken);
    }
    if (taken == 0 && device.playing)
        endSound(device);
}

void SoundCard::endSound(Device& device) {
    device.playing = false;
    for (auto& sink : sinks_)
        sink->runEnded(device.id);
}

// Devices whose every writer has closed and whose pipe is empty are gone.
void SoundCard::removeClosed() {
    std::erase_if(devices_, [this](const std::unique_ptr<Device>& device) {
        if (!device->writerGone)
            return false;
        if (device->playing)
            endSound(*device);
        ::close(device->readEnd);
        return true;
    });
}

void SoundCard::drainAll() {
    SignalBlockedLock lock(mutex_);
    for (auto& device : devices_) {
        tick(*device, 0.0, true);
        if (device->playing)
            endSound(*device);
    }
    removeClosed();
}

void SoundCard::shutdown() {
    // A child made by fork() has the card's state but not its thread.
    if (startedIn_ == getpid() && drainer_.joinable()) {
        drainer_.request_stop();
        drainer_.join();
    }
    drainAll();
}

}  // namespace console::devices
