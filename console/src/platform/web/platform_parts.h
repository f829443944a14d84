// The browser's devices: pads and sound devices served by the page, the page's input, and
// the page itself, whose turns every wait gives.
#pragma once

#include "platform/web/browser.h"
#include "platform/web/web_input.h"
#include "platform/web/web_pads.h"
#include "platform/web/web_sound.h"
#include "settings/settings.h"

namespace console::platform {

// The page is built without threads: the GS draws on the game's thread.
inline constexpr bool kThreads = false;

using Pads = web::WebPads;
using SoundCard = web::WebSoundCard;

struct Devices {
    // The page has no speakers of the machine's to choose: it always plays.
    Devices(const settings::DeviceSettings& devices, bool)
        : browser(input), pads(browser), sound(devices, browser), input(pads) {}

    web::Browser browser;  // holds `input` before it is built, to use it only after
    Pads pads;
    SoundCard sound;
    web::WebInput input;
};

}  // namespace console::platform
