// The console settings: the parsers of each kind of value, the one message for a bad value,
// the rules built on the settings, and the table against the README and docs/settings/.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "settings/current.h"
#include "settings/parse.h"
#include "settings/settings.h"
#include "settings/settings_table.h"

namespace {

namespace fs = std::filesystem;
using namespace console::settings;

// Settings read from a table of values; the messages they report are collected.
struct Read {
    Settings settings;
    std::vector<std::string> messages;
};

// Reads settings from the given map alone, never from the process environment, so no case depends
// on what the test runner has set. Each line the reporting callback receives is kept in order, so
// a case can check both how many messages there were and their exact text.
Read readFrom(const std::map<std::string, std::string>& values) {
    Read read;
    read.settings = readSettings(
        [&](const char* name) -> const char* {
            const auto it = values.find(name);
            // A name missing from the map reads as nullptr, meaning unset. An entry mapped to ""
            // is a set but blank value, which the message cases below expect to behave like the
            // default and say nothing.
            return it == values.end() ? nullptr : it->second.c_str();
        },
        [&](const std::string& line) { read.messages.push_back(line); });
    return read;
}

TEST(SettingParsers, SwitchesChoicesAndIntegers) {
    // Only the exact texts "0" and "1" count; leading zeros, spaces, words and other digits all
    // give nullopt.
    EXPECT_EQ(parseSwitch("0"), false);
    EXPECT_EQ(parseSwitch("1"), true);
    for (const char* bad : {"", "01", "yes", "true", " 1", "2"})
        EXPECT_EQ(parseSwitch(bad), std::nullopt) << bad;

    // The result is the word's index in kFrontendWords ("headless" is at 2). Matching is exact in
    // case and spacing, with no prefix match.
    EXPECT_EQ(parseChoice("headless", kFrontendWords), 2u);
    for (const char* bad : {"", "Window", "window ", "windowx"})
        EXPECT_EQ(parseChoice(bad, kFrontendWords), std::nullopt) << bad;

    struct Case {
        const char* text;
        IntegerRange range;
        std::optional<uint64_t> expected;
    };
    // Ranges are inclusive at both ends: 4096 and 1048576 pass, while 4095 and 1048577 are
    // refused. Leading zeros are accepted (0008192 gives 8192; twenty-nine zeros then 1 gives 1).
    // Signs, spaces and suffixes are refused. By these cases kVerticalBlanks runs from 1 to
    // 999999999999999999.
    const Case cases[] = {
        {"4096", kDspBufferBytes, 4096},
        {"1048576", kDspBufferBytes, 1048576},
        {"4095", kDspBufferBytes, std::nullopt},
        {"1048577", kDspBufferBytes, std::nullopt},
        {"0008192", kDspBufferBytes, 8192},
        {"64k", kDspBufferBytes, std::nullopt},
        {"-1", kDspBufferBytes, std::nullopt},
        {"+5000", kDspBufferBytes, std::nullopt},
        {" 5000", kDspBufferBytes, std::nullopt},
        {"", kDspBufferBytes, std::nullopt},
        {"0", kVerticalBlanks, std::nullopt},
        {"999999999999999999", kVerticalBlanks, 999999999999999999u},
        {"1000000000000000000", kVerticalBlanks, std::nullopt},
        // Past 64 bits: refused, never wrapped around to a small number.
        {"18446744073709551617", {0, UINT64_MAX}, std::nullopt},
        {"18446744073709551615", {0, UINT64_MAX}, UINT64_MAX},
        {"000000000000000000000000000001", kVerticalBlanks, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInteger(c.text, c.range), c.expected) << c.text;
}

TEST(SettingParsers, RealsAndLists) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Unlike integers, reals accept a leading space and hexadecimal form (0x1p1 is 2.0). Trailing
    // characters, nan, inf and values outside kWindowScales (0.25 to 8 inclusive, so 0.2499 and
    // 8.0001 fail) are refused.
    const Case reals[] = {
        {"0.25", 0.25}, {"8", 8.0},  {"1.5", 1.5}, {"0x1p1", 2.0}, {" 2", 2.0}, {"0.2499", {}},
        {"8.0001", {}}, {"nan", {}}, {"inf", {}},  {"-1", {}},     {"2x", {}},  {"", {}},
    };
    for (const auto& c : reals)
        EXPECT_EQ(parseReal(c.text, kWindowScales), c.expected) << c.text;

    using Items = std::vector<std::string_view>;
    // Spaces and tabs around each item are trimmed. One trailing comma is dropped, but empty items
    // at the start or in the middle are kept as "" so that a bad list can be told apart; an empty
    // text gives no items.
    EXPECT_EQ(splitList("a, b ,\tc"), (Items{"a", "b", "c"}));
    EXPECT_EQ(splitList("1,"), (Items{"1"}));  // a comma at the end ends the list
    EXPECT_EQ(splitList("1,,2"), (Items{"1", "", "2"}));
    EXPECT_EQ(splitList(",1"), (Items{"", "1"}));
    EXPECT_EQ(splitList(""), Items{});
}

// One message, of one form, for each value that cannot be used: the setting, the value, what
// it should be and what is used instead. Nothing else is reported.
TEST(SettingMessages, NameTheValueWhatItShouldBeAndWhatIsUsed) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    // Every message has the form blockbreak: NAME="value", then what the value should be, then
    // what is used, and ends with a newline. A bad capture name means no capture rather than a
    // default. A bad list entry is quoted alone after trimming. The capture extension matches in
    // any case (.PNG) and takes a width in its %d.
    const Case cases[] = {
        {"BLOCKBREAK_FRONTEND", "sdl",
         "blockbreak: BLOCKBREAK_FRONTEND=\"sdl\" is not window, headless or auto; using the "
         "default (auto)\n"},
        {"BLOCKBREAK_WINDOW_SCALE", "9",
         "blockbreak: BLOCKBREAK_WINDOW_SCALE=\"9\" is not a number from 0.25 to 8; using the "
         "default (1)\n"},
        {"BLOCKBREAK_GS_THREAD", "2",
         "blockbreak: BLOCKBREAK_GS_THREAD=\"2\" is not 0 or 1; using the default (1)\n"},
        {"BLOCKBREAK_GS_BANDS", "9",
         "blockbreak: BLOCKBREAK_GS_BANDS=\"9\" is not 1 to 8 or auto; using the default (auto)\n"},
        {"BLOCKBREAK_GS_VECTORS", "512",
         "blockbreak: BLOCKBREAK_GS_VECTORS=\"512\" is not widest, 256, 128 or emulated; using "
         "the default (widest)\n"},
        {"BLOCKBREAK_DSP_BUFFER", "64k",
         "blockbreak: BLOCKBREAK_DSP_BUFFER=\"64k\" is not a byte count from 4096 to 1048576; "
         "using the default (65536)\n"},
        {"BLOCKBREAK_FAULT_GS_OPEN", "-1",
         "blockbreak: BLOCKBREAK_FAULT_GS_OPEN=\"-1\" is not a count or always; using the "
         "default (none)\n"},
        {"BLOCKBREAK_CAPTURE", "x.jpg",
         "blockbreak: BLOCKBREAK_CAPTURE=\"x.jpg\" is not a file name ending in .png, .tga, .ppm "
         "or .bmp, with at most one %d conversion; no frames are captured\n"},
        {"BLOCKBREAK_CAPTURE_FRAME", "1,,2",
         "blockbreak: BLOCKBREAK_CAPTURE_FRAME=\"1,,2\" is not a list of vertical blank numbers "
         "(1, 2, ...); using the default (none)\n"},
        // A bad entry of a list is reported alone; the good ones still apply.
        {"BLOCKBREAK_DSP_FAULT", "speed, volume=refuse,speed=change",
         "blockbreak: BLOCKBREAK_DSP_FAULT=\"speed\" is not an entry "
         "[device:]setfmt|channels|speed=refuse|change; that entry is skipped\n"
         "blockbreak: BLOCKBREAK_DSP_FAULT=\"volume=refuse\" is not an entry "
         "[device:]setfmt|channels|speed=refuse|change; that entry is skipped\n"},
        // Good values, blank values and lists of blanks say nothing.
        {"BLOCKBREAK_FRONTEND", "", ""},
        {"BLOCKBREAK_DSP_FAULT", ",, ,", ""},
        {"BLOCKBREAK_DEV_MISSING", "anything, at all", ""},
        {"BLOCKBREAK_CAPTURE", "out/f%04d.PNG", ""},
    };
    // Each case is read on its own. Its messages are joined so that one string comparison checks
    // both their count and their text; an expected "" means no message at all.
    for (const auto& c : cases) {
        const Read read = readFrom({{c.name, c.value}});
        std::string all;
        for (const auto& line : read.messages)
            all += line;
        EXPECT_EQ(all, c.message) << c.name << "=" << c.value;
    }
    // The one good entry, speed=change, names no device, so it still applies to /dev/dsp after its
    // two neighbours are skipped.
    EXPECT_EQ(readFrom({{"BLOCKBREAK_DSP_FAULT", "speed, volume=refuse,speed=change"}})
                  .settings.devices.dspFault("/dev/dsp", "speed"),
              DspFault::change);
}

