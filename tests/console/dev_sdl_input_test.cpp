// The window's keyboard and game-controller events mapped onto the pads, fed as synthesized
// SDL events (no window or controller needed), and the queue that carries the window thread's
// input to the game's thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/pad_input_queue.h"
#include "platform/desktop/pads.h"
#include "platform/desktop/sdl_input.h"

namespace {

using console::devices::PadSource;

// A mapper writing into pads of its own.
class SdlInput : public testing::Test {
  protected:
    // A key by its place and, where a test needs it, what it types.
    void key(SDL_Scancode code, bool down, bool repeat = false, SDL_Keycode sym = SDLK_UNKNOWN) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        input.handle(e);
    }

    void button(SDL_JoystickID id, SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = id;
        e.cbutton.button = static_cast<Uint8>(b);
        input.handle(e);
    }

    void axis(SDL_JoystickID id, SDL_GameControllerAxis a, int value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = id;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = static_cast<Sint16>(value);
        input.handle(e);
    }

    void removed(SDL_JoystickID id) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEREMOVED;
        e.cdevice.which = id;
        input.handle(e);
    }

    console::devices::Pads pads;
    console::host::SdlInput input{pads};
};

TEST_F(SdlInput, EveryPadButtonIsReachable) {
    std::set<int> fromKeys, fromController = {6, 7};  // L2 and R2 are the triggers
    const console::host::KeyMap table;
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        const uint32_t held = table.controlsOf(static_cast<SDL_Scancode>(k), SDLK_UNKNOWN);
        for (int c = 0; c < 14; ++c) {
            const auto b =
                console::host::padButtonOf(static_cast<console::settings::PadControl>(c));
            if ((held >> c & 1) != 0 && b)
                fromKeys.insert(*b);
        }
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

TEST_F(SdlInput, KeyboardDrivesPadZero) {
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_SPACE, true);
    EXPECT_EQ(pads.buttons(0), 0x240u);
    key(SDL_SCANCODE_RETURN, false);
    key(SDL_SCANCODE_RETURN, true, /*repeat=*/true);  // auto-repeat is not a new press
    key(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(pads.buttons(0), 0u);
    EXPECT_EQ(pads.buttons(1), 0u);

    key(SDL_SCANCODE_LEFT, true);
    key(SDL_SCANCODE_UP, true);
    EXPECT_EQ(pads.axis(0, 0), -32767);
    EXPECT_EQ(pads.axis(0, 1), -32767);
    key(SDL_SCANCODE_RIGHT, true);  // both ways at once: the stick rests
    EXPECT_EQ(pads.axis(0, 0), 0);
    key(SDL_SCANCODE_LEFT, false);
    EXPECT_EQ(pads.axis(0, 0), 32767);
    key(SDL_SCANCODE_RIGHT, false);
    key(SDL_SCANCODE_UP, false);
    EXPECT_EQ(pads.axis(0, 0), 0);
    EXPECT_EQ(pads.axis(0, 1), 0);
    key(SDL_SCANCODE_F5, true);  // unmapped
    EXPECT_EQ(pads.buttons(0), 0u);
}

// BLOCKBREAK_KEYMAP: a named control loses its table keys and takes every key the entries give
// it; a skipped entry (unknown key, the window's own key) leaves its control as it was.
TEST_F(SdlInput, KeyMapReplacesTheKeysOfTheControlsItNames) {
    using console::settings::KeyMapEntry;
    using console::settings::PadControl;
    const std::vector<KeyMapEntry> entries = {
        {PadControl::start, "p"},    {PadControl::cross, "C"},  {PadControl::cross, "Backspace"},
        {PadControl::left, "J"},     {PadControl::square, "a"}, {PadControl::triangle, "Nope"},
        {PadControl::select, "F10"}, {PadControl::r1, "M"}};
    std::vector<std::string> messages;
    console::host::SdlInput mapped(
        pads, console::host::KeyMap(entries, [&](const std::string& m) { messages.push_back(m); }));
    const auto press = [&](SDL_Scancode code, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym = {code, sym, 0, 0};
        mapped.handle(e);
        const uint32_t held = pads.buttons(0);
        e.type = SDL_KEYUP;
        mapped.handle(e);
        return held;
    };
    struct Case {
        SDL_Scancode place;
        SDL_Keycode key;
        uint32_t buttons;
    };
    const Case cases[] = {
        {SDL_SCANCODE_P, SDLK_p, 0x200},        // start, from the map
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0},  // start's table keys are gone
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0},
        {SDL_SCANCODE_C, SDLK_c, 0x2},  // cross: repeated entries add keys
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x2},
        {SDL_SCANCODE_Q, SDLK_a, 0x4},              // by what the key types (AZERTY's A)
        {SDL_SCANCODE_A, SDLK_q, 0x1},              // triangle=Nope was skipped
        {SDL_SCANCODE_X, SDLK_x, 0x8},              // circle, not named: its table key
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x100},  // select=F10 was skipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.place, c.key), c.buttons) << SDL_GetKeyName(c.key);
    EXPECT_EQ(messages.size(), 3u);  // Nope, F10 and M
    for (const std::string& m : messages)
        EXPECT_EQ(m.rfind("blockbreak: BLOCKBREAK_KEYMAP=\"", 0), 0u) << m;

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym = {SDL_SCANCODE_J, SDLK_j, 0, 0};
    mapped.handle(e);
    EXPECT_EQ(pads.axis(0, 0), -32767);  // left, from the map
    e.key.keysym = {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 0};
    mapped.handle(e);
    e.key.keysym = {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 0};
    mapped.handle(e);
    EXPECT_EQ(pads.axis(0, 0), 0);  // J and the right arrow: both ways, the stick rests
}

