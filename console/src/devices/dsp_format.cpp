// How the sound driver answers the OSS format requests.
#include "devices/dsp_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

namespace console::devices {
namespace {

// Ascending order matters: answerSpeed's tie rule picks the later, higher rate.
constexpr std::array kCommonRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

}  // namespace

int answerFormat(int requested, int current) {
    switch (requested) {
        case AFMT_QUERY:
            return current;
        case AFMT_U8:
        case AFMT_S16_LE:
            return requested;
        case AFMT_S8:
        case AFMT_MU_LAW:
        case AFMT_A_LAW:
            return AFMT_U8;
        default:
            return AFMT_S16_LE;
    }
}

int answerChannels(int requested) {
    return std::clamp(requested, 1, 2);
}

int answerSpeed(int requested) {
    // Nearest common rate; halfway between two, the higher one.
    int best = kCommonRates.front();
    for (int rate : kCommonRates) {
        // Uses <=, so at an equal distance the later, higher rate replaces the earlier: 46050 is
        // 1950 from both 44100 and 48000 and becomes 48000. A request of 0 or below becomes 8000.
        if (std::abs(static_cast<long>(rate) - requested) <=
            std::abs(static_cast<long>(best) - requested)) {
            best = rate;
        }
    }
    return best;
}

int changedFormat(int requested) {
    // Each changed answer differs from the request: U8 becomes S16_LE and any other code becomes
    // U8; 1 channel becomes 2 and any other count 1; 48000 becomes 44100 and any other rate 48000.
    return requested == AFMT_U8 ? AFMT_S16_LE : AFMT_U8;
}

int changedChannels(int requested) {
    return requested == 1 ? 2 : 1;
}

// A codec with one fixed rate.
int changedSpeed(int requested) {
    return requested == 48000 ? 44100 : 48000;
}

std::optional<DspRequest> dspRequestOf(unsigned long request) {
    switch (request) {
        case SNDCTL_DSP_SETFMT:
            return DspRequest::setFormat;
        case SNDCTL_DSP_CHANNELS:
            return DspRequest::channels;
        case SNDCTL_DSP_STEREO:
            return DspRequest::stereo;
        case SNDCTL_DSP_SPEED:
            return DspRequest::speed;
        case SNDCTL_DSP_GETFMTS:
            return DspRequest::formats;
        default:
            return std::nullopt;
    }
}

int answerDspRequest(DspRequest request, void* arg, std::string_view path,
                     const settings::DeviceSettings& devices, DspFormat& format) {
    // A null argument fails with EFAULT before any fault is looked up, and format is left
    // unchanged.
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    int& value = *static_cast<int*>(arg);
    // The fault settings name each request setfmt, channels (SNDCTL_DSP_STEREO too) or speed.
    const char* name = request == DspRequest::setFormat ? "setfmt"
                       : request == DspRequest::speed   ? "speed"
                                                        : "channels";
    using settings::DspFault;
    // GETFMTS is never faulted. STEREO looks up the "channels" fault, so one setting covers both
    // channel requests.
    const DspFault fault =
        request == DspRequest::formats ? DspFault::none : devices.dspFault(path, name);
    // A refused request returns before the switch, leaving both format and the caller's value as
    // they were.
    if (fault == DspFault::refuse) {
        errno = EINVAL;
        return -1;
    }
    const bool change = fault == DspFault::change;
    switch (request) {
        case DspRequest::setFormat:
            format.format = change ? changedFormat(value) : answerFormat(value, format.format);
            value = format.format;
            break;
        case DspRequest::channels:
            format.channels = change ? changedChannels(value) : answerChannels(value);
            value = format.channels;
            break;
        case DspRequest::stereo:
            // STEREO takes a flag (any non-zero value means stereo) and answers channels - 1. A
            // changed answer to a stereo request is therefore 1 - 1 = 0, mono.
            format.channels = change ? changedChannels(value ? 2 : 1) : (value ? 2 : 1);
            value = format.channels - 1;
            break;
        case DspRequest::speed:
            format.speed = change ? changedSpeed(value) : answerSpeed(value);
            value = format.speed;
            break;
        case DspRequest::formats:
            // Only reports the supported set; the device's format is not touched.
            value = kSupportedFormats;
            break;
    }
    return 0;
}

}  // namespace console::devices
