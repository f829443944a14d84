// The pad script: steps at vertical-blank numbers that press and release pad buttons, move the
// stick and switch the virtual console away and back, so a headless run can be played.
//
// One step per line, "#" starts a comment:
//   <vblank> [pad0|pad1] <command> [arguments]
// <vblank> is a count of vertical blanks, or "+N": N after the previous step's.
//   press <button>...      hold buttons (0..31, or a name: triangle cross square circle
//                          l1 r1 l2 r2 select start)
//   release <button>...    let them go
//   tap <button>...        press, and release one vertical blank later
//   axis <0|1> <value>     set one stick axis, -32768..32767 (0 at rest)
//   stick <x> <y>          set both axes
//   away                   switch the virtual console away
//   return                 switch it back
//
// The clock counts the game's waits for the vertical blank. While the game waits for none (the
// title screen polls the pads without waiting), the clock goes on by itself at 60 per second
// once 200 ms have passed since the last wait and since the last step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace console::devices {

struct PadStep {
    enum class Action { press, release, axis, away, back };
    uint64_t vblank = 0;
    int pad = 0;
    Action action = Action::press;
    int number = 0;  // button or axis
    int value = 0;   // axis value
    bool operator==(const PadStep&) const = default;
};

struct PadScript {
    std::vector<PadStep> steps;       // in order of vblank; steps of one vblank in file order
    std::vector<std::string> errors;  // "line N: what is wrong"; those lines are skipped
};

PadScript parsePadScript(std::string_view text);

// The button number of a name or number token, if it is one.
std::optional<int> padButtonByName(std::string_view token);

// Runs a script's steps as the clock reaches them.
class PadScriptPlayer {
  public:
    using Apply = std::function<void(const PadStep&)>;
    using Clock = std::chrono::steady_clock;
    static constexpr auto kIdleDelay = std::chrono::milliseconds(200);
    static constexpr auto kIdlePeriod = std::chrono::microseconds(16667);

    PadScriptPlayer(std::vector<PadStep> steps, Apply apply,
                    Clock::duration idleDelay = kIdleDelay);
    ~PadScriptPlayer();
    PadScriptPlayer(const PadScriptPlayer&) = delete;
    PadScriptPlayer& operator=(const PadScriptPlayer&) = delete;

    // A vertical blank the game waited for.
    void onVblank();
    // One step of the idle clock, at time `now`: advances only when the game has not waited
    // for a vertical blank, and no step has run, for the idle delay. True when it advanced.
    bool idleTick(Clock::time_point now);
    // Ticks the idle clock from a thread of its own until the script is done.
    void startIdleClock();

    uint64_t clock();
    bool done();

  private:
    void advance(Clock::time_point now);

    std::mutex mutex_;
    std::vector<PadStep> steps_;
    Apply apply_;
    Clock::duration idleDelay_;
    std::size_t next_ = 0;
    uint64_t clock_ = 0;
    Clock::time_point lastActivity_;
    std::jthread idleClock_;
};

// Starts the script named by BLOCKBREAK_PAD_SCRIPT, if any: reports its faulty lines on
// standard error and plays the rest on pad changes and virtual-console switches. Once only.
void startPadScript();

}  // namespace console::devices
