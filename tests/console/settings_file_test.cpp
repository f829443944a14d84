// The player's settings file: its lines, its hostile forms, where it is found, and the
// environment over it with the same messages for bad values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "settings/current.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace {

namespace fs = std::filesystem;
using namespace console::settings;

// Gathers what one parse yields: the values it kept and, in the order they were emitted, each
// message the parser sent to its sink.
struct Parsed {
    FileValues values;
    std::vector<std::string> messages;
};

// Parses the text under the name "cfg", so every message carries the form "cfg:N:" with the
// 1-based line number of the faulty line.
Parsed parse(std::string_view text) {
    Parsed parsed;
    parsed.values = parseSettingsText(
        text, "cfg", [&](const std::string& line) { parsed.messages.push_back(line); });
    return parsed;
}

// Each case fixes both the kept values and the exact messages, so a stray message or a lost value
// fails just as a wrong one does.
TEST(SettingsFile, LinesGiveValuesAndFaultyLinesAreNamedAndSkipped) {
    // The name plus kMaxSettingsLine characters is longer than the limit whatever the name's
    // length, so this line must be refused as too long.
    const std::string longLine = "BLOCKBREAK_VSYNC=" + std::string(kMaxSettingsLine, 'x');
    struct Case {
        std::string text;
        FileValues values;
        std::vector<std::string> messages;
    };
    // Shown by the cases: blanks, '#' lines, surrounding spaces, tabs and a trailing \r are
    // dropped; a later duplicate wins; a value splits at the first '=' and may hold '#'; names are
    // case-sensitive. The NUL case is built with an explicit length of 24, since a plain literal
    // would end at the NUL. Unprintable bytes in a name show as '?'.
    const Case cases[] = {
        {"# a comment\n\n  # another\n \t BLOCKBREAK_VSYNC = unthrottled \r\n",
         {{"BLOCKBREAK_VSYNC", "unthrottled"}},
         {}},
        {"BLOCKBREAK_VSYNC=paced\nBLOCKBREAK_VSYNC=unthrottled",
         {{"BLOCKBREAK_VSYNC", "unthrottled"}},
         {}},
        {"BLOCKBREAK_KEYMAP=cross==,start=Return\nBLOCKBREAK_CAPTURE=a#b.png\nBLOCKBREAK_AUDIO=",
         {{"BLOCKBREAK_KEYMAP", "cross==,start=Return"},
          {"BLOCKBREAK_CAPTURE", "a#b.png"},
          {"BLOCKBREAK_AUDIO", ""}},
         {}},
        {"\nBLOCKBREAK_VSYNC\n",
         {},
         {"blockbreak: cfg:2: \"BLOCKBREAK_VSYNC\" is not NAME=VALUE; that line is skipped\n"}},
        {"DISPLAY=:0\nblockbreak_vsync=paced\n=x\nBLOCKBREAK_AUDIO=none",
         {{"BLOCKBREAK_AUDIO", "none"}},
         {"blockbreak: cfg:1: \"DISPLAY\" is not a setting; that line is skipped\n",
          "blockbreak: cfg:2: \"blockbreak_vsync\" is not a setting; that line is skipped\n",
          "blockbreak: cfg:3: \"\" is not a setting; that line is skipped\n"}},
        {longLine + "\nBLOCKBREAK_AUDIO=none\n",
         {{"BLOCKBREAK_AUDIO", "none"}},
         {"blockbreak: cfg:1: the line is longer than 4096 bytes; that line is skipped\n"}},
        {std::string("BLOCKBREAK_VSYNC=pa\0ced\n", 24),
         {},
         {"blockbreak: cfg:1: the line holds a NUL byte; that line is skipped\n"}},
        {"\x01\x02\xff=\x7f",
         {},
         {"blockbreak: cfg:1: \"???\" is not a setting; that line is skipped\n"}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.text);
        // Only the first 80 characters label a failure, which keeps the long-line case readable.
        EXPECT_EQ(parsed.values, c.values) << c.text.substr(0, 80);
        EXPECT_EQ(parsed.messages, c.messages) << c.text.substr(0, 80);
    }
}

