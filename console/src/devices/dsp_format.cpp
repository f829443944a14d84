// How the sound driver answers the OSS format requests.
#include "devices/dsp_format.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace console::devices {
namespace {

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
        if (std::abs(static_cast<long>(rate) - requested) <=
            std::abs(static_cast<long>(best) - requested)) {
            best = rate;
        }
    }
    return best;
}

int changedFormat(int requested) {
    return requested == AFMT_U8 ? AFMT_S16_LE : AFMT_U8;
}

int changedChannels(int requested) {
    return requested == 1 ? 2 : 1;
}

// A codec with one fixed rate.
int changedSpeed(int requested) {
    return requested == 48000 ? 44100 : 48000;
}

}  // namespace console::devices
