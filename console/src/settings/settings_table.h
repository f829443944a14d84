// Every BLOCKBREAK_* setting of the console in one table: its name, the kind of value it takes,
// the values it accepts, its default and what it does. The readers, the messages about bad
// values and the check of the README and docs/settings/ all work from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace console::settings {

enum class Kind {
    kSwitch,   // 0 or 1
    kChoice,   // one of a few words
    kInteger,  // a whole number in a range (or one of a few words)
    kReal,     // a number in a range
    kPath,     // a file name, taken as it is
    kList,     // comma-separated items
};

struct IntegerRange {
    uint64_t low = 0;
    uint64_t high = 0;
};

struct RealRange {
    double low = 0;
    double high = 0;
};

struct SettingInfo {
    std::string_view name;
    Kind kind;
    std::string_view values;    // what it accepts, in words (the message names it)
    std::string_view fallback;  // what an unset, empty or bad value leaves
    std::string_view meaning;
    std::span<const std::string_view> words{};  // kChoice and kInteger: the words it takes
    IntegerRange integers{};                    // kInteger, and the items of a number list
    RealRange reals{};                          // kReal
};

inline constexpr std::array<std::string_view, 3> kFrontendWords{"auto", "window", "headless"};
inline constexpr std::array<std::string_view, 2> kVsyncWords{"paced", "unthrottled"};
inline constexpr std::array<std::string_view, 3> kAudioWords{"auto", "sdl", "none"};
inline constexpr std::array<std::string_view, 2> kSoundPaceWords{"playback", "instant"};
inline constexpr std::array<std::string_view, 1> kGsOpenFaultWords{"always"};
inline constexpr std::array<std::string_view, 4> kImageFormatWords{"png", "tga", "ppm", "bmp"};
inline constexpr std::array<std::string_view, 1> kGsBandWords{"auto"};
inline constexpr std::array<std::string_view, 4> kGsVectorWords{"widest", "256", "128", "emulated"};

