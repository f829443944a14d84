// The sound module: the WAV header scan, loading into slots, playing through the console's
// sound devices (recorded as they play) and the refusals that end the program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "dev_recording_sink.h"
#include "machine_scope.h"
#include "platform/desktop/sound_card.h"
#include "sound.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Nothing reaches the host's speakers: set before the program's machine is built, which reads
// the settings then.
const bool kSilent = setenv("BLOCKBREAK_AUDIO", "none", 1) == 0;

// Appends the low 16 bits of `v` low byte first, as RIFF fields are stored: put16(b, 0x1234)
// appends 0x34 then 0x12.
void put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes the two 16-bit halves low half first; on a negative value the masks keep the
// two's-complement bits, so -5 becomes the bytes FB FF FF FF.
void put32(Bytes& b, int64_t v) {
    put16(b, static_cast<int>(v & 0xffff));
    put16(b, static_cast<int>((v >> 16) & 0xffff));
}

// One RIFF sub-chunk, written by wav() as a 4-byte tag, a 4-byte little-endian size and the body.
struct Chunk {
    std::string tag;
    Bytes body;
    std::optional<int64_t> size;  // the size field, when it is not the body's size
};

// Builds a PCM "fmt " chunk (format code 1) with the derived fields: for 1 channel, 22050 Hz, 16
// bits the byte rate is 22050*1*16/8 = 44100 and the block align is 2.
Chunk fmtChunk(int channels, int rate, int bits, int sizeField = 16) {
    Bytes body;
    put16(body, 1);
    put16(body, channels);
    put32(body, rate);
    put32(body, rate * channels * bits / 8);
    put16(body, channels * bits / 8);
    put16(body, bits);
    // A larger size field pads the body with zeros so the chunk really is that long; a smaller one
    // (14) keeps the 16-byte body while the size field understates it.
    body.resize(std::max(16, sizeField), 0);
    return {"fmt ", body, sizeField};
}