TEST_F(SdlInput, ControllersTakePadsInTurn) {
    button(100, SDL_CONTROLLER_BUTTON_A, true);
    button(200, SDL_CONTROLLER_BUTTON_B, true);
    button(300, SDL_CONTROLLER_BUTTON_START, true);  // no third pad
    EXPECT_EQ(pads.buttons(0), 0x2u);
    EXPECT_EQ(pads.buttons(1), 0x8u);

    // The d-pad overrides the analog stick while held.
    axis(100, SDL_CONTROLLER_AXIS_LEFTX, 1000);
    EXPECT_EQ(pads.axis(0, 0), 1000);
    button(100, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(pads.axis(0, 0), -32767);
    button(100, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    EXPECT_EQ(pads.axis(0, 0), 1000);
    axis(100, SDL_CONTROLLER_AXIS_LEFTY, 20000);
    EXPECT_EQ(pads.axis(0, 1), 20000);

    // A trigger presses past half travel and lets go below a quarter.
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16000);
    EXPECT_EQ(pads.buttons(0) & 0x40u, 0u);
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000);
    EXPECT_EQ(pads.buttons(0) & 0x40u, 0x40u);
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 9000);
    EXPECT_EQ(pads.buttons(0) & 0x40u, 0x40u);
    axis(100, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8000);
    EXPECT_EQ(pads.buttons(0) & 0x40u, 0u);

    // Unplugged: everything it held is let go, and its pad is free for the next one.
    removed(100);
    EXPECT_EQ(pads.buttons(0), 0u);
    EXPECT_EQ(pads.axis(0, 0), 0);
    EXPECT_EQ(pads.axis(0, 1), 0);
    button(300, SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(pads.buttons(0), 0x200u);
    removed(300);
    removed(200);
    EXPECT_EQ(pads.buttons(1), 0u);
}

// The window's thread queues its input; the pads see it, in its order, only when the game's
// thread takes it at a vertical blank.
TEST(PadInputQueue, InputReachesThePadsWhenDeliveredInOrder) {
    console::devices::Pads pads;
    console::host::PadInputQueue queue;
    queue.setButton(PadSource::keyboard, 0, 9, true);
    queue.setAxis(PadSource::controller, 1, 0, 1234);
    EXPECT_EQ(pads.buttons(0), 0u);
    EXPECT_EQ(pads.axis(1, 0), 0);
    queue.deliverTo(pads);
    EXPECT_EQ(pads.buttons(0), 0x200u);
    EXPECT_EQ(pads.axis(1, 0), 1234);

    queue.setButton(PadSource::controller, 1, 3, true);
    queue.releaseAll(PadSource::controller, 1);  // unplugged after the press: nothing held
    queue.setButton(PadSource::keyboard, 0, 9, false);
    queue.deliverTo(pads);
    EXPECT_EQ(pads.buttons(1), 0u);
    EXPECT_EQ(pads.axis(1, 0), 0);
    EXPECT_EQ(pads.buttons(0), 0u);
    queue.deliverTo(pads);  // nothing new
    EXPECT_EQ(pads.buttons(0), 0u);
}