// Each of the 5000 lines is faulty, yet the sink gets exactly 8 messages, the last saying that
// further faulty lines are skipped.
TEST(SettingsFile, ABinaryFileGivesAFewMessagesNotOnePerLine) {
    std::string junk;
    // The varying byte keeps neighbouring lines from being identical, though it repeats every 256
    // lines.
    for (int i = 0; i < 5000; ++i)
        junk += std::string("\x89PNG\x1a", 5) + static_cast<char>(i) + "\n";
    const Parsed parsed = parse(junk);
    EXPECT_TRUE(parsed.values.empty());
    ASSERT_EQ(parsed.messages.size(), 8u);
    EXPECT_NE(parsed.messages.back().find("further faulty lines are skipped"), std::string::npos);
}

// An absolute XDG_CONFIG_HOME is used as given; a relative or empty one falls back to
// HOME/.config; with HOME unset or empty, no path exists.
TEST(SettingsFile, PathFollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* config;
        const char* home;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"/cfg", "/home/p", "/cfg/blockbreak/settings"},
        {"relative", "/home/p", "/home/p/.config/blockbreak/settings"},  // not absolute: ignored
        {"", "/home/p", "/home/p/.config/blockbreak/settings"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The lookup answers only these two variables and returns nullptr for every other name.
        const auto path = settingsFilePath([&](const char* name) -> const char* {
            return std::string(name) == "XDG_CONFIG_HOME" ? c.config
                   : std::string(name) == "HOME"          ? c.home
                                                          : nullptr;
        });
        EXPECT_EQ(path, c.path) << (c.config ? c.config : "(unset)");
    }
}

// Gives each test a fresh temporary directory, removed afterwards; the error_code overload of
// remove_all keeps a failed cleanup from throwing.
class SettingsFileOnDisk : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bbsettings.XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Creates any missing parent directories and writes in binary mode so the bytes land
    // unchanged; returns the path for read().
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    Parsed read(const std::string& path) const {
        Parsed parsed;
        parsed.values = readSettingsFile(
            path, [&](const std::string& line) { parsed.messages.push_back(line); });
        return parsed;
    }
    fs::path dir_;
};

TEST_F(SettingsFileOnDisk, UnreadableFilesGiveNoSettingsAndOneMessage) {
    const Parsed missing = read((dir_ / "none").string());
    EXPECT_TRUE(missing.values.empty());
    EXPECT_TRUE(missing.messages.empty());  // no file is the usual case: nothing to say

    // A FIFO with no writer: the reader must refuse it, not block on it.
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // One byte over kMaxSettingsFile, the smallest size that must be refused.
    const std::string tooLarge = write("large", std::string(kMaxSettingsFile + 1, '#'));
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {dir_.string(), "not a regular file"},
        {fifo, "not a regular file"},  // opened without waiting for a writer
        {tooLarge, "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = read(c.path);
        EXPECT_TRUE(parsed.values.empty()) << c.path;
        // Each unreadable path gives exactly one message naming the path and the reason.
        EXPECT_EQ(parsed.messages, std::vector<std::string>{"blockbreak: " + c.path + ": " + c.why +
                                                            "; no settings are read from it\n"});
    }
    // A proper file in the same directory still reads, so the refusals above come from the files'
    // kinds and sizes, not from the directory.
    const Parsed good = read(write("good", "BLOCKBREAK_AUDIO=none\n"));
    EXPECT_EQ(good.values, (FileValues{{"BLOCKBREAK_AUDIO", "none"}}));
}

