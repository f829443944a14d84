// The pad script: steps at vertical-blank numbers that press and release pad buttons, move the
// stick and switch the virtual console away and back, so a headless run can be played.
//
// One step per line, "#" starts a comment:
//   <vblank> [pad0|pad1] <command> [arguments]
// <vblank> is a count of vertical blanks, or "+N": N after the previous step's.
//   press <button>...      hold buttons (0..31, or a name: triangle cross square circle
//                          l1 r1 l2 r2 select start)
//   release <button>...    let them go
//   tap <button>...        press, and release one vertical blank later, once a poll of the
//                          pad has seen the press
//   axis <0|1> <value>     set one stick axis, -32768..32767 (0 at rest)
//   stick <x> <y>          set both axes
//   away                   switch the virtual console away; the steps up to the next
//                          "return" run with it, as the game sleeps while it is away
//   return                 switch it back
//
// The clock counts vertical blanks: those the game waits for, and on the title screen, where
// it waits for none, those its pad polls stand for (see base/vblank.h). Both are the game's own
// events, so a script plays the same round at any speed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/vblank.h"
#include "devices/pad_input.h"

namespace console::devices {

struct PadStep {
    enum class Action { press, release, axis, away, back };
    uint64_t vblank = 0;
    int pad = 0;
    Action action = Action::press;
    int number = 0;  // button or axis
    int value = 0;   // axis value
    // A tap's release: held back until a poll of the pad has seen the press.
    bool afterPoll = false;
    bool operator==(const PadStep&) const = default;
};

struct PadScript {
    std::vector<PadStep> steps;       // in order of vblank; steps of one vblank in file order
    std::vector<std::string> errors;  // "line N: what is wrong"; those lines are skipped
};

PadScript parsePadScript(std::string_view text);

// The button number of a name or number token, if it is one.
std::optional<int> padButtonByName(std::string_view token);

// Runs a script's steps as the clock reaches them. Used on the game's thread only.
class PadScriptPlayer {
  public:
    // What the steps act on: the console's pads and virtual console, or a test's record.
    class Target {
      public:
        virtual ~Target() = default;
        virtual void apply(const PadStep& step) = 0;
        // Polls of the pad so far (see PadDevice::polls), and whether the pad's polls are counted
        // at all (some descriptor of it is open).
        virtual uint64_t polls(int pad) = 0;
        virtual bool countsPolls(int pad) = 0;
    };

    PadScriptPlayer(std::vector<PadStep> steps, Target& target);
    PadScriptPlayer(const PadScriptPlayer&) = delete;
    PadScriptPlayer& operator=(const PadScriptPlayer&) = delete;

    // A vertical blank: the clock counts one and the steps it reaches run.
    void onVblank();

    uint64_t clock() const { return clock_; }
    bool done() const { return next_ >= steps_.size() && heldReleases_.empty(); }

  private:
    void run(const PadStep& step);
    bool seen(const PadStep& release);

    std::vector<PadStep> steps_;
    Target& target_;
    std::size_t next_ = 0;
    uint64_t clock_ = 0;
    std::vector<PadStep> heldReleases_;  // tap releases whose press no poll has seen yet
    uint64_t pollsAtPress_[2][32] = {};  // each button's pad polls when it was last pressed
};

// A script file played on a machine's pads and on the virtual console, one step of the clock
// per vertical blank of the machine's listeners.
class PadScriptRun {
  public:
    // Reads the script at path, reports its faulty lines on standard error and plays the rest
    // from the next vertical blank on. Null, with a message, when the file cannot be read.
    static std::unique_ptr<PadScriptRun> start(const std::string& path, PadDevice& pads,
                                               VblankListeners& vblanks);

    PadScriptRun(std::vector<PadStep> steps, PadDevice& pads);
    PadScriptRun(const PadScriptRun&) = delete;
    PadScriptRun& operator=(const PadScriptRun&) = delete;

  private:
    // The machine's pads and the virtual console, as the script's player acts on them.
    class ConsoleTarget final : public PadScriptPlayer::Target {
      public:
        explicit ConsoleTarget(PadDevice& pads) : pads_(pads) {}
        void apply(const PadStep& step) override;
        uint64_t polls(int pad) override;
        bool countsPolls(int pad) override;

      private:
        PadDevice& pads_;
    };

    ConsoleTarget target_;
    PadScriptPlayer player_;
};

}  // namespace console::devices