// What the game holds after a poll: it reads every queued event, then looks at the state.
struct GameState {
    uint32_t buttons = 0;
    int16_t axes[2] = {};
    bool operator==(const GameState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const GameState& s) {
    return os << "{buttons " << s.buttons << ", axes " << s.axes[0] << " " << s.axes[1] << "}";
}

GameState poll(console::devices::Pads& pads, int fd, GameState state) {
    js_event e{};
    while (pads.read(fd, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
        if ((e.type & ~JS_EVENT_INIT) == JS_EVENT_BUTTON)
            state.buttons = (state.buttons & ~(1u << e.number)) | (e.value ? 1u << e.number : 0);
        else if (e.number < 2)
            state.axes[e.number] = e.value;
    }
    return state;
}

// A key or controller button pressed and released between two of the game's polls (the tap of
// an on-screen keyboard or a remote desktop) reaches the game once: the first poll sees it
// down, the next one up. One held across polls is let go at its release, as ever.
TEST(PadInputQueue, ATapBetweenTwoPollsReachesTheGameOnce) {
    console::devices::Pads pads;
    console::host::PadInputQueue queue;
    console::host::SdlInput input{queue};
    const int fd = pads.open(0, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const GameState rest = poll(pads, fd, {});
    ASSERT_EQ(rest, GameState{});

    const auto send = [&](SDL_EventType type, auto fill) {
        SDL_Event e{};
        e.type = type;
        fill(e);
        input.handle(e);
    };
    const auto key = [&](SDL_Scancode code) {
        return [&, code](bool down) {
            send(down ? SDL_KEYDOWN : SDL_KEYUP,
                 [&](SDL_Event& e) { e.key.keysym.scancode = code; });
        };
    };
    const auto button = [&](SDL_GameControllerButton b) {
        return [&, b](bool down) {
            send(down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP, [&](SDL_Event& e) {
                e.cbutton.which = 7;
                e.cbutton.button = static_cast<Uint8>(b);
            });
        };
    };
    const auto stick = [&](SDL_GameControllerAxis a, int value) {
        return [&, a, value](bool down) {
            send(SDL_CONTROLLERAXISMOTION, [&](SDL_Event& e) {
                e.caxis.which = 7;
                e.caxis.axis = static_cast<Uint8>(a);
                e.caxis.value = static_cast<Sint16>(down ? value : 0);
            });
        };
    };
    GameState start, cross, left, stickDown;
    start.buttons = 1u << 9;
    cross.buttons = 1u << 1;
    left.axes[0] = -32767;
    stickDown.axes[1] = 30000;
    const struct {
        const char* what;
        std::function<void(bool)> set;
        GameState down;
    } cases[] = {
        {"Return", key(SDL_SCANCODE_RETURN), start},
        {"left arrow", key(SDL_SCANCODE_LEFT), left},
        {"controller's south button", button(SDL_CONTROLLER_BUTTON_A), cross},
        {"controller's stick", stick(SDL_CONTROLLER_AXIS_LEFTY, 30000), stickDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(true);
        c.set(false);
        queue.deliverTo(pads);
        const GameState first = poll(pads, fd, rest);
        EXPECT_EQ(first, c.down);
        EXPECT_EQ(poll(pads, fd, first), rest);
        EXPECT_EQ(poll(pads, fd, rest), rest);

        c.set(true);
        queue.deliverTo(pads);
        EXPECT_EQ(poll(pads, fd, rest), c.down);
        EXPECT_EQ(poll(pads, fd, c.down), c.down);
        c.set(false);
        queue.deliverTo(pads);
        EXPECT_EQ(poll(pads, fd, c.down), rest);
    }
    pads.forget(fd);
    close(fd);
}

}  // namespace
