// The sample format of a sound device and how its driver answers the OSS format requests:
// unsigned 8-bit and signed 16-bit little-endian samples, mono or stereo, at the common rates.
#pragma once

#include <linux/soundcard.h>

#include <optional>
#include <string_view>

#include "settings/settings.h"

namespace console::devices {

struct DspFormat {
    int format = AFMT_U8;  // an OSS AFMT_ code; a device starts as 8-bit mono at 8000 Hz
    int channels = 1;
    int speed = 8000;

    int bytesPerFrame() const { return (format == AFMT_S16_LE ? 2 : 1) * channels; }
    int bytesPerSecond() const { return bytesPerFrame() * speed; }
    // The sample value of silence (8-bit samples are unsigned, centred on 0x80).
    unsigned char silenceByte() const { return format == AFMT_U8 ? 0x80 : 0x00; }
    bool operator==(const DspFormat&) const = default;
};

// The formats the driver plays.
inline constexpr int kSupportedFormats = AFMT_U8 | AFMT_S16_LE;

// The value the driver settles on for a requested one: supported values are kept, anything
// else becomes the nearest supported value (8-bit formats become AFMT_U8, every other code
// AFMT_S16_LE; channel counts are clamped to 1..2; a rate becomes the nearest common rate).
// SNDCTL_DSP_SETFMT with AFMT_QUERY (0) reports the current format unchanged.
int answerFormat(int requested, int current);
int answerChannels(int requested);
int answerSpeed(int requested);

// The value a driver that cannot take the request exactly gives instead (fault injection:
// a setting "changed").
int changedFormat(int requested);
int changedChannels(int requested);
int changedSpeed(int requested);

// The OSS format requests a sound device answers: SNDCTL_DSP_SETFMT, _CHANNELS, _STEREO,
// _SPEED and _GETFMTS.
enum class DspRequest { setFormat, channels, stereo, speed, formats };
// Which of them `request` is, if any.
std::optional<DspRequest> dspRequestOf(unsigned long request);

// Answers `request` with the ioctl's argument `arg` on the device at `path`, whose format is
// `format`, as the driver does, with the fault `devices` injects into it (refused: EINVAL;
// changed: another value). Returns the ioctl's result (-1 with errno set); `format` and the
// value at `arg` become what was answered.
int answerDspRequest(DspRequest request, void* arg, std::string_view path,
                     const settings::DeviceSettings& devices, DspFormat& format);

}  // namespace console::devices
