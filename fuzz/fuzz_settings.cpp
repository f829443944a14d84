// Fuzz target: the values of the BLOCKBREAK_* settings. The first input byte picks a setting of
// the table, the rest (up to a NUL) is its value; the settings are read with it, and whatever
// they hold must lie in the range the table gives (a bad value is reported in one line and the
// default used). The GS open fault is then given to the program's machine, as a machine built
// from these settings holds it, and tried on the device. The whole input is also read as a
// settings file, and the settings read from what it gives.
#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "fuzz_check.h"
#include "ps2gs.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"

namespace {

using namespace console::settings;

void checkMessage(const std::string& line) {
    FUZZ_CHECK(line.rfind("blockbreak: BLOCKBREAK_", 0) == 0);
    FUZZ_CHECK(!line.empty() && line.back() == '\n');
}

void checkDisplay(const DisplaySettings& s) {
    FUZZ_CHECK(s.windowScale >= kWindowScales.low && s.windowScale <= kWindowScales.high);
    if (s.capture.path.find('%') != std::string::npos)
        FUZZ_CHECK(s.capture.numbered());
    for (uint64_t frame : s.capture.frames)
        FUZZ_CHECK(frame >= kVerticalBlanks.low && frame <= kVerticalBlanks.high);
    FUZZ_CHECK(!s.exitFrame || (*s.exitFrame >= kVerticalBlanks.low));
    // Every key map entry names a control and a key; the key's name is the window's to judge.
    for (const KeyMapEntry& entry : s.keyMap) {
        FUZZ_CHECK(static_cast<size_t>(entry.control) < kPadControlNames.size());
        FUZZ_CHECK(!entry.key.empty());
    }
    FUZZ_CHECK(s.capture.path.empty() || imageFormatOf(s.capture.path) == s.capture.format());
    // A numbered capture name must be safe to hand to snprintf with one integer.
    if (s.capture.numbered()) {
        char out[64];
        FUZZ_CHECK(std::snprintf(out, sizeof out, s.capture.path.c_str(), 7) >= 0);
    }
}

void checkDevices(const DeviceSettings& s) {
    for (const char* device : {"/dev/dsp", "/dev/dsp1"}) {
        for (const char* request : {"setfmt", "channels", "speed"})
            (void)s.dspFault(device, request);
        (void)s.deviceMissing(device);
    }
    for (const std::string& missing : s.missing)
        FUZZ_CHECK(!missing.empty());
    FUZZ_CHECK(s.dspBufferBytes >= kDspBufferBytes.low && s.dspBufferBytes <= kDspBufferBytes.high);
}

void checkGsOpenFault(const Settings& s) {
    console::LibraryState& library = console::theConsole().library();
    library.gsOpenFailures = s.gsOpenFailures;
    library.gsOpensFailed = 0;
    const int fd = ps2_gs_open(-1);
    if (fd >= 0)
        FUZZ_CHECK(ps2_gs_close() == 0);
    else
        FUZZ_CHECK(errno == ENODEV);
    // Without the fault the device opens again.
    library.gsOpenFailures = 0;
    const int again = ps2_gs_open(-1);
    FUZZ_CHECK(again >= 0 && ps2_gs_close() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const SettingInfo& picked = kSettingsTable[data[0] % kSettingsTable.size()];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::string name(picked.name);
    const std::string value(text, strnlen(text, size - 1));
    const Settings s = readSettings(
        [&](const char* asked) { return name == asked ? value.c_str() : nullptr; }, checkMessage);
    checkDisplay(s.display);
    checkDevices(s.devices);
    (void)s.audioOutputWanted();
    if (picked.name == "BLOCKBREAK_FAULT_GS_OPEN")
        checkGsOpenFault(s);

    const FileValues file = parseSettingsText(
        std::string_view(reinterpret_cast<const char*>(data), size), "settings",
        [](const std::string& line) {
            FUZZ_CHECK(line.rfind("blockbreak: settings", 0) == 0 && line.back() == '\n');
        });
    for (const auto& [fileName, fileValue] : file)
        FUZZ_CHECK(findSetting(fileName) != nullptr && fileValue.size() <= kMaxSettingsLine);
    const Settings fromFile =
        readSettings(environmentOverFile([](const char*) { return nullptr; }, file), checkMessage);
    checkDisplay(fromFile.display);
    checkDevices(fromFile.devices);
    return 0;
}
