// Reads the player's settings file defensively: it is outside input, so a directory, a device,
// a huge or binary file and long lines all end in a message and no settings, never a hang.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/settings_table.h"

namespace console::settings {
namespace {

// Faulty lines reported per file; a binary file would otherwise give thousands of messages.
constexpr int kMaxLineReports = 8;

void say(const Report& report, const std::string& line) {
    if (report)
        report(line);
    else
        std::fputs(line.c_str(), stderr);
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A piece of a line, fit to print in a message: printable ASCII, at most 40 characters.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    if (text.size() > 40)
        out += "...";
    return out;
}

class LineReporter {
  public:
    LineReporter(std::string_view fileName, const Report& report)
        : fileName_(fileName), report_(report) {}

    void fault(std::size_t number, const std::string& what) {
        if (++faults_ > kMaxLineReports)
            return;
        std::string line = "blockbreak: " + std::string(fileName_) + ":" + std::to_string(number) +
                           ": " + what + "; that line is skipped\n";
        if (faults_ == kMaxLineReports)
            line += "blockbreak: " + std::string(fileName_) +
                    ": further faulty lines are skipped without a message\n";
        say(report_, line);
    }

  private:
    std::string_view fileName_;
    const Report& report_;
    int faults_ = 0;
};

// One line, without its line break.
void parseLine(std::string_view line, std::size_t number, LineReporter& faults,
               FileValues& values) {
    if (line.size() > kMaxSettingsLine) {
        faults.fault(number,
                     "the line is longer than " + std::to_string(kMaxSettingsLine) + " bytes");
        return;
    }
    if (line.find('\0') != std::string_view::npos) {
        faults.fault(number, "the line holds a NUL byte");
        return;
    }
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#')
        return;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        faults.fault(number, "\"" + printable(text) + "\" is not NAME=VALUE");
        return;
    }
    const std::string_view name = trimmed(text.substr(0, eq));
    if (findSetting(name) == nullptr) {
        faults.fault(number, "\"" + printable(name) + "\" is not a setting");
        return;
    }
    values.insert_or_assign(std::string(name), std::string(trimmed(text.substr(eq + 1))));
}

// The whole file, or nothing with the reason in *why.
std::optional<std::string> slurp(const std::string& path, std::string* why, bool* missing) {
    // Non-blocking, so a named pipe put in the file's place cannot stall the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        *why = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
    } else {
        text.emplace();
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                *why = std::strerror(errno);
                text.reset();
                break;
            }
            if (got == 0)
                break;
            if (text->size() + static_cast<std::size_t>(got) > kMaxSettingsFile) {
                *why = "larger than " + std::to_string(kMaxSettingsFile) + " bytes";
                text.reset();
                break;
            }
            text->append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::string> settingsFilePath(const Lookup& environment) {
    const char* config = environment("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/blockbreak/settings";
    const char* home = environment("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/blockbreak/settings";
    return std::nullopt;
}

FileValues parseSettingsText(std::string_view text, std::string_view fileName,
                             const Report& report) {
    FileValues values;
    LineReporter faults(fileName, report);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parseLine(text.substr(0, end), ++number, faults, values);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return values;
}

FileValues readSettingsFile(const std::string& path, const Report& report) {
    std::string why;
    bool missing = false;
    const auto text = slurp(path, &why, &missing);
    if (!text) {
        if (!missing)
            say(report, "blockbreak: " + path + ": " + why + "; no settings are read from it\n");
        return {};
    }
    return parseSettingsText(*text, path, report);
}

Lookup environmentOverFile(Lookup environment, const FileValues& file) {
    return [environment = std::move(environment), &file](const char* name) -> const char* {
        const char* value = environment(name);
        if (value != nullptr && value[0] != '\0')
            return value;
        const auto it = file.find(std::string_view(name));
        return it == file.end() ? value : it->second.c_str();
    };
}

}  // namespace console::settings