// Deterministic sample bytes, so a played buffer can be compared byte for byte; the i >> 8 term
// keeps the pattern from repeating every 256 bytes.
Bytes samples(std::size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// `claimed` replaces the size field only, so the body and the declared size can disagree.
Chunk dataChunk(Bytes body, std::optional<int64_t> claimed = std::nullopt) {
    return {"data", std::move(body), claimed};
}

// Lays out a 12-byte "RIFF", size, "WAVE" header followed by the chunks. The overall size stays 0,
// and the accepted cases show the scan does not check it. `riff` and `wave` let a case spoil
// either mark.
Bytes wav(const std::vector<Chunk>& chunks, const char* riff = "RIFF", const char* wave = "WAVE") {
    Bytes b(riff, riff + 4);
    put32(b, 0);
    b.insert(b.end(), wave, wave + 4);
    for (const auto& c : chunks) {
        b.insert(b.end(), c.tag.begin(), c.tag.end());
        put32(b, c.size.value_or(static_cast<int64_t>(c.body.size())));
        b.insert(b.end(), c.body.begin(), c.body.end());
    }
    return b;
}

// The reader takes exactly 512 header bytes: headers are padded with zero samples.
Bytes head512(Bytes b) {
    b.resize(512, 0);
    return b;
}

// Defaults let Parsed{0} stand for a result the scan leaves untouched. pcmstart starts at 44
// because that is the value the scan keeps when it finds no usable data tag.
struct Parsed {
    int result;
    int freq = 0, bitno = 0, kind = 0, pcmsz = 0, pcmstart = 44;
    // The defaulted comparison covers all six fields, so an accepted case checks every output at
    // once.
    bool operator==(const Parsed&) const = default;
};

// Lets gtest print a Parsed in failure messages.
std::ostream& operator<<(std::ostream& os, const Parsed& p) {
    return os << "{result " << p.result << ", freq " << p.freq << ", bitno " << p.bitno << ", kind "
              << p.kind << ", pcmsz " << p.pcmsz << ", pcmstart " << p.pcmstart << "}";
}

Parsed parse(const Bytes& head) {
    // An exact-size heap copy, so that the sanitizer build catches any read past the header.
    auto copy = std::make_unique<unsigned char[]>(SND_HEAD_SIZE);
    // Callers pass 512-byte buffers from head512 or the fuzz seeds, so the copy has enough to
    // read.
    std::memcpy(copy.get(), head.data(), SND_HEAD_SIZE);
    Parsed p{0};
    p.result = parse_head(copy.get(), &p.freq, &p.bitno, &p.kind, &p.pcmsz, &p.pcmstart);
    return p;
}

// Plants a 4-byte tag at `at` and, if given, its size after it. At 504 the size fills bytes
// 508..511. At 508 the size would start at byte 512, so callers pass nullopt.
Bytes withTagAt(Bytes b, std::size_t at, const char* tag, std::optional<int32_t> size) {
    b.resize(512, 0);
    std::memcpy(&b[at], tag, 4);
    if (size) {
        for (int i = 0; i < 4; ++i)
            b[at + 4 + i] = static_cast<uint8_t>(*size >> (8 * i));
    }
    return b;
}

// 12-byte file header, fmt chunk at 12 (8 + 16 bytes), data tag at 36, samples from 44: 644 bytes
// in all.
const Bytes kCanonical = wav({fmtChunk(1, 22050, 16), dataChunk(samples(600))});

TEST(SoundHeader, Scan) {
    struct Case {
        const char* name;
        Bytes head;
        Parsed expected;
    };
    // The 34-byte LIST chunk moves the data tag to 70 and the samples to 78.
    const Bytes listBetween =
        wav({fmtChunk(2, 44100, 16), {"LIST", Bytes(26, 'x'), {}}, dataChunk(samples(600))});
    // The 508-byte junk chunk puts the data tag at 544, outside the 512-byte header.
    const Bytes dataTooLate =
        wav({fmtChunk(1, 22050, 16), {"junk", Bytes(500, 0), {}}, dataChunk(samples(600))});
    Bytes sampleLooksLikeData = kCanonical;
    // A second data tag with size 16 inside the samples at 100; the expected pcmstart 108 = 100 +
    // 8 shows the later tag replaces the first.
    std::memcpy(&sampleLooksLikeData[100], "data\x10\x00\x00\x00", 8);
    // Offsets follow the layout: with an 18-byte fmt body the data tag sits at 38, so samples
    // start at 46. A tag at 504 gives pcmstart 504 + 8 = 512.
    const std::vector<Case> cases = {
        {"canonical", kCanonical, {0, 22050, 16, 1, 600, 44}},
        {"list chunk before data", listBetween, {0, 44100, 16, 2, 600, 78}},
        {"data tag beyond 512 bytes", dataTooLate, {0, 22050, 16, 1, 0, 44}},
        {"fmt size 18",
         wav({fmtChunk(1, 11025, 8, 18), dataChunk(samples(600))}),
         {0, 11025, 8, 1, 600, 46}},
        {"fmt size 14", wav({fmtChunk(1, 22050, 16, 14), dataChunk(samples(600))}), {-1}},
        {"three channels",
         wav({fmtChunk(3, 22050, 16), dataChunk(samples(600))}),
         {0, 22050, 16, 3, 600, 44}},
        {"RIFF without WAVE", wav({fmtChunk(1, 22050, 16)}, "RIFF", "WAVX"), {-1}},
        {"WAVE without RIFF", wav({fmtChunk(1, 22050, 16)}, "RIFX", "WAVE"), {-1}},
        {"neither mark", wav({fmtChunk(1, 22050, 16)}, "abcd", "efgh"), {-1}},
        {"no fmt chunk", wav({dataChunk(samples(600))}), {-1}},
        {"last data tag wins", sampleLooksLikeData, {0, 22050, 16, 1, 16, 108}},
        {"negative data size reported as is",
         wav({fmtChunk(1, 22050, 16), dataChunk({}, -5)}),
         {0, 22050, 16, 1, -5, 44}},
        {"data size field inside the header",
         withTagAt(kCanonical, 504, "data", 9),
         {0, 22050, 16, 1, 9, 512}},
        {"data size field past the header",
         withTagAt(kCanonical, 508, "data", std::nullopt),
         {0, 22050, 16, 1, 600, 44}},
        {"fmt fields past the header",
         withTagAt(kCanonical, 496, "fmt ", 1),
         {0, 22050, 16, 1, 600, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed got = parse(head512(c.head));
        // Accepted cases compare every field; refused ones only the result.
        if (c.expected.result == 0) {
            EXPECT_EQ(got, c.expected);
        } else {
            EXPECT_EQ(got.result, -1);  // refused: what was stored on the way does not matter
        }
    }
}

// Seeded mutations of real headers, with tags planted anywhere, truncated sizes and hostile
// size fields: the scan must stay inside the 512 bytes and report sane positions.
TEST(SoundHeader, FuzzedHeadersNeverReadPastTheHeader) {
    // Fixed seed, so a failing case number reproduces.
    std::mt19937 rng(20240601);
    const std::vector<Bytes> seeds = {
        head512(kCanonical),
        head512(
            wav({fmtChunk(2, 44100, 16), {"LIST", Bytes(26, 'x'), {}}, dataChunk(samples(600))})),
        head512(wav({fmtChunk(1, 8000, 8, 18), dataChunk(samples(800))})),
    };
    // Tags the scan looks for, planted at random offsets to mislead it.
    const char* tags[] = {"fmt ", "data", "RIFF", "WAVE"};
    for (int i = 0; i < 20000; ++i) {
        Bytes b = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % b.size();
            switch (rng() % 4) {
                case 0:
                    b[at] = static_cast<uint8_t>(rng());
                    break;
                case 1: {
                    // Clamped so the 4-byte tag stays inside the 512 bytes.
                    const std::size_t from = std::min<std::size_t>(at, 508);
                    std::memcpy(&b[from], tags[rng() % 4], 4);
                    break;
                }
                case 2:
                    // Zeroes everything from `at` on, like a file cut short and padded.
                    std::fill(b.begin() + static_cast<long>(at), b.end(), 0);  // truncated
                    break;
                default:
                    // 0xff in any byte of a size field makes it huge or, as a signed value,
                    // negative.
                    b[at] = 0xff;  // huge or negative sizes
                    break;
            }
        }
        const Parsed p = parse(b);
        ASSERT_TRUE(p.result == 0 || p.result == -1) << "case " << i;
        if (p.result == 0) {
            // 44 is the untouched default. Otherwise the data tag can sit no earlier than right
            // after the 12-byte file header (12 + 8 = 20), and a tag at 504 gives 512.
            ASSERT_TRUE(p.pcmstart == 44 || (p.pcmstart >= 20 && p.pcmstart <= 512))
                << "case " << i << " " << p;
        }
    }
}

// Each test gets its own directory, named with the process id and test name, so tests and
// processes do not share files.
class SoundFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("sound_test_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the path is returned.
    std::string write(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path.string();
    }

    fs::path dir_;
};

// Anchors the text and escapes regex metacharacters, so a death test's stderr must equal the
// message exactly.
std::string exactly(const std::string& text) {
    std::string re = "^";
    for (char c : text) {
        if (std::strchr(".[]()*+?{}|^$\\", c))
            re += '\\';
        re += c;
    }
    return re + "$";
}

// Used only inside EXPECT_EXIT, where read_head is expected to print its message and exit with
// code 1. The preset 44 mirrors Parsed.
void readHeadOf(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    int v[5] = {0, 0, 0, 0, 44};
    read_head(in, &v[0], &v[1], &v[2], &v[3], &v[4]);
}

TEST_F(SoundFiles, ReadHeadFromFileAndItsFatalMessages) {
    // Death tests re-run this program for the one test: no console thread is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string good = write("good.wav", kCanonical);
    FILE* f = std::fopen(good.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Parsed p{0};
    p.result = read_head(f, &p.freq, &p.bitno, &p.kind, &p.pcmsz, &p.pcmstart);
    std::fclose(f);
    // A well-formed file read through the file path gives the same values as parse_head on
    // kCanonical.
    EXPECT_EQ(p, (Parsed{0, 22050, 16, 1, 600, 44}));

    const std::string notWav = exactly("not wav file.\n");
    const std::string shortFile = exactly("can't read header. not wav format file.\n");
    struct Case {
        const char* name;
        Bytes file;
        // Refers to the two strings above, which outlive the cases.
        const std::string& message;
    };
    // One byte short of the 512-byte header counts as an unreadable header, like an empty file; a
    // full header with bad content gets the other message.
    const std::vector<Case> cases = {
        {"empty", {}, shortFile},
        {"511 bytes", Bytes(kCanonical.begin(), kCanonical.begin() + 511), shortFile},
        {"fmt size 14", head512(wav({fmtChunk(1, 22050, 16, 14), dataChunk(samples(600))})),
         notWav},
        {"no marks", head512(wav({fmtChunk(1, 22050, 16)}, "abcd", "efgh")), notWav},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("case.wav", c.file);
        EXPECT_EXIT(readHeadOf(path), testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(SoundFiles, CreateSoundRefusals) {
    // Death tests re-run this program for the one test: no console thread is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* missing;  // BLOCKBREAK_DEV_MISSING
        const char* fault;    // BLOCKBREAK_DSP_FAULT
        Bytes file;
        std::string message;
    };
    const std::string noDevice = "can't set device\n";
    // Missing devices and refused or changed settings come from the machine's settings. 24-bit
    // samples, three channels and an uncommon rate are refused with the same message.
    const std::vector<Case> cases = {
        {"/dev/dsp missing", "/dev/dsp", "", kCanonical,
         "open of /dev/dsp failed: No such file or directory\n" + noDevice},
        {"/dev/dsp1 missing", "/dev/dsp1", "", kCanonical,
         "open of /dev/dsp1 failed: No such file or directory\n" + noDevice},
        {"format refused", "", "setfmt=refuse", kCanonical, noDevice},
        {"channels changed on /dev/dsp1", "", "/dev/dsp1:channels=change", kCanonical, noDevice},
        {"speed refused on /dev/dsp", "", "/dev/dsp:speed=refuse", kCanonical, noDevice},
        {"24-bit samples", "", "", wav({fmtChunk(1, 22050, 24), dataChunk(samples(600))}),
         noDevice},
        {"three channels", "", "", wav({fmtChunk(3, 22050, 16), dataChunk(samples(600))}),
         noDevice},
        {"uncommon rate", "", "", wav({fmtChunk(1, 12345, 16), dataChunk(samples(600))}), noDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("case.wav", c.file);
        // The settings apply only inside the child. If CreateSound returns, the child prints
        // "accepted" and exits 0, which fails both the exit-code and the message check.
        EXPECT_EXIT(
            {
                const machinetest::ScopedMachine faults(
                    {{"BLOCKBREAK_DEV_MISSING", c.missing}, {"BLOCKBREAK_DSP_FAULT", c.fault}});
                CreateSound(path.c_str());
                std::fprintf(stderr, "accepted\n");
                std::exit(0);
            },
            testing::ExitedWithCode(1), exactly(c.message));
    }
    // Both loaders give the same message for a file that cannot be opened.
    EXPECT_EXIT(CreateSound((dir_ / "absent.wav").c_str()), testing::ExitedWithCode(1),
                exactly("can't open file.\n"));
    EXPECT_EXIT(AddSound((dir_ / "absent.wav").c_str()), testing::ExitedWithCode(1),
                exactly("can't open file.\n"));
}

TEST_F(SoundFiles, ASeventeenthSoundIsAnAssertionThatNamesAddSound) {
    // Death tests re-run this program for the one test: no console thread is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = write("a.wav", kCanonical);
    // SND_FILE_MAX + 1 calls: the last one trips the assertion.
    EXPECT_DEATH(
        {
            for (int i = 0; i <= SND_FILE_MAX; i++)
                AddSound(path.c_str());
        },
        "sound\\.cpp:[0-9]+: AddSound: Assertion `_ch_ < SND_FILE_MAX' failed");
}

// Playing: the devices are set up once per process from a 22050 Hz 16-bit mono file, and a
// recording output shows what each device plays.
class SoundPlay : public SoundFiles {
  protected:
    void SetUp() override {
        SoundFiles::SetUp();
        // The function-local statics run once per process. The first file fixes the devices'
        // format, and one recording sink is added and its log kept for later tests.
        static const bool devicesReady = [this] {
            INIT_SND_FILE();
            CreateSound(write("first.wav", kCanonical).c_str());
            return true;
        }();
        (void)devicesReady;
        static const std::shared_ptr<devtest::SoundLog> log = [] {
            auto shared = std::make_shared<devtest::SoundLog>();
            console::devices::soundCard().addSink(std::make_unique<devtest::RecordingSink>(shared));
            return shared;
        }();
        log_ = log;
        // Draining before clearing keeps sound left over from a previous test out of this one.
        console::devices::soundCard().drainAll();
        log_->clear();
    }

    // Drains first, so every queued write is in the log before it is read.
    std::vector<devtest::PlayedSound> played() {
        console::devices::soundCard().drainAll();
        return log_->sounds();
    }

    std::shared_ptr<devtest::SoundLog> log_;
};

// The format set by kCanonical; SoundPlay tests expect every slot to play in it.
const console::devices::DspFormat kFirstFormat{AFMT_S16_LE, 1, 22050};

TEST_F(SoundPlay, SlotSamplesReachTheDeviceInTheFirstFilesFormat) {
    const Bytes pcm = samples(3000, 9);
    const int ch = AddSound(write("a.wav", wav({fmtChunk(1, 22050, 16), dataChunk(pcm)})).c_str());
    // Its own header says 8-bit stereo at 11025 Hz: written as stored, in the devices' format.
    const Bytes other = samples(1200, 77);
    const int ch2 =
        AddSound(write("b.wav", wav({fmtChunk(2, 11025, 8), dataChunk(other)})).c_str());
    // Slot numbers are handed out one after another.
    EXPECT_EQ(ch2, ch + 1);

    WriteSound(ch);
    auto sounds = played();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].bytes, pcm);
    EXPECT_EQ(sounds[0].format, kFirstFormat);
    const int effectsDevice = sounds[0].device;

    log_->clear();
    WriteSoundBlock(ch2);
    sounds = played();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].bytes, other);
    EXPECT_EQ(sounds[0].format, kFirstFormat);
    // WriteSound and WriteSoundBlock go to different devices.
    EXPECT_NE(sounds[0].device, effectsDevice);
}

TEST_F(SoundPlay, SlotsThatPlayNothingOrOnlyWhatTheFileHolds) {
    const Bytes pcm = samples(1000, 3);
    struct Case {
        const char* name;
        Bytes file;
        Bytes expected;  // what a play writes
    };
    // Only the bytes the file really holds are played. A negative size, a data tag beyond the
    // header or three channels leave the slot with nothing to play.
    const std::vector<Case> cases = {
        {"data claims more than the file holds",
         wav({fmtChunk(1, 22050, 16), dataChunk(pcm, 100000)}), pcm},
        {"negative data size", head512(wav({fmtChunk(1, 22050, 16), dataChunk({}, -8)})), {}},
        {"data tag beyond 512 bytes",
         wav({fmtChunk(1, 22050, 16), {"junk", Bytes(500, 0), {}}, dataChunk(pcm)}),
         {}},
        {"three channels", wav({fmtChunk(3, 22050, 16), dataChunk(pcm)}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_->clear();
        const int ch = AddSound(write("case.wav", c.file).c_str());
        WriteSound(ch);
        WriteSoundBlock(ch);
        const auto sounds = played();
        // An empty expectation means neither call writes; otherwise both write the same bytes.
        if (c.expected.empty()) {
            EXPECT_TRUE(sounds.empty());
        } else {
            ASSERT_EQ(sounds.size(), 2u);
            EXPECT_EQ(sounds[0].bytes, c.expected);
            EXPECT_EQ(sounds[1].bytes, c.expected);
        }
    }
}

TEST_F(SoundPlay, ReleasedAndUnknownSlotsPlayNothing) {
    const int ch = AddSound(write("r.wav", kCanonical).c_str());
    RELEASE_SND_FILE();
    // Calling the release a second time must not free the buffers again.
    RELEASE_SND_FILE();  // each buffer is freed once (the sanitizer build checks)
    // A released slot, negative numbers and numbers at or past SND_FILE_MAX all play nothing.
    for (int slot : {ch, -1, SND_FILE_MAX, 1000}) {
        WriteSound(slot);
        WriteSoundBlock(slot);
    }
    EXPECT_TRUE(played().empty());
    // The slot numbers go on growing after a release.
    EXPECT_EQ(AddSound(write("s.wav", kCanonical).c_str()), ch + 1);
}

}  // namespace
