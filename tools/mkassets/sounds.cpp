// Sound effects of the game, synthesized: a wall blip, a bell, a rising start-up chime, a
// falling leaving chime and a glass-break burst, all 22050 Hz 16-bit mono PCM with the
// canonical 44-byte header (the game sets its sound devices up from the first file's format
// and writes every sound unconverted, so all five share one format).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "assets.h"

namespace mkassets {
namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A sound being built: samples in -1..1.
class Track {
  public:
    explicit Track(double seconds) : samples_(static_cast<std::size_t>(seconds * kRate), 0.0) {}

    // A sine partial from `start` seconds whose pitch glides exponentially from f0 to f1 over
    // `glide` seconds, with a short linear attack and an exponential decay (time constant tau).
    void tone(double start, double f0, double f1, double glide, double amplitude, double attack,
              double tau) {
        double phase = 0.0;
        for (std::size_t i = index(start); i < samples_.size(); ++i) {
            const double t = static_cast<double>(i) / kRate - start;
            const double f = f0 * std::pow(f1 / f0, std::min(t, glide) / glide);
            phase += kTwoPi * f / kRate;
            const double envelope = std::min(t / attack, 1.0) * std::exp(-t / tau);
            if (envelope < 1e-5 && t > attack)
                break;
            samples_[i] += amplitude * envelope * std::sin(phase);
        }
    }

    // A struck bell: inharmonic partials, the higher ones dying sooner.
    void bell(double start, double f, double amplitude, double tau) {
        struct Partial {
            double ratio, level, decay;
        };
        constexpr Partial kPartials[] = {
            {1.0, 1.0, 1.0},   {2.0, 0.45, 0.6},   {2.76, 0.3, 0.45},
            {5.4, 0.12, 0.25}, {8.93, 0.05, 0.15},
        };
        for (const auto& p : kPartials) {
            if (f * p.ratio >= kRate / 2.0 * 0.9)
                continue;  // keep clear of the Nyquist limit
            tone(start, f * p.ratio, f * p.ratio, 1.0, amplitude * p.level, 0.002, tau * p.decay);
        }
    }

    // White noise through a one-pole high-pass filter, decaying from `start`.
    void hiss(double start, double amplitude, double tau, uint32_t& seed) {
        double previousIn = 0.0, out = 0.0;
        for (std::size_t i = index(start); i < samples_.size(); ++i) {
            const double t = static_cast<double>(i) / kRate - start;
            const double in = noise(seed);
            out = 0.75 * (out + in - previousIn);
            previousIn = in;
            samples_[i] += amplitude * std::exp(-t / tau) * out;
        }
    }

    // Scales to the given peak and fades the last few milliseconds out, so no sound ends
    // with a click.
    std::vector<int16_t> finish(double peak) const {
        double top = 1e-9;
        for (double s : samples_)
            top = std::max(top, std::abs(s));
        const std::size_t fade = static_cast<std::size_t>(0.005 * kRate);
        std::vector<int16_t> pcm(samples_.size());
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            const std::size_t left = samples_.size() - i;
            const double gain = left < fade ? static_cast<double>(left) / fade : 1.0;
            const double v = std::clamp(samples_[i] / top * peak * gain, -1.0, 1.0);
            pcm[i] = static_cast<int16_t>(std::lround(v * 32767.0));
        }
        return pcm;
    }

    // A portable generator, so the files are the same wherever they are built.
    static double noise(uint32_t& seed) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<double>(seed) / 2147483648.0 - 1.0;
    }

  private:
    std::size_t index(double seconds) const {
        return std::min(samples_.size(), static_cast<std::size_t>(seconds * kRate));
    }

    std::vector<double> samples_;
};

// Note frequencies of the chimes (equal temperament).
constexpr double kC5 = 523.25, kE5 = 659.26, kG5 = 783.99, kC6 = 1046.50;

std::vector<int16_t> pong() {
    Track t(0.09);
    t.tone(0.0, 700.0, 560.0, 0.06, 1.0, 0.003, 0.025);
    t.tone(0.0, 1400.0, 1120.0, 0.06, 0.25, 0.003, 0.012);
    return t.finish(0.55);
}

std::vector<int16_t> ding() {
    Track t(0.65);
    t.bell(0.0, 1318.5, 1.0, 0.22);  // E6
    uint32_t seed = 0x5eed1234u;
    t.hiss(0.0, 0.15, 0.002, seed);  // the strike
    return t.finish(0.6);
}

std::vector<int16_t> logon() {
    Track t(1.3);
    const double notes[] = {kC5, kE5, kG5, kC6};
    for (int i = 0; i < 4; ++i)
        t.bell(0.13 * i, notes[i], i == 3 ? 1.0 : 0.8, i == 3 ? 0.45 : 0.3);
    // A soft chord swells under the last note.
    for (double f : {kC5, kE5, kG5})
        t.tone(0.39, f, f, 1.0, 0.18, 0.15, 0.45);
    return t.finish(0.7);
}

std::vector<int16_t> logoff() {
    Track t(1.1);
    const double notes[] = {kC6, kG5, kE5, kC5};
    for (int i = 0; i < 4; ++i)
        t.bell(0.14 * i, notes[i], 0.85 - 0.1 * i, i == 3 ? 0.4 : 0.25);
    return t.finish(0.65);
}

std::vector<int16_t> glass() {
    Track t(0.7);
    uint32_t seed = 0x61a55u;
    t.hiss(0.0, 1.0, 0.05, seed);
    // Shards: short high pings scattered over the first half second, fewer as it goes on.
    for (int i = 0; i < 48; ++i) {
        const double u = (Track::noise(seed) + 1.0) / 2.0;
        const double start = 0.45 * u * u;
        const double f = 2600.0 + 6800.0 * (Track::noise(seed) + 1.0) / 2.0;
        const double level = 0.15 + 0.25 * (Track::noise(seed) + 1.0) / 2.0;
        const double tau = 0.015 + 0.05 * (Track::noise(seed) + 1.0) / 2.0;
        t.tone(start, f, f * 0.97, 0.05, level, 0.001, tau);
    }
    return t.finish(0.75);
}

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool writeWav(const std::filesystem::path& path, const std::vector<int16_t>& pcm) {
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string file = "RIFF";
    put32(file, 36 + dataBytes);
    file += "WAVEfmt ";
    put32(file, 16);
    put16(file, 1);  // PCM
    put16(file, 1);  // mono
    put32(file, kRate);
    put32(file, kRate * 2);
    put16(file, 2);
    put16(file, 16);
    file += "data";
    put32(file, dataBytes);
    for (int16_t s : pcm)
        put16(file, static_cast<uint16_t>(s));
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "mkassets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writeSounds(const std::filesystem::path& dir) {
    bool ok = true;
    ok = writeWav(dir / "pong.wav", pong()) && ok;
    ok = writeWav(dir / "ding.wav", ding()) && ok;
    ok = writeWav(dir / "WindowsLogon.wav", logon()) && ok;
    ok = writeWav(dir / "WindowsLogoff.wav", logoff()) && ok;
    ok = writeWav(dir / "GLASS.WAV", glass()) && ok;
    return ok;
}

}  // namespace mkassets