TEST(DeviceSettings, FaultEntriesApplyToTheirDeviceAndTheLastWins) {
    // An entry with no device applies to every device, and a later entry for one device overrides
    // it there: /dev/dsp keeps refuse while /dev/dsp1 gets change. An entry naming a device leaves
    // the others at none.
    const Read read = readFrom({{"BLOCKBREAK_DSP_FAULT",
                                 "speed=refuse, /dev/dsp1:speed=change, /dev/dsp1:setfmt=refuse,"
                                 ":channels=refuse"}});
    const DeviceSettings& d = read.settings.devices;
    EXPECT_EQ(d.dspFault("/dev/dsp", "speed"), DspFault::refuse);
    EXPECT_EQ(d.dspFault("/dev/dsp1", "speed"), DspFault::change);
    EXPECT_EQ(d.dspFault("/dev/dsp", "setfmt"), DspFault::none);
    EXPECT_EQ(d.dspFault("/dev/dsp1", "setfmt"), DspFault::refuse);
    // A device of no name is no device, and never every device.
    EXPECT_EQ(d.dspFault("/dev/dsp", "channels"), DspFault::none);
    // The single message is for ":channels=refuse", whose empty device makes it a bad entry; the
    // other three entries are good.
    EXPECT_EQ(read.messages.size(), 1u);

    // Devices are trimmed and blank items are ignored, so the blank between the commas never makes
    // "" count as missing.
    const Read missing = readFrom({{"BLOCKBREAK_DEV_MISSING", " /dev/js1 ,,/dev/dsp1"}});
    EXPECT_TRUE(missing.settings.devices.deviceMissing("/dev/js1"));
    EXPECT_TRUE(missing.settings.devices.deviceMissing("/dev/dsp1"));
    EXPECT_FALSE(missing.settings.devices.deviceMissing("/dev/dsp"));
    EXPECT_FALSE(missing.settings.devices.deviceMissing(""));
}

