// The keyboard's keys for the pad's controls: the controls table's keys, with the controls that
// BLOCKBREAK_KEYMAP names held by the keys it gives them instead.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "settings/settings.h"

namespace console::host {

class KeyMap {
  public:
    // The controls table alone.
    KeyMap() = default;
    // The table with the entries' keys: a control named by an entry loses its own keys, and
    // every entry naming it adds one. An entry whose key SDL does not know, or that the window
    // keeps for itself (F10, F11, F12, M), is reported in one line and skipped.
    KeyMap(std::span<const settings::KeyMapEntry> entries, const settings::Report& report = {});

    // The controls a key holds, one bit each (1 << PadControl). An entry's key is matched by
    // what it types (its key code, as the keyboard layout has it), a table key by its place.
    uint32_t controlsOf(SDL_Scancode place, SDL_Keycode key) const;

  private:
    struct Mapped {
        SDL_Keycode key;
        settings::PadControl control;
    };
    std::vector<Mapped> mapped_;
    uint32_t renamed_ = 0;  // the controls the entries name: their table keys hold nothing
};

// The pad's button number of a button control; nothing for the stick's directions.
std::optional<int> padButtonOf(settings::PadControl control);

}  // namespace console::host
