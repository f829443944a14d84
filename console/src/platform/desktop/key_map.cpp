#include "platform/desktop/key_map.h"

#include <cstdio>
#include <string>

#include "devices/pad_controls.h"
#include "settings/parse.h"
#include "settings/settings_table.h"

namespace console::host {
namespace {

namespace controls = devices::controls;

using settings::PadControl;

uint32_t bit(PadControl control) {
    return uint32_t{1} << static_cast<int>(control);
}

// The control of a table key: the arrows move the stick, the other keys hold buttons.
std::optional<PadControl> tableControl(SDL_Scancode place) {
    switch (place) {
        case SDL_SCANCODE_UP:
            return PadControl::up;
        case SDL_SCANCODE_DOWN:
            return PadControl::down;
        case SDL_SCANCODE_LEFT:
            return PadControl::left;
        case SDL_SCANCODE_RIGHT:
            return PadControl::right;
        default:
            break;
    }
    const auto button = controls::padButtonForKeyUsage(static_cast<int>(place));
    if (!button)
        return std::nullopt;
    for (int c = static_cast<int>(PadControl::start); c <= static_cast<int>(PadControl::r2); ++c) {
        if (padButtonOf(static_cast<PadControl>(c)) == *button)
            return static_cast<PadControl>(c);
    }
    return std::nullopt;
}

// The keys the window acts on itself, before the pads see any key.
bool windowKey(SDL_Keycode key) {
    return key == SDLK_F10 || key == SDLK_F11 || key == SDLK_F12 || key == SDLK_m;
}

}  // namespace

std::optional<int> padButtonOf(PadControl control) {
    // The pad's button numbers: 0..3 triangle, cross, square, circle; 4..7 L1, R1, L2, R2;
    // 8 select; 9 start.
    switch (control) {
        case PadControl::triangle:
            return 0;
        case PadControl::cross:
            return 1;
        case PadControl::square:
            return 2;
        case PadControl::circle:
            return 3;
        case PadControl::l1:
            return 4;
        case PadControl::r1:
            return 5;
        case PadControl::l2:
            return 6;
        case PadControl::r2:
            return 7;
        case PadControl::select:
            return 8;
        case PadControl::start:
            return 9;
        default:
            return std::nullopt;
    }
}

KeyMap::KeyMap(std::span<const settings::KeyMapEntry> entries, const settings::Report& report) {
    constexpr const settings::SettingInfo& kKeyMap = settings::setting("BLOCKBREAK_KEYMAP");
    for (const settings::KeyMapEntry& entry : entries) {
        const SDL_Keycode key = SDL_GetKeyFromName(entry.key.c_str());
        if (key == SDLK_UNKNOWN || windowKey(key)) {
            const std::string item =
                std::string(settings::kPadControlNames[static_cast<std::size_t>(entry.control)]) +
                "=" + entry.key;
            const std::string line = settings::badValueMessage(
                kKeyMap.name, item, kKeyMap.values,
                key == SDLK_UNKNOWN ? "that entry is skipped (no such key)"
                                    : "that entry is skipped (the window's own key)");
            if (report)
                report(line);
            else
                std::fputs(line.c_str(), stderr);
            continue;
        }
        mapped_.push_back({key, entry.control});
        renamed_ |= bit(entry.control);
    }
}

uint32_t KeyMap::controlsOf(SDL_Scancode place, SDL_Keycode key) const {
    uint32_t held = 0;
    for (const Mapped& m : mapped_) {
        if (m.key == key)
            held |= bit(m.control);
    }
    if (held != 0)
        return held;  // a key the map gives a control holds only what the map says
    const auto control = tableControl(place);
    return control && (renamed_ & bit(*control)) == 0 ? bit(*control) : 0;
}

}  // namespace console::host
