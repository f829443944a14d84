// The console's sound devices reached through plain open()/ioctl()/write(): the driver's
// answers to the format requests, fault injection, the non-blocking and blocking devices,
// and the capture file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/soundcard.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "dev_recording_sink.h"
#include "devices/dsp_format.h"
#include "devices/wav_capture.h"
#include "machine_scope.h"
#include "platform/desktop/sound_card.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using console::devices::DspFormat;
using console::devices::soundCard;

// Each row feeds one value to all three answer functions. Speeds go to the nearest supported rate,
// with ties going up: 19025 is midway between 16000 and 22050 and gives 22050, while 19024 gives
// 16000. Formats other than U8 and S16_LE move to one of those two, and 0 or a negative value
// answers the current format passed as the second argument.
TEST(DspAnswers, DriverKeepsSupportedValuesAndMovesOthersToTheNearest) {
    using namespace console::devices;
    struct Case {
        int requested, format, channels, speed;
    };
    // Each row: one requested value seen by each of the three requests.
    const Case cases[] = {
        {AFMT_U8, AFMT_U8, 2, 8000},       {AFMT_S16_LE, AFMT_S16_LE, 2, 8000},
        {AFMT_S8, AFMT_U8, 2, 8000},       {AFMT_S16_BE, AFMT_S16_LE, 2, 8000},
        {24, AFMT_S16_LE, 2, 8000},        {AFMT_MU_LAW, AFMT_U8, 1, 8000},
        {AFMT_A_LAW, AFMT_U8, 2, 8000},    {0, AFMT_S16_LE /* query: current */, 1, 8000},
        {-3, AFMT_S16_LE, 1, 8000},        {11025, AFMT_S16_LE, 2, 11025},
        {12345, AFMT_S16_LE, 2, 11025},    {19024, AFMT_S16_LE, 2, 16000},
        {19025, AFMT_S16_LE, 2, 22050},  // halfway goes up
        {22050, AFMT_S16_LE, 2, 22050},    {44100, AFMT_S16_LE, 2, 44100},
        {46050, AFMT_S16_LE, 2, 48000},    {96000, AFMT_S16_LE, 2, 48000},
        {INT32_MIN, AFMT_S16_LE, 1, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(answerFormat(c.requested, AFMT_S16_LE), c.format);
        // 0, -3 and INT32_MIN answer one channel; values such as 24 or 11025 answer two.
        EXPECT_EQ(answerChannels(c.requested), c.channels);
        EXPECT_EQ(answerSpeed(c.requested), c.speed);
    }
}

// Each test plays on a machine of its own, silent but for a recording output.
class DspDevice : public ::testing::Test {
  protected:
    // machine_ is built before SetUp runs, so the sink joins the sound card of this test's own
    // machine.
    void SetUp() override { soundCard().addSink(std::make_unique<devtest::RecordingSink>(log_)); }
    void TearDown() override {
        for (int fd : fds_)
            close(fd);
    }

    int openDsp(const char* path, int flags) {
        const int fd = open(path, flags);
        // Only descriptors that opened are kept, so TearDown closes each real one exactly once.
        if (fd >= 0)
            fds_.push_back(fd);
        return fd;
    }

    // Sets a device to a format; each request must be taken unchanged.
    void set(int fd, int format, int channels, int speed) {
        // An ASSERT failing in here returns only from set(), not from the test, which then goes on
        // with the device partly set.
        for (auto [request, value] :
             {std::pair{SNDCTL_DSP_SETFMT, format}, std::pair{SNDCTL_DSP_CHANNELS, channels},
              std::pair{SNDCTL_DSP_SPEED, speed}}) {
            int arg = value;
            ASSERT_EQ(ioctl(fd, request, &arg), 0);
            ASSERT_EQ(arg, value);
        }
    }

    std::vector<devtest::PlayedSound> played() {
        // Sound still buffered in the card reaches the sinks only through drainAll(), so it must
        // run before the log is read.
        soundCard().drainAll();
        return log_->sounds();
    }

    machinetest::ScopedMachine machine_{{{"BLOCKBREAK_AUDIO", "none"}}};
    std::shared_ptr<devtest::SoundLog> log_ = std::make_shared<devtest::SoundLog>();
    std::vector<int> fds_;
};

// Byte i is the low 8 bits of i*31 plus i>>9. The i*31 part alone repeats every 256 bytes; the
// added term grows by one every 512 bytes (byte 0 is 0, byte 512 is 1), so bytes shifted by 512 no
// longer compare equal.
std::vector<uint8_t> pattern(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    return bytes;
}

// Trace on a: 3 channels answer 2, and 12345 Hz answers 11025. S16_LE set and then queried with
// AFMT_QUERY comes back unchanged, while b keeps the default it had at open.
TEST_F(DspDevice, RequestsAreAnsweredPerDevice) {
    const int a = openDsp("/dev/dsp", O_WRONLY | O_NONBLOCK);
    const int b = openDsp("/dev/dsp1", O_WRONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(soundCard().format(a), DspFormat{});  // 8-bit mono 8000 Hz after open

    int value = 3;
    EXPECT_EQ(ioctl(a, SNDCTL_DSP_CHANNELS, &value), 0);
    EXPECT_EQ(value, 2);
    value = 12345;
    EXPECT_EQ(ioctl(a, SNDCTL_DSP_SPEED, &value), 0);
    EXPECT_EQ(value, 11025);
    value = AFMT_S16_LE;
    EXPECT_EQ(ioctl(a, SNDCTL_DSP_SETFMT, &value), 0);
    value = AFMT_QUERY;
    EXPECT_EQ(ioctl(a, SNDCTL_DSP_SETFMT, &value), 0);
    EXPECT_EQ(value, AFMT_S16_LE);
    value = 0;
    EXPECT_EQ(ioctl(a, SNDCTL_DSP_GETFMTS, &value), 0);
    EXPECT_EQ(value, AFMT_U8 | AFMT_S16_LE);
    EXPECT_EQ(soundCard().format(a), (DspFormat{AFMT_S16_LE, 2, 11025}));
    EXPECT_EQ(soundCard().format(b), DspFormat{});

    // A duplicate descriptor is the same device.
    const int dup = ::dup(a);
    // Pushed so that TearDown closes it. One channel set through it shows on a, because both
    // numbers reach the same device.
    fds_.push_back(dup);
    value = 1;
    EXPECT_EQ(ioctl(dup, SNDCTL_DSP_CHANNELS, &value), 0);
    EXPECT_EQ(soundCard().format(a).channels, 1);
}

// Under these faults, /dev/dsp keeps 22050, while /dev/dsp1 refuses the speed request with EINVAL.
TEST_F(DspDevice, FaultsAndMissingDevices) {
    const std::string faults = "/dev/dsp1:speed=refuse, channels=change";
    const machinetest::ScopedMachine faulty(
        {{"BLOCKBREAK_AUDIO", "none"}, {"BLOCKBREAK_DSP_FAULT", faults}});
    const int a = openDsp("/dev/dsp", O_WRONLY);
    const int b = openDsp("/dev/dsp1", O_WRONLY);
    int value = 22050;
    EXPECT_EQ(ioctl(a, SNDCTL_DSP_SPEED, &value), 0);
    EXPECT_EQ(value, 22050);
    errno = 0;
    EXPECT_EQ(ioctl(b, SNDCTL_DSP_SPEED, &value), -1);
    EXPECT_EQ(errno, EINVAL);
    // Both descriptors answer 2 to a request of 1, where an unfaulted dup kept 1 in the test
    // above. So the channels=change entry after the comma reaches /dev/dsp as well.
    for (int fd : {a, b}) {
        value = 1;
        EXPECT_EQ(ioctl(fd, SNDCTL_DSP_CHANNELS, &value), 0);
        EXPECT_EQ(value, 2);
    }

    const machinetest::ScopedMachine missing({{"BLOCKBREAK_AUDIO", "none"},
                                              {"BLOCKBREAK_DSP_FAULT", faults},
                                              {"BLOCKBREAK_DEV_MISSING", "/dev/js1,/dev/dsp1"}});
    // With /dev/dsp1 listed as missing, its open fails with ENOENT, while /dev/dsp, which is not
    // listed, still opens.
    errno = 0;
    EXPECT_EQ(open("/dev/dsp1", O_WRONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_GE(openDsp("/dev/dsp", O_WRONLY), 0);

    errno = 0;
    EXPECT_EQ(open("/dev/dsp", O_RDONLY), -1);  // nothing to record from
    EXPECT_EQ(errno, EACCES);
}

TEST_F(DspDevice, OtherPathsAndDescriptorsReachTheHost) {
    const fs::path file = fs::path(testing::TempDir()) / ("dev_sound_" + std::to_string(getpid()));
    // open()'s mode argument passes through the seam.
    const mode_t mask = umask(0);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
    umask(mask);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int value = 16;
    errno = 0;
    EXPECT_EQ(ioctl(fd, SNDCTL_DSP_SETFMT, &value), -1);  // the host's answer for a file
    EXPECT_EQ(errno, ENOTTY);
    close(fd);
    fs::remove(file);
    // A descriptor number freed by a closed device and reused for a file is the file's.
    const int dsp = open("/dev/dsp", O_WRONLY);
    ASSERT_GE(dsp, 0);
    close(dsp);
    const int reused = open("/dev/null", O_WRONLY);
    EXPECT_EQ(ioctl(reused, SNDCTL_DSP_SETFMT, &value), -1);
    close(reused);
}

TEST_F(DspDevice, NonBlockingDeviceTakesWhatFitsAndDropsTheRest) {
    const int fd = openDsp("/dev/dsp", O_WRONLY | O_NONBLOCK);
    set(fd, AFMT_S16_LE, 1, 22050);
    EXPECT_EQ(fcntl(fd, F_GETPIPE_SZ),
              static_cast<int>(console::settings::DeviceSettings{}.dspBufferBytes));
    const auto bytes = pattern(200000);
    // A non-blocking write of 200000 bytes returns exactly one driver buffer, whose size is the
    // pipe-size answer. The rest is dropped, and the recorded sound holds that many bytes from the
    // start of the pattern.
    const ssize_t taken = write(fd, bytes.data(), bytes.size());
    EXPECT_EQ(taken, fcntl(fd, F_GETPIPE_SZ));
    const auto sounds = played();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].format, (DspFormat{AFMT_S16_LE, 1, 22050}));
    EXPECT_EQ(sounds[0].bytes.size(), static_cast<std::size_t>(taken));
    EXPECT_TRUE(std::equal(sounds[0].bytes.begin(), sounds[0].bytes.end(), bytes.begin()));

    // A smaller driver buffer keeps less.
    const machinetest::ScopedMachine smaller(
        {{"BLOCKBREAK_AUDIO", "none"}, {"BLOCKBREAK_DSP_BUFFER", "16384"}});
    // Opened under the smaller machine, so its buffer is 16384 bytes and the same write keeps only
    // that much.
    const int small = openDsp("/dev/dsp", O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(write(small, bytes.data(), bytes.size()), 16384);
}

TEST_F(DspDevice, BlockingDeviceWaitsUntilEverythingIsTaken) {
    const int fd = openDsp("/dev/dsp1", O_WRONLY);
    // A fast format keeps the wait short: a buffer plus 9600 bytes is 50 ms past the buffer.
    set(fd, AFMT_S16_LE, 2, 48000);
    // 16-bit stereo at 48000 Hz is 192000 bytes a second, which makes the 9600 extra bytes last 50
    // ms.
    const auto bytes = pattern(static_cast<std::size_t>(fcntl(fd, F_GETPIPE_SZ)) + 9600);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const auto sounds = played();
    ASSERT_EQ(sounds.size(), 1u);  // one unbroken sound, in order
    EXPECT_EQ(sounds[0].bytes, bytes);
}

// Each test gets its own capture file in the test temp directory, named by process id, and removes
// it afterwards.
class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = fs::path(testing::TempDir()) / ("capture_" + std::to_string(getpid()) + ".wav");
    }
    void TearDown() override { fs::remove(path_); }

    std::vector<uint8_t> contents() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
        // Reads a little-endian 32-bit field. The top byte is widened to uint32_t before the shift
        // by 24, because as an int a byte of 128 or more would overflow there.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }

    fs::path path_;
};

TEST_F(Capture, EachSoundIsAppendedWholeWhenItEnds) {
    const DspFormat mono16{AFMT_S16_LE, 1, 22050};
    const DspFormat stereo8{AFMT_U8, 2, 11025};
    console::devices::WavCapture capture(path_.string());
    ASSERT_EQ(contents().size(), 44u);  // a valid empty file from the start

    const std::vector<uint8_t> a1 = {1, 2, 3, 4}, a2 = {5, 6}, b = {9, 9, 9, 9, 9, 9};
    // Trace: device 0 plays 4 and then 2 bytes, and device 1 plays 6. Only device 1 ends, so the
    // file gains its 6 bytes and the size at offset 4 is 36 plus 6.
    capture.play(0, mono16, a1);
    capture.play(1, stereo8, b);
    capture.play(0, mono16, a2);
    capture.runEnded(1);
    auto file = contents();
    ASSERT_EQ(file.size(), 44u + b.size());
    // The file takes the format of the first sound written.
    EXPECT_EQ(le32(file, 4), 36u + 6u);
    EXPECT_EQ(file[22], 2);             // channels
    EXPECT_EQ(le32(file, 24), 11025u);  // rate
    // 11025 frames of 2 one-byte channels make 22050 bytes a second.
    EXPECT_EQ(le32(file, 28), 22050u);  // bytes per second
    EXPECT_EQ(file[32], 2);             // bytes per frame
    EXPECT_EQ(file[34], 8);             // bits
    EXPECT_EQ(le32(file, 40), 6u);

    // Ending device 0 appends its 4 and 2 bytes as one piece after device 1's, which takes the
    // data size to 12 and the size at offset 4 to 48.
    capture.runEnded(0);
    capture.runEnded(0);  // nothing more to write
    file = contents();
    const std::vector<uint8_t> data(file.begin() + 44, file.end());
    EXPECT_EQ(data, (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(le32(file, 40), 12u);
    EXPECT_EQ(le32(file, 4), 48u);
}

TEST_F(Capture, UnwritablePathIsReportedOnce) {
    // Both play and runEnded could fail to write. Counting newlines checks that the path is
    // reported on one line, only once.
    testing::internal::CaptureStderr();
    console::devices::WavCapture capture("/nonexistent-dir/capture.wav");
    capture.play(0, DspFormat{}, std::vector<uint8_t>{1, 2});
    capture.runEnded(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write sound capture /nonexistent-dir/capture.wav"),
              std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace

namespace {

// Seeded random values of the fault and missing-device settings must only ever match what
// they name.
TEST(DeviceSettings, FuzzedValuesAreHandled) {
    using console::settings::DspFault;
    // A fixed seed makes the 3000 values the same on every run, so a failure reproduces.
    std::mt19937 rng(99);
    const std::string pieces[] = {"/dev/dsp", "/dev/dsp1", ":",      "=",        ",",
                                  " ",        "speed",     "setfmt", "channels", "refuse",
                                  "change",   "\t",        "x",      "/dev/js1"};
    for (int i = 0; i < 3000; ++i) {
        std::string value;
        // Each value has 0 to 9 pieces. One in five is a raw byte from 1 to 255, never 0, so
        // c_str() hands over the whole string.
        for (int p = static_cast<int>(rng() % 10); p > 0; --p) {
            if (rng() % 5 == 0) {
                value += static_cast<char>(1 + rng() % 255);
            } else {
                value += pieces[rng() % std::size(pieces)];
            }
        }
        const auto settings = console::settings::readSettings(
            [&](const char* name) -> const char* {
                const std::string_view asked(name);
                return asked == "BLOCKBREAK_DSP_FAULT" || asked == "BLOCKBREAK_DEV_MISSING"
                           ? value.c_str()
                           : nullptr;
            },
            [](const std::string&) {});  // bad entries are reported
        const DspFault fault = settings.devices.dspFault("/dev/dsp", "speed");
        // The check goes one way only: a fault found for /dev/dsp speed needs "speed=" in the
        // text, but text containing it may still parse to no fault.
        if (fault != DspFault::none) {
            ASSERT_NE(value.find("speed="), std::string::npos) << value;
        }
        if (settings.devices.deviceMissing("/dev/dsp1")) {
            ASSERT_NE(value.find("/dev/dsp1"), std::string::npos) << value;
        }
    }
}

}  // namespace
