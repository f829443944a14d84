// Reads every setting of the table into the Settings struct, each with the parser of its kind.
#include "settings/settings.h"

#include <cctype>
#include <cstdio>

#include "settings/parse.h"
#include "settings/settings_table.h"

namespace console::settings {
namespace {

// Hands out the values of a lookup and passes on the messages about them.
class Reader {
  public:
    // Only references are kept, so the lookup and report must outlive the Reader; readSettings
    // builds it from its own parameters for just that call.
    Reader(const Lookup& lookup, const Report& report) : lookup_(lookup), report_(report) {}

    // The value of a variable; nothing when it is unset or empty.
    std::optional<std::string_view> value(std::string_view name) const {
        // The lookup takes a NUL-terminated name, hence the copy; the view returned points into
        // whatever storage the lookup's result lives in and is not copied.
        const std::string terminated(name);
        const char* text = lookup_(terminated.c_str());
        if (text == nullptr || *text == '\0')
            return std::nullopt;
        return std::string_view(text);
    }

    void complain(const SettingInfo& setting, std::string_view value,
                  std::string_view instead) const {
        const std::string line = badValueMessage(setting.name, value, setting.values, instead);
        // An empty std::function is false here, which is how the default Report{} of readSettings
        // sends messages to standard error.
        if (report_)
            report_(line);
        else
            std::fputs(line.c_str(), stderr);
    }

    // Most bad values end with the default being kept; the three-argument form is for settings
    // that fall back to something else.
    void complain(const SettingInfo& setting, std::string_view value) const {
        complain(setting, value, usingDefault(setting));
    }

    // The index of a word of a kChoice setting; nothing (and a message) for another word.
    std::optional<std::size_t> choice(const SettingInfo& setting) const {
        // The typed readers below share one shape: unset or empty gives nothing without a message,
        // a value the parser rejects gives nothing with a message, so in both cases the caller
        // keeps its default.
        const auto text = value(setting.name);
        if (!text)
            return std::nullopt;
        const auto index = parseChoice(*text, setting.words);
        if (!index)
            complain(setting, *text);
        return index;
    }

    std::optional<bool> onOff(const SettingInfo& setting) const {
        const auto text = value(setting.name);
        if (!text)
            return std::nullopt;
        const auto on = parseSwitch(*text);
        if (!on)
            complain(setting, *text);
        return on;
    }

    std::optional<uint64_t> integer(const SettingInfo& setting) const {
        const auto text = value(setting.name);
        if (!text)
            return std::nullopt;
        const auto number = parseInteger(*text, setting.integers);
        if (!number)
            complain(setting, *text);
        return number;
    }

    std::optional<double> real(const SettingInfo& setting) const {
        const auto text = value(setting.name);
        if (!text)
            return std::nullopt;
        const auto number = parseReal(*text, setting.reals);
        if (!number)
            complain(setting, *text);
        return number;
    }

    std::string path(const SettingInfo& setting) const {
        // No check at all: unset or empty gives an empty path, which the settings take as "none".
        return std::string(value(setting.name).value_or(std::string_view{}));
    }