// Vertical blanks are counted in 64 bits; 18 digits keep every number well inside.
inline constexpr IntegerRange kVerticalBlanks{1, 999'999'999'999'999'999};
inline constexpr IntegerRange kDspBufferBytes{4096, 1048576};
inline constexpr IntegerRange kOpenFailures{0, 999'999'999'999'999'999};
inline constexpr RealRange kWindowScales{0.25, 8.0};
inline constexpr IntegerRange kGsBandCounts{1, 8};

inline constexpr std::array kSettingsTable{
    SettingInfo{"BLOCKBREAK_FRONTEND", Kind::kChoice, "window, headless or auto", "auto",
                "the front end: an SDL2 window, headless, or a window where there is a display",
                kFrontendWords},
    SettingInfo{"BLOCKBREAK_VSYNC", Kind::kChoice, "paced or unthrottled", "paced",
                "vertical blanks at the video mode's rate, or as fast as the game asks",
                kVsyncWords},
    SettingInfo{"BLOCKBREAK_WINDOW_SCALE",
                Kind::kReal,
                "a number from 0.25 to 8",
                "1",
                "size of the window over the size of the picture",
                {},
                {},
                kWindowScales},
    SettingInfo{"BLOCKBREAK_FULLSCREEN", Kind::kSwitch, "0 or 1", "0",
                "start the window in full screen"},
    SettingInfo{"BLOCKBREAK_PAUSE_ON_FOCUS_LOSS", Kind::kSwitch, "0 or 1", "1",
                "switch the virtual console away while the window has no focus"},
    SettingInfo{"BLOCKBREAK_CAPTURE", Kind::kPath,
                "a file name ending in .png, .tga, .ppm or .bmp, with at most one %d conversion",
                "none", "capture shown frames to picture files"},
    SettingInfo{"BLOCKBREAK_CAPTURE_FRAME",
                Kind::kList,
                "a list of vertical blank numbers (1, 2, ...)",
                "none",
                "the vertical blanks whose shown frames are captured",
                {},
                kVerticalBlanks},
    SettingInfo{"BLOCKBREAK_EXIT_FRAME",
                Kind::kInteger,
                "a vertical blank number (1, 2, ...)",
                "none",
                "end the process with status 0 at this vertical blank",
                {},
                kVerticalBlanks},
    SettingInfo{"BLOCKBREAK_FAULT_GS_OPEN", Kind::kInteger, "a count or always", "none",
                "fault injection: the first N opens of the GS device fail, or all of them",
                kGsOpenFaultWords, kOpenFailures},
    SettingInfo{"BLOCKBREAK_GS_THREAD", Kind::kSwitch, "0 or 1", "1",
                "the graphics chip draws on a thread of its own (1) or on the game's (0)"},
    SettingInfo{"BLOCKBREAK_GS_BANDS", Kind::kInteger, "1 to 8 or auto", "auto",
                "threads that draw a frame's bands with the GS thread (1: it draws alone)",
                kGsBandWords, kGsBandCounts},
    SettingInfo{"BLOCKBREAK_GS_VECTORS", Kind::kChoice, "widest, 256, 128 or emulated", "widest",
                "the widest vectors the graphics chip's pixel loops use", kGsVectorWords},
    SettingInfo{"BLOCKBREAK_PAD_SCRIPT", Kind::kPath, "a file name", "none",
                "a pad script that drives the pads by vertical blank"},
    SettingInfo{"BLOCKBREAK_PAD_RECORD", Kind::kPath, "a file name", "none",
                "write what the game reads from the pads as a pad script"},
    SettingInfo{"BLOCKBREAK_SOUND_CAPTURE", Kind::kPath, "a file name", "none",
                "record every sound the devices play into a WAV file"},
    SettingInfo{"BLOCKBREAK_AUDIO", Kind::kChoice, "auto, sdl or none", "auto",
                "play through the host's audio, keep silent, or play with the window", kAudioWords},
    SettingInfo{"BLOCKBREAK_SOUND_PACE", Kind::kChoice, "playback or instant", "playback",
                "sound devices play at their rate, or take whatever is written at once",
                kSoundPaceWords},
    SettingInfo{"BLOCKBREAK_DSP_BUFFER",
                Kind::kInteger,
                "a byte count from 4096 to 1048576",
                "65536",
                "bytes a sound device buffers",
                {},
                kDspBufferBytes},
    SettingInfo{"BLOCKBREAK_DEV_MISSING", Kind::kList, "a list of device paths", "none",
                "fault injection: opening a listed device fails as if it were absent"},
    SettingInfo{"BLOCKBREAK_DSP_FAULT", Kind::kList,
                "an entry [device:]setfmt|channels|speed=refuse|change", "none",
                "fault injection on the sound devices' format requests"},
    SettingInfo{"BLOCKBREAK_SCREENSHOT_FORMAT", Kind::kChoice, "png, tga, ppm or bmp", "png",
                "the file format of the window's screenshots (F10)", kImageFormatWords},
    SettingInfo{"BLOCKBREAK_KEYMAP", Kind::kList,
                "an entry control=Key (up, down, left, right, start, select, triangle, circle, "
                "cross, square, l1, l2, r1 or r2; an SDL key name)",
                "the keys of the controls table", "the keyboard's keys for the pad's controls"},
};

// The place of a name in the table; the table's size for a name it does not have.
constexpr std::size_t settingIndex(std::string_view name) {
    std::size_t index = 0;
    while (index < kSettingsTable.size() && kSettingsTable[index].name != name)
        ++index;
    return index;
}

// The table's entry for a name; null for a name it does not have.
constexpr const SettingInfo* findSetting(std::string_view name) {
    const std::size_t index = settingIndex(name);
    return index < kSettingsTable.size() ? &kSettingsTable[index] : nullptr;
}

// The table's entry for a name it is known to have (checked when compiled).
consteval const SettingInfo& setting(std::string_view name) {
    const std::size_t index = settingIndex(name);
    if (index == kSettingsTable.size())
        throw "not a setting of the table";
    return kSettingsTable[index];
}

}  // namespace console::settings
