// Where the sound devices' output goes: the host's speakers, a capture file. The sound card
// calls a sink on its own thread as the devices play, device by device.
#pragma once

#include <cstdint>
#include <span>

#include "devices/dsp_format.h"

namespace console::devices {

class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // Bytes device `device` has just played, in the device's format at that moment.
    virtual void play(int device, const DspFormat& format, std::span<const uint8_t> bytes) = 0;
    // The device has run dry: the sound it was playing is over.
    virtual void runEnded(int device) = 0;
};

}  // namespace console::devices