  private:
    const Lookup& lookup_;
    const Report& report_;
};

void readCapture(const Reader& reader, CaptureSettings& capture) {
    // A path with % must be a valid numbered pattern, and the extension must name a known image
    // format: "frame%03d.png" is kept, while "frame%s.png" and "shot.jpg" are reported and
    // cleared.
    constexpr const SettingInfo& kCapture = setting("BLOCKBREAK_CAPTURE");
    capture.path = reader.path(kCapture);
    if (capture.path.empty())
        return;
    const bool hasPercent = capture.path.find('%') != std::string::npos;
    // The name says the format: a file of another one under it would mislead its readers.
    if ((hasPercent && !capture.numbered()) || !imageFormatOf(capture.path)) {
        reader.complain(kCapture, capture.path, "no frames are captured");
        capture.path.clear();
    }
}

void readCaptureFrames(const Reader& reader, CaptureSettings& capture) {
    constexpr const SettingInfo& kFrames = setting("BLOCKBREAK_CAPTURE_FRAME");
    const auto text = reader.value(kFrames.name);
    if (!text)
        return;
    std::vector<uint64_t> frames;
    // One bad item rejects the whole list and keeps the earlier frames, so "10,,20" fails on its
    // empty item and "," fails on its single empty item.
    for (std::string_view item : splitList(*text)) {  // an empty item is no number
        const auto frame = parseInteger(item, kFrames.integers);
        if (!frame) {
            reader.complain(kFrames, *text);
            return;
        }
        frames.push_back(*frame);
    }
    if (frames.empty()) {
        reader.complain(kFrames, *text);
        return;
    }
    capture.frames = std::move(frames);
}

// "control=Key"; nothing for an entry of another form. The key is split off at the first =,
// so that the key named "=" can be given.
std::optional<KeyMapEntry> parseKeyMapEntry(std::string_view item) {
    const std::size_t eq = item.find('=');
    // The key must not be empty, so "up=" fails; "up==" splits at the first = into the control
    // "up" and the key "=". An empty control, as in "=x", fails in parseChoice below.
    if (eq == std::string_view::npos || eq + 1 == item.size())
        return std::nullopt;
    const auto control = parseChoice(item.substr(0, eq), kPadControlNames);
    if (!control)
        return std::nullopt;
    // The index becomes the control directly, which holds only while kPadControlNames lists the
    // names in PadControl's order.
    return KeyMapEntry{static_cast<PadControl>(*control), std::string(item.substr(eq + 1))};
}

std::vector<KeyMapEntry> readKeyMap(const Reader& reader) {
    constexpr const SettingInfo& kKeyMap = setting("BLOCKBREAK_KEYMAP");
    std::vector<KeyMapEntry> entries;
    if (const auto list = reader.value(kKeyMap.name)) {
        for (std::string_view item : splitList(*list)) {
            // Empty items, as in "up=W,,down=S", are skipped without a message, unlike in
            // BLOCKBREAK_CAPTURE_FRAME.
            if (item.empty())
                continue;
            if (auto entry = parseKeyMapEntry(item))
                entries.push_back(std::move(*entry));
            else
                reader.complain(kKeyMap, item, "that entry is skipped");
        }
    }
    return entries;
}

DisplaySettings readDisplay(const Reader& reader) {
    DisplaySettings display;
    // value() counts an empty variable as unset, so WAYLAND_DISPLAY="" names no display.
    display.waylandNamed = reader.value("WAYLAND_DISPLAY").has_value();
    display.displayPresent = reader.value("DISPLAY") || display.waylandNamed;
    if (const auto index = reader.choice(setting("BLOCKBREAK_FRONTEND")))
        display.frontend = static_cast<FrontendChoice>(*index);  // the words' order
    if (const auto index = reader.choice(setting("BLOCKBREAK_VSYNC")))
        display.paced = *index == 0;
    if (const auto scale = reader.real(setting("BLOCKBREAK_WINDOW_SCALE")))
        display.windowScale = *scale;
    if (const auto on = reader.onOff(setting("BLOCKBREAK_FULLSCREEN")))
        display.fullscreen = *on;
    if (const auto on = reader.onOff(setting("BLOCKBREAK_PAUSE_ON_FOCUS_LOSS")))
        display.pauseOnFocusLoss = *on;
    readCapture(reader, display.capture);
    // The frames are read whether or not readCapture kept the path; with no path they have no
    // effect on what is captured.
    readCaptureFrames(reader, display.capture);
    if (const auto index = reader.choice(setting("BLOCKBREAK_SCREENSHOT_FORMAT")))
        display.screenshotFormat = static_cast<ImageFormat>(*index);  // the words' order
    display.keyMap = readKeyMap(reader);
    // Stays empty when the variable is unset or rejected, so a bad value never makes the process
    // exit.
    display.exitFrame = reader.integer(setting("BLOCKBREAK_EXIT_FRAME"));
    return display;
}

// "[device:]request=refuse|change"; nothing for an entry of another form.
std::optional<DspFaultEntry> parseDspFaultEntry(std::string_view item) {
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    DspFaultEntry entry;
    std::string_view target = item.substr(0, eq);
    const std::string_view action = item.substr(eq + 1);
    // The device is what comes before the last colon, so a device name may itself hold colons;
    // "/dev/dsp1:speed=change" gives device "/dev/dsp1", request "speed" and fault change, while
    // ":speed=change" is rejected.
    if (const std::size_t colon = target.rfind(':'); colon != std::string_view::npos) {
        if (colon == 0)
            return std::nullopt;  // a device of no name
        entry.device = target.substr(0, colon);
        target = target.substr(colon + 1);
    }
    if (target != "setfmt" && target != "channels" && target != "speed")
        return std::nullopt;
    entry.request = target;
    if (action == "refuse")
        entry.fault = DspFault::refuse;
    else if (action == "change")
        entry.fault = DspFault::change;
    else
        return std::nullopt;
    return entry;
}

DeviceSettings readDevices(const Reader& reader) {
    DeviceSettings devices;
    if (const auto list = reader.value("BLOCKBREAK_DEV_MISSING")) {
        for (std::string_view item : splitList(*list)) {
            // These paths are neither checked nor reported; only empty items are dropped.
            if (!item.empty())
                devices.missing.emplace_back(item);
        }
    }
    constexpr const SettingInfo& kDspFault = setting("BLOCKBREAK_DSP_FAULT");
    if (const auto list = reader.value(kDspFault.name)) {
        for (std::string_view item : splitList(*list)) {
            if (item.empty())
                continue;  // ",," and the like: nothing asked
            if (auto entry = parseDspFaultEntry(item))
                devices.dspFaults.push_back(std::move(*entry));
            else
                reader.complain(kDspFault, item, "that entry is skipped");
        }
    }
    if (const auto bytes = reader.integer(setting("BLOCKBREAK_DSP_BUFFER")))
        devices.dspBufferBytes = static_cast<std::size_t>(*bytes);
    if (const auto index = reader.choice(setting("BLOCKBREAK_SOUND_PACE")))
        devices.soundPace = static_cast<SoundPace>(*index);  // the words' order
    if (const auto index = reader.choice(setting("BLOCKBREAK_AUDIO")))
        devices.audio = static_cast<AudioChoice>(*index);  // the words' order
    devices.soundCapture = reader.path(setting("BLOCKBREAK_SOUND_CAPTURE"));
    devices.padScript = reader.path(setting("BLOCKBREAK_PAD_SCRIPT"));
    devices.padRecord = reader.path(setting("BLOCKBREAK_PAD_RECORD"));
    return devices;
}

uint64_t readGsOpenFailures(const Reader& reader) {
    constexpr const SettingInfo& kFault = setting("BLOCKBREAK_FAULT_GS_OPEN");
    const auto text = reader.value(kFault.name);
    if (!text)
        return 0;
    // Any of the setting's words means every open fails; otherwise a count in range gives that
    // many failures, and "0" gives none.
    if (parseChoice(*text, kFault.words))
        return kEveryGsOpen;
    if (const auto count = parseInteger(*text, kFault.integers))
        return *count;
    reader.complain(kFault, *text);
    return 0;
}

int readGsBands(const Reader& reader) {
    constexpr const SettingInfo& kBands = setting("BLOCKBREAK_GS_BANDS");
    const auto text = reader.value(kBands.name);
    // Both an unset value and any of the setting's words give the automatic choice; a number must
    // lie in the setting's integer range.
    if (!text || parseChoice(*text, kBands.words))
        return kAutoGsBands;
    if (const auto count = parseInteger(*text, kBands.integers))
        return static_cast<int>(*count);
    reader.complain(kBands, *text);
    return kAutoGsBands;
}

}  // namespace

std::optional<ImageFormat> imageFormatOf(std::string_view path) {
    // The last dot or slash decides, so a dot in a directory name, as in "dir.d/file", is not
    // taken as an extension. A leading dot (".png", "dir/.png") is rejected, and "A.PNG" is
    // lowercased to match png.
    const auto dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.' || dot == 0 || path[dot - 1] == '/')
        return std::nullopt;  // no extension, or a name that is only one (".png")
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto index = parseChoice(extension, kImageFormatWords);
    return index ? std::optional(static_cast<ImageFormat>(*index)) : std::nullopt;
}

bool CaptureSettings::numbered() const {
    // One printf conversion of an integer: %d, or with a zero flag and width such as %05d
    // (two digits at most, so a name cannot ask for a huge field).
    const auto percent = path.find('%');
    if (percent == std::string::npos)
        return false;
    // One to three characters separate % from d, so "%d", "%5d" and "%05d" pass while "%123d"
    // fails. "%%d" fails because a % follows the first one, and any % after the d fails the last
    // test.
    const auto d = path.find_first_not_of("0123456789", percent + 1);
    return d != std::string::npos && d - percent <= 3 && path[d] == 'd' &&
           path.find('%', d) == std::string::npos;
}

bool DeviceSettings::deviceMissing(std::string_view path) const {
    // Paths are compared as exact strings, so "/dev//dsp" does not match "/dev/dsp".
    for (const std::string& missingPath : missing) {
        if (missingPath == path)
            return true;
    }
    return false;
}

DspFault DeviceSettings::dspFault(std::string_view device, std::string_view request) const {
    DspFault fault = DspFault::none;
    // Every entry is scanned, so a later match overrides an earlier one:
    // "setfmt=refuse,/dev/dsp:setfmt=change" gives change for /dev/dsp and refuse for any other
    // device asking setfmt.
    for (const DspFaultEntry& entry : dspFaults) {
        if ((entry.device.empty() || entry.device == device) && entry.request == request)
            fault = entry.fault;
    }
    return fault;
}

bool DisplaySettings::windowWanted() const {
    return frontend == FrontendChoice::Window ||
           (frontend == FrontendChoice::Auto && displayPresent);
}

bool Settings::audioOutputWanted() const {
    // An explicit choice wins whatever the display; under Auto a display is needed even when the
    // window front end is asked for.
    if (devices.audio != AudioChoice::Auto)
        return devices.audio == AudioChoice::Sdl;
    return display.displayPresent && display.frontend != FrontendChoice::Headless;
}

Settings readSettings(const Lookup& lookup, const Report& report) {
    // The order of the reads below is the order in which messages about bad values are reported:
    // display settings, then devices, then the GS settings.
    const Reader reader(lookup, report);
    Settings settings;
    settings.display = readDisplay(reader);
    settings.devices = readDevices(reader);
    if (const auto on = reader.onOff(setting("BLOCKBREAK_GS_THREAD")))
        settings.gsOwnThread = *on;
    settings.gsBands = readGsBands(reader);
    if (const auto index = reader.choice(setting("BLOCKBREAK_GS_VECTORS")))
        settings.gsVectors = static_cast<GsVectors>(*index);  // the words' order
    settings.gsOpenFailures = readGsOpenFailures(reader);
    return settings;
}

}  // namespace console::settings
