// One pad's state as each of its sources (keyboard, game controller, pad script) reports it,
// and the combined state the game sees: a button is down while any source holds it; an axis
// follows the source that deflects it furthest, so a resting stick does not cancel a held
// arrow key. Every change of the combined state is handed to a callback as the js_event fields
// (type, number, value) that announce it. The desktop's pads and the browser's share it.
//
// The game reads every queued event at each poll and then looks at the state it built, so a
// press and its release that both arrive between two polls would never be seen. A press
// therefore stays down, and a deflected axis stays deflected, until the owner reports a poll
// that has read it (seen()): a tap however short reaches the game once, and a button held
// longer than a poll behaves as before.
#pragma once

#include <linux/joystick.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "devices/pad_input.h"

namespace console::devices {

inline constexpr int kPadAxes = 2;

class PadCombiner {
  public:
    // Buttons 0..31 and axes 0..kPadAxes-1 are accepted, anything else is ignored. `emit` is
    // called as emit(uint8_t type, uint8_t number, int16_t value) for each change.
    template <typename Emit>
    void setButton(PadSource source, int button, bool down, Emit&& emit) {
        if (button < 0 || button >= 32)
            return;
        uint32_t& held = sources_[static_cast<int>(source)].buttons;
        const uint32_t bit = 1u << button;
        held = down ? (held | bit) : (held & ~bit);
        recombine(emit);
    }

    template <typename Emit>
    void setAxis(PadSource source, int axis, int value, Emit&& emit) {
        if (axis < 0 || axis >= kPadAxes)
            return;
        sources_[static_cast<int>(source)].axes[axis] =
            static_cast<int16_t>(std::clamp(value, -32768, 32767));
        recombine(emit);
    }

    // Lets go of everything one source holds (a controller unplugged).
    template <typename Emit>
    void releaseAll(PadSource source, Emit&& emit) {
        sources_[static_cast<int>(source)] = SourceState{};
        recombine(emit);
    }

    // A poll has read every change so far: presses and deflections let go of since are let go
    // of now. An owner with no reader of the pad calls it after each change.
    template <typename Emit>
    void seen(Emit&& emit) {
        unseenButtons_ = 0;
        unseenAxes_ = 0;
        recombine(emit);
    }
    // True while a change waits for seen() to be let go of or to be counted as read.
    bool waitsForPoll() const { return unseenButtons_ != 0 || unseenAxes_ != 0; }

    uint32_t buttons() const { return buttons_; }
    int16_t axis(int axis) const { return axes_[axis]; }

  private:
    struct SourceState {
        uint32_t buttons = 0;
        int16_t axes[kPadAxes] = {};
    };

    template <typename Emit>
    void recombine(Emit& emit) {
        uint32_t held = unseenButtons_;
        for (const auto& source : sources_)
            held |= source.buttons;
        const uint32_t changed = held ^ buttons_;
        unseenButtons_ |= held & changed;  // new presses
        buttons_ = held;
        for (int b = 0; b < 32; ++b) {
            if (changed & (1u << b))
                emit(uint8_t{JS_EVENT_BUTTON}, static_cast<uint8_t>(b),
                     static_cast<int16_t>((held >> b) & 1u));
        }
        for (int a = 0; a < kPadAxes; ++a) {
            int16_t value = 0;
            for (const auto& source : sources_) {
                if (std::abs(source.axes[a]) > std::abs(value))
                    value = source.axes[a];
            }
            // Back at rest before a poll has seen the deflection: it stays until one has.
            const uint32_t bit = 1u << a;
            if (value == 0 && (unseenAxes_ & bit))
                continue;
            if (value != axes_[a]) {
                axes_[a] = value;
                if (value != 0)
                    unseenAxes_ |= bit;
                emit(uint8_t{JS_EVENT_AXIS}, static_cast<uint8_t>(a), value);
            }
        }
    }

    SourceState sources_[kPadSources];
    uint32_t unseenButtons_ = 0;  // pressed since the last seen()
    uint32_t unseenAxes_ = 0;     // deflected since the last seen(), one bit per axis
    uint32_t buttons_ = 0;
    int16_t axes_[kPadAxes] = {};
};

}  // namespace console::devices
