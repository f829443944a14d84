// Where pad input goes: what each source (the keyboard, a game controller, the pad script)
// holds on a pad. The pads take it; a front end gathers its own on its thread and hands it
// over on the game's thread.
#pragma once

#include <cstdint>

namespace console::devices {

// The console's two pads, /dev/js0 and /dev/js1.
inline constexpr int kPads = 2;

// Who moves a pad. A button is down while any source holds it; an axis follows the source
// that deflects it furthest, so a resting stick does not cancel a held arrow key.
enum class PadSource { keyboard, controller, script };
inline constexpr int kPadSources = 3;

class PadInput {
  public:
    // Buttons 0..31 and axes 0..1 are accepted, anything else is ignored.
    virtual void setButton(PadSource source, int pad, int button, bool down) = 0;
    virtual void setAxis(PadSource source, int pad, int axis, int value) = 0;
    // Lets go of everything one source holds on a pad (a controller unplugged).
    virtual void releaseAll(PadSource source, int pad) = 0;

  protected:
    ~PadInput() = default;
};

// The machine's pads as each platform gives them: input in, and how far the game has read.
class PadDevice : public PadInput {
  public:
    // Polls of the pad so far: reads that found its queue empty, so every event sent before
    // them has been read.
    virtual uint64_t polls(int pad) const = 0;
    // True when the game holds a descriptor of the pad whose polls are counted.
    virtual bool countsPolls(int pad) = 0;

  protected:
    ~PadDevice() = default;
};

}  // namespace console::devices