// environmentOverFile puts the environment lookup in front of the file's values. A bad value, from
// either source, gets the same NAME="value" message and falls back to the default.
TEST(SettingsFile, EnvironmentWinsAndBadFileValuesGetTheVariablesMessage) {
    const FileValues file = {{"BLOCKBREAK_VSYNC", "unthrottled"},
                             {"BLOCKBREAK_AUDIO", "loud"},
                             {"BLOCKBREAK_GS_THREAD", "0"},
                             {"BLOCKBREAK_EXIT_FRAME", "5"}};
    const std::map<std::string, std::string> environment = {{"BLOCKBREAK_VSYNC", "paced"},
                                                            {"BLOCKBREAK_EXIT_FRAME", ""},
                                                            {"BLOCKBREAK_DSP_BUFFER", "1"}};
    std::vector<std::string> messages;
    const Settings s =
        readSettings(environmentOverFile(
                         [&](const char* name) -> const char* {
                             const auto it = environment.find(name);
                             return it == environment.end() ? nullptr : it->second.c_str();
                         },
                         file),
                     [&](const std::string& line) { messages.push_back(line); });
    EXPECT_TRUE(s.display.paced);        // the environment's value
    EXPECT_FALSE(s.gsOwnThread);         // the file's
    EXPECT_EQ(s.display.exitFrame, 5u);  // an empty variable counts as unset
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "blockbreak: BLOCKBREAK_DSP_BUFFER=\"1\" is not a byte count from 4096 to "
                  "1048576; using the default (65536)\n",
                  "blockbreak: BLOCKBREAK_AUDIO=\"loud\" is not auto, sdl or none; using the "
                  "default (auto)\n"}));
}

// The process's settings read the file under XDG_CONFIG_HOME.
TEST_F(SettingsFileOnDisk, TheProcessSettingsReadThePlayersFile) {
    write("blockbreak/settings", "BLOCKBREAK_SCREENSHOT_FORMAT=bmp\n");
    // The old value is copied into kept because a later setenv may invalidate the pointer getenv
    // returned.
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = before ? before : "";
    // Points the lookup at the fixture's directory, where write() placed blockbreak/settings, the
    // path settingsFilePath gives for it.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    const ImageFormat format = readEnvironment().display.screenshotFormat;
    // The variable is restored before the check, so later tests see the original value.
    if (before)
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(format, ImageFormat::bmp);
}

// Key map entries split on commas, spaces after a comma are trimmed, and an empty entry is skipped
// silently. "cross==" splits at the first '=' to give key "=". Both cross entries are kept in
// order. The capture name's extension is matched regardless of case, and the invalid screenshot
// format falls back to png.
TEST(SettingsKeyMapAndFormats, EntriesAndCaptureNames) {
    std::vector<std::string> messages;
    const std::map<std::string, std::string> values = {
        {"BLOCKBREAK_KEYMAP", "start=Return, l2=Space,,cross==,bogus=A,r2,cross=,cross=C"},
        {"BLOCKBREAK_CAPTURE", "shot-%03d.TGA"},
        {"BLOCKBREAK_SCREENSHOT_FORMAT", "jpeg"}};
    const Settings s = readSettings(
        [&](const char* name) -> const char* {
            const auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        },
        [&](const std::string& line) { messages.push_back(line); });
    const std::vector<std::pair<PadControl, std::string>> expected = {{PadControl::start, "Return"},
                                                                      {PadControl::l2, "Space"},
                                                                      {PadControl::cross, "="},
                                                                      {PadControl::cross, "C"}};
    ASSERT_EQ(s.display.keyMap.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.display.keyMap[i].control, expected[i].first) << i;
        EXPECT_EQ(s.display.keyMap[i].key, expected[i].second) << i;
    }
    ASSERT_EQ(messages.size(), 4u);  // the screenshot format, then bogus=A, r2 and cross=
    // rfind with position 0 only matches at the start, so this checks a prefix.
    EXPECT_EQ(messages[1].rfind("blockbreak: BLOCKBREAK_KEYMAP=\"bogus=A\" is not", 0), 0u);
    EXPECT_NE(messages[1].find("; that entry is skipped\n"), std::string::npos);
    EXPECT_EQ(s.display.capture.format(), ImageFormat::tga);
    EXPECT_EQ(s.display.screenshotFormat, ImageFormat::png);

    struct Case {
        const char* name;
        std::optional<ImageFormat> format;
    };
    // Only the last path component's extension counts, matched regardless of case; a name that is
    // only a dot-extension, or has no dot, gives no format.
    const Case names[] = {{"a.png", ImageFormat::png}, {"dir.v2/a.PPM", ImageFormat::ppm},
                          {"a.bmp", ImageFormat::bmp}, {"a.jpg", std::nullopt},
                          {"a.bmp/x", std::nullopt},   {".png", std::nullopt},
                          {"d/.tga", std::nullopt},    {"png", std::nullopt}};
    for (const Case& c : names)
        EXPECT_EQ(imageFormatOf(c.name), c.format) << c.name;
}

}  // namespace
