// The console's settings: every BLOCKBREAK_* value (see settings_table.h) and whether there is
// a display, read once into one struct. Reading it allocates nothing, so the device code that
// runs inside the console-switch signal handler may use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::settings {

enum class FrontendChoice { Auto, Window, Headless };
enum class AudioChoice { Auto, Sdl, None };
enum class SoundPace { playback, instant };
enum class DspFault { none, refuse, change };

// The picture file formats of captures and screenshots.
enum class ImageFormat { png, tga, ppm, bmp };

// The format a file name asks for by its extension (any case); nothing for another one.
std::optional<ImageFormat> imageFormatOf(std::string_view path);

// The pad's controls the keyboard can hold: the stick's four directions and the ten buttons.
enum class PadControl {
    up,
    down,
    left,
    right,
    start,
    select,
    triangle,
    circle,
    cross,
    square,
    l1,
    l2,
    r1,
    r2,
};

// The controls' names in BLOCKBREAK_KEYMAP, in the order of PadControl.
inline constexpr std::array<std::string_view, 14> kPadControlNames{
    "up",     "down",  "left",   "right", "start", "select", "triangle",
    "circle", "cross", "square", "l1",    "l2",    "r1",     "r2"};

// One entry of BLOCKBREAK_KEYMAP: a control and the name of a key that holds it (an SDL key
// name, judged by the window, which knows the keys).
struct KeyMapEntry {
    PadControl control = PadControl::start;
    std::string key;
};

struct CaptureSettings {
    std::string path;              // empty: no capture
    std::vector<uint64_t> frames;  // vertical blanks to capture at; empty: see below
    // With no frames: a path holding a %d conversion captures every vertical blank into its
    // own numbered file, any other path the last shown frame when the process exits.
    bool numbered() const;
    // The format the path's extension names (a path of another one is never kept).
    ImageFormat format() const { return imageFormatOf(path).value_or(ImageFormat::png); }
};

struct DisplaySettings {
    bool displayPresent = false;  // DISPLAY or WAYLAND_DISPLAY names a display
    bool waylandNamed = false;    // WAYLAND_DISPLAY does
    FrontendChoice frontend = FrontendChoice::Auto;
    bool paced = true;
    double windowScale = 1.0;
    bool fullscreen = false;
    bool pauseOnFocusLoss = true;  // the window switches the console away without the focus
    CaptureSettings capture;
    ImageFormat screenshotFormat = ImageFormat::png;  // of the window's F10 screenshots
    std::vector<KeyMapEntry> keyMap;    // the keyboard's keys for the controls the entries name
    std::optional<uint64_t> exitFrame;  // exit(0) after this vertical blank

    // The front end is to try a window: asked for, or by default where there is a display.
    bool windowWanted() const;
};

// One entry of BLOCKBREAK_DSP_FAULT.
struct DspFaultEntry {
    std::string device;   // empty: every sound device
    std::string request;  // setfmt, channels or speed
    DspFault fault = DspFault::none;
};

struct DeviceSettings {
    std::vector<std::string> missing;  // device paths whose opens fail with ENOENT
    std::vector<DspFaultEntry> dspFaults;
    std::size_t dspBufferBytes = 65536;
    SoundPace soundPace = SoundPace::playback;
    AudioChoice audio = AudioChoice::Auto;
    std::string soundCapture;  // WAV file of every sound played; empty: none
    std::string padScript;     // empty: none
    std::string padRecord;     // empty: none

    bool deviceMissing(std::string_view path) const;
    // The fault injected into a format request of a device; the last entry that names it wins.
    DspFault dspFault(std::string_view device, std::string_view request) const;
};

// GS opens that fail on purpose: none, the first N, or all.
inline constexpr uint64_t kEveryGsOpen = UINT64_MAX;

// BLOCKBREAK_GS_BANDS=auto: the GS picks by the processors there are.
inline constexpr int kAutoGsBands = 0;

// BLOCKBREAK_GS_VECTORS, in the order of its words.
enum class GsVectors { Widest, Bits256, Bits128, Emulated };

struct Settings {
    DisplaySettings display;
    DeviceSettings devices;
    bool gsOwnThread = true;     // the GS draws on a thread of its own
    int gsBands = kAutoGsBands;  // threads drawing bands with the GS thread, or auto
    GsVectors gsVectors = GsVectors::Widest;
    uint64_t gsOpenFailures = 0;  // or kEveryGsOpen

    // Sound goes to the host's audio: asked for, or by default with a display and no
    // headless front end asked for.
    bool audioOutputWanted() const;
};

// Looks a variable up; null when unset. Production passes the environment, tests a table.
using Lookup = std::function<const char*(const char* name)>;
// Receives each message about a value that cannot be used (a whole line).
using Report = std::function<void(const std::string& line)>;

// Reads every setting; a value that cannot be used is reported and the default kept. An empty
// value counts as unset. Without a report, messages go to standard error.
Settings readSettings(const Lookup& lookup, const Report& report = {});

}  // namespace console::settings