// Out-of-range counts such as 0 fall back to kAutoGsBands, just as a blank value or auto does.
TEST(Settings, GsBandsTakeACountOrAuto) {
    const struct {
        const char* value;
        int bands;
    } cases[] = {{"1", 1},
                 {"3", 3},
                 {"8", 8},
                 {"auto", console::settings::kAutoGsBands},
                 {"", console::settings::kAutoGsBands},
                 {"0", console::settings::kAutoGsBands}};
    for (const auto& c : cases) {
        EXPECT_EQ(readFrom({{"BLOCKBREAK_GS_BANDS", c.value}}).settings.gsBands, c.bands)
            << c.value;
    }
}

TEST(Settings, GsVectorsTakeAWidthOrTheEmulation) {
    using console::settings::GsVectors;
    const struct {
        const char* value;
        GsVectors vectors;
    } cases[] = {{"widest", GsVectors::Widest}, {"256", GsVectors::Bits256},
                 {"128", GsVectors::Bits128},   {"emulated", GsVectors::Emulated},
                 {"", GsVectors::Widest},       {"512", GsVectors::Widest}};
    // A width this code does not know, such as 512, falls back to Widest (and is reported, as the
    // message cases show).
    for (const auto& c : cases) {
        EXPECT_EQ(readFrom({{"BLOCKBREAK_GS_VECTORS", c.value}}).settings.gsVectors, c.vectors)
            << c.value;
    }
}

// Whether there is a display decides both the front end and the sound by default.
TEST(Settings, TheDisplayRuleChoosesTheWindowAndTheSound) {
    struct Case {
        const char* display;  // DISPLAY; WAYLAND_DISPLAY counts the same
        const char* frontend;
        const char* audio;
        bool window;
        bool sound;
    };
    // By these cases sound is on by default only when a display is named and the front end is not
    // headless; asking for a window without a display gives no sound. An explicit audio value
    // overrides this rule, and bogus values act as auto.
    const Case cases[] = {
        {"", "", "", false, false},
        {":0", "", "", true, true},
        {":0", "headless", "", false, false},
        {"", "window", "", true, false},  // tried, fails, runs headless and silent
        {":0", "window", "", true, true},
        {"", "", "sdl", false, true},
        {":0", "", "none", true, false},
        {":0", "bogus", "bogus", true, true},  // both reported and left at auto
    };
    for (const auto& c : cases) {
        // Each case runs once with each display variable while the other stays unset, since
        // readFrom looks at nothing else.
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const Read read = readFrom({{variable, c.display},
                                        {"BLOCKBREAK_FRONTEND", c.frontend},
                                        {"BLOCKBREAK_AUDIO", c.audio}});
            const std::string what = std::string(variable) + "=" + c.display +
                                     " frontend=" + c.frontend + " audio=" + c.audio;
            EXPECT_EQ(read.settings.display.windowWanted(), c.window) << what;
            EXPECT_EQ(read.settings.audioOutputWanted(), c.sound) << what;
        }
    }
}

