// The desktop's devices: pads on socket pairs and sound devices on pipes drained at playback
// speed, the host's audio and a capture file behind them.
#pragma once

#include "platform/desktop/pads.h"
#include "platform/desktop/sound_card.h"
#include "settings/settings.h"

namespace console::platform {

// The GS may draw on a thread of its own.
inline constexpr bool kThreads = true;

using Pads = devices::Pads;
using SoundCard = devices::SoundCard;

struct Devices {
    Devices(const settings::DeviceSettings& devices, bool hostAudio) : sound(devices, hostAudio) {}

    Pads pads;
    SoundCard sound;
};

}  // namespace console::platform
