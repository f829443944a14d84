// The window's keyboard and game-controller events mapped onto the pads, fed as synthesized
// SDL events (no window or controller needed).
#include <gtest/gtest.h>

#include <set>

#include "devices/pads.h"
#include "host/sdl_input.h"

namespace {

using console::devices::pads;
using console::devices::PadSource;
using console::host::handleSdlInput;

void key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    handleSdlInput(e);
}

void button(SDL_JoystickID id, SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = id;
    e.cbutton.button = static_cast<Uint8>(b);
    handleSdlInput(e);
}

void axis(SDL_JoystickID id, SDL_GameControllerAxis a, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = id;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = static_cast<Sint16>(value);
    handleSdlInput(e);
}

void removed(SDL_JoystickID id) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = id;
    handleSdlInput(e);
}

TEST(SdlInput, EveryPadButtonIsReachable) {
    std::set<int> fromKeys, fromController = {6, 7};  // L2 and R2 are the triggers
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        if (auto b = console::host::padButtonForKey(static_cast<SDL_Scancode>(k)))
            fromKeys.insert(*b);
    }
    for (int c = 0; c < SDL_CONTROLLER_BUTTON_MAX; ++c) {
        if (auto b = console::host::padButtonForControllerButton(
                static_cast<SDL_GameControllerButton>(c))) {
            fromController.insert(*b);
        }
    }
    const std::set<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(fromKeys, all);
    EXPECT_EQ(fromController, all);
}

TEST(SdlInput, KeyboardDrivesPadZero) {
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_SPACE, true);
    EXPECT_EQ(pads().buttons(0), 0x240u);
    key(SDL_SCANCODE_RETURN, false);
    key(SDL_SCANCODE_RETURN, true, /*repeat=*/true);  // auto-repeat is not a new press
    key(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(pads().buttons(0), 0u);
    EXPECT_EQ(pads().buttons(1), 0u);

    key(SDL_SCANCODE_LEFT, true);
    key(SDL_SCANCODE_UP, true);
    EXPECT_EQ(pads().axis(0, 0), -32767);
    EXPECT_EQ(pads().axis(0, 1), -32767);
    key(SDL_SCANCODE_RIGHT, true);  // both ways at once: the stick rests
    EXPECT_EQ(pads().axis(0, 0), 0);
    key(SDL_SCANCODE_LEFT, false);
    EXPECT_EQ(pads().axis(0, 0), 32767);
    key(SDL_SCANCODE_RIGHT, false);
    key(SDL_SCANCODE_UP, false);
    EXPECT_EQ(pads().axis(0, 0), 0);
    EXPECT_EQ(pads().axis(0, 1), 0);
    key(SDL_SCANCODE_F5, true);  // unmapped
    EXPECT_EQ(pads().buttons(0), 0u);
}

TEST(SdlInput, ControllersTakePadsInTurn) {
    button(100, SDL_CONTROLLER_BUTTON_A, true);
    button(200, SDL_CONTROLLER_BUTTON_B, true);
    button(300, SDL_CONTROLLER_BUTTON_START, true);  // no third pad
    EXPECT_EQ(pads().buttons(0), 0x2u);
    EXPECT_EQ(pads().buttons(1), 0x8u);

    // The d-pad overrides the analog stick while held.
    axis(100, SDL_CONTROLLER_AXIS_LEFTX, 1000);
    EXPECT_EQ(pads().axis(0, 0), 1000);
    button(100, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(pads().axis(0, 0), -32767);
    button(100, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    EXPECT_EQ(pads().axis(0, 0), 1000);
    axis(100, SDL_CONTROLLER_AXIS_LEFTY, 20000);
    EXPECT_EQ(pads().axis(0, 1), 20000);

    // A trigger presses past half travel and lets go below a quarter.
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16000);
    EXPECT_EQ(pads().buttons(0) & 0x40u, 0u);
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000);
    EXPECT_EQ(pads().buttons(0) & 0x40u, 0x40u);
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 9000);
    EXPECT_EQ(pads().buttons(0) & 0x40u, 0x40u);
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8000);
    EXPECT_EQ(pads().buttons(0) & 0x40u, 0u);

    // Unplugged: everything it held is let go, and its pad is free for the next one.
    removed(100);
    EXPECT_EQ(pads().buttons(0), 0u);
    EXPECT_EQ(pads().axis(0, 0), 0);
    EXPECT_EQ(pads().axis(0, 1), 0);
    button(300, SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(pads().buttons(0), 0x200u);
    removed(300);
    removed(200);
    EXPECT_EQ(pads().buttons(1), 0u);
}

}  // namespace