// The devices ask their settings inside the console-switch signal handler, where nothing may
// allocate: once read, the settings answer without allocating, and so does every look at the
// process's settings after the first.
TEST(Settings, AskingReadSettingsAllocatesNothing) {
    const Settings s =
        readFrom({{"BLOCKBREAK_DEV_MISSING", "/dev/js1"}, {"BLOCKBREAK_DSP_FAULT", "speed=refuse"}})
            .settings;
    // current() is called before counting starts, so its first read, which may allocate, is left
    // out of the count.
    const Settings& process = console::settings::current();
    const long before = gAllocations.load();
    const bool missing = s.devices.deviceMissing("/dev/js1");
    const DspFault fault = s.devices.dspFault("/dev/dsp1", "speed");
    const bool sound = s.audioOutputWanted();
    // The results are stored and only checked after the count is taken, so the allocations made by
    // the gtest assertions are not counted. The same address from a second call shows that the
    // process settings are read once.
    const bool again = &console::settings::current() == &process;
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_TRUE(missing);
    EXPECT_EQ(fault, DspFault::refuse);
    EXPECT_FALSE(sound);
    EXPECT_TRUE(again) << "read once";
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> settingNamesIn(const std::string& text) {
    // The regex is built once. A name must end in a letter or digit, so a trailing underscore in
    // prose is not part of a name and a bare prefix matches nothing; the set removes repeats.
    static const std::regex name("BLOCKBREAK_[A-Z0-9_]*[A-Z0-9]");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    return names;
}

// The README's console settings section: the rest of the README names variables of the
// scripts and the build, which are no console settings.
std::string readmeSettingsSection() {
    const std::string readme = fileText(fs::path(BLOCKBREAK_SOURCE_DIR) / "README.md");
    // The leading newline makes the heading match only at the start of a line. The section ends at
    // the next "\n## ", which a level-three heading cannot match because its fourth character is
    // not a space; with no later heading the section runs to the end of the file.
    const auto start = readme.find("\n## Console settings\n");
    EXPECT_NE(start, std::string::npos) << "README.md has no Console settings section";
    // The EXPECT records the failure without stopping. An empty section then also makes the table
    // test report each setting as undocumented.
    if (start == std::string::npos)
        return {};
    const auto end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string docsSettingsText() {
    std::string text;
    // Only .md files are read. Their order does not matter, since the names are gathered into a
    // set.
    for (const auto& entry :
         fs::directory_iterator(fs::path(BLOCKBREAK_SOURCE_DIR) / "docs" / "settings")) {
        if (entry.path().extension() == ".md")
            text += fileText(entry.path());
    }
    EXPECT_FALSE(text.empty()) << "no docs/settings/*.md";
    return text;
}

TEST(SettingsTable, EverySettingIsDocumentedAndEveryDocumentedOneIsInTheTable) {
    const std::pair<const char*, std::string> documents[] = {
        {"README.md (Console settings)", readmeSettingsSection()},
        {"docs/settings/*.md", docsSettingsText()},
    };
    // The check runs both ways for each document: every table entry must be named in the text, and
    // every name in the text must be a setting.
    for (const auto& [where, text] : documents) {
        const std::set<std::string> named = settingNamesIn(text);
        for (const SettingInfo& setting : kSettingsTable)
            EXPECT_TRUE(named.count(std::string(setting.name)))
                << setting.name << " not in " << where;
        for (const std::string& name : named)
            EXPECT_NE(findSetting(name), nullptr) << where << " names " << name << ", no setting";
    }
}

TEST(SettingsTable, NamesAreUniqueAndEveryEntryIsComplete) {
    // The views point at the table's own names, which outlive this loop.
    std::set<std::string_view> seen;
    for (const SettingInfo& setting : kSettingsTable) {
        EXPECT_TRUE(seen.insert(setting.name).second) << setting.name << " twice";
        EXPECT_FALSE(setting.values.empty()) << setting.name;
        EXPECT_FALSE(setting.fallback.empty()) << setting.name;
        EXPECT_FALSE(setting.meaning.empty()) << setting.name;
        // A choice needs its words for parseChoice to match against.
        if (setting.kind == Kind::kChoice) {
            EXPECT_FALSE(setting.words.empty()) << setting.name;
        }
    }
}

}  // namespace
