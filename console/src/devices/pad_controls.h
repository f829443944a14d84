// The controls table every front end maps through: which keyboard key and which game-controller
// button hold which pad button, and how the arrows, the d-pad, the stick and the triggers move
// the pad (docs/settings/pads.md shows the same table to the player). Keys are named by their
// USB HID keyboard usage, which SDL's scancodes and the browser's key codes both identify;
// controller buttons by their place on the controller.
#pragma once

#include <array>
#include <optional>

namespace console::devices::controls {

// USB HID keyboard usages (page 0x07) of the keys the table uses.
inline constexpr int kKeyA = 0x04;
inline constexpr int kKeyC = 0x06;
inline constexpr int kKeyE = 0x08;
inline constexpr int kKeyQ = 0x14;
inline constexpr int kKeyS = 0x16;
inline constexpr int kKeyX = 0x1B;
inline constexpr int kKeyZ = 0x1D;
inline constexpr int kKeyReturn = 0x28;
inline constexpr int kKeyEscape = 0x29;
inline constexpr int kKeyBackspace = 0x2A;
inline constexpr int kKeySpace = 0x2C;
inline constexpr int kKeyRight = 0x4F;
inline constexpr int kKeyLeft = 0x50;
inline constexpr int kKeyDown = 0x51;
inline constexpr int kKeyUp = 0x52;
inline constexpr int kKeyKeypadEnter = 0x58;

struct KeyButton {
    int usage;
    int button;
};
// Buttons 0..3 are the face buttons (triangle, cross, square, circle), 4..7 the shoulders
// (L1, R1, L2, R2), 8 select, 9 start. The launch buttons sit under the left hand beside the
// space bar; Backspace doubles the button that deletes a letter of a name. The arrows move the
// stick instead.
inline constexpr std::array<KeyButton, 12> kKeyButtons{{
    {kKeyA, 0},
    {kKeyC, 1},
    {kKeyBackspace, 1},
    {kKeyS, 2},
    {kKeyX, 3},
    {kKeyZ, 4},
    {kKeyQ, 5},
    {kKeySpace, 6},
    {kKeyE, 7},
    {kKeyEscape, 8},
    {kKeyReturn, 9},
    {kKeyKeypadEnter, 9},
}};

// A game controller's buttons by place: the bottom face button is cross, the right one circle,
// and so on.
enum class ControllerButton {
    south,
    east,
    west,
    north,
    leftShoulder,
    rightShoulder,
    back,
    start,
};
struct ControllerButtonEntry {
    ControllerButton button;
    int padButton;
};
inline constexpr std::array<ControllerButtonEntry, 8> kControllerButtons{{
    {ControllerButton::north, 0},
    {ControllerButton::south, 1},
    {ControllerButton::west, 2},
    {ControllerButton::east, 3},
    {ControllerButton::leftShoulder, 4},
    {ControllerButton::rightShoulder, 5},
    {ControllerButton::back, 8},
    {ControllerButton::start, 9},
}};

// The triggers are L2 and R2, pressed past half travel and let go below a quarter (of 32767).
inline constexpr int kTriggerPress = 16384;
inline constexpr int kTriggerRelease = 8192;
inline constexpr int kLeftTriggerButton = 6;
inline constexpr int kRightTriggerButton = 7;

// Full deflection of the stick as the pads report it.
inline constexpr int kStickMax = 32767;

// The stick position of two opposite direction keys or d-pad buttons: where both are held,
// the stick rests.
constexpr int direction(bool negative, bool positive) {
    return (positive ? kStickMax : 0) - (negative ? kStickMax : 0);
}

// A trigger's new state from its travel (0..32767), with the gap between press and release.
constexpr bool triggerHeld(bool wasHeld, int value) {
    return wasHeld ? value >= kTriggerRelease : value > kTriggerPress;
}

constexpr std::optional<int> padButtonForKeyUsage(int usage) {
    for (const auto& entry : kKeyButtons) {
        if (entry.usage == usage)
            return entry.button;
    }
    return std::nullopt;
}

constexpr std::optional<int> padButtonForController(ControllerButton button) {
    for (const auto& entry : kControllerButtons) {
        if (entry.button == button)
            return entry.padButton;
    }
    return std::nullopt;
}

}  // namespace console::devices::controls
