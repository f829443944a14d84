// The player's settings file: lines NAME=VALUE with the names and values of the environment,
// kept in $XDG_CONFIG_HOME/blockbreak/settings (~/.config/blockbreak/settings by default). The
// environment wins over the file; the file's values go through the same readers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace console::settings {

// The values a settings file gives, by name.
using FileValues = std::map<std::string, std::string, std::less<>>;

// The longest line and the largest file read; a longer line is skipped, a larger file unread.
inline constexpr std::size_t kMaxSettingsLine = 4096;
inline constexpr std::size_t kMaxSettingsFile = 1024 * 1024;

// Where the settings file is, from XDG_CONFIG_HOME (when it is an absolute path) or else HOME;
// nothing when neither names a folder.
std::optional<std::string> settingsFilePath(const Lookup& environment);

// The settings of a file's text. Blank lines and lines starting with # (after blanks) say
// nothing; blanks around the name and the value are dropped; the last line naming a setting
// wins. A line of another form, or naming no setting of the table, is reported with the file
// name and line number and skipped. The values themselves are judged later, by the readers.
FileValues parseSettingsText(std::string_view text, std::string_view fileName,
                             const Report& report = {});

// The settings of the file at `path`. A missing file gives none, silently; a file that cannot
// be read (not a regular file, too large, unreadable) gives none and is reported.
FileValues readSettingsFile(const std::string& path, const Report& report = {});

// A lookup that answers from the environment where it has a non-empty value, else from the
// file. `file` must outlive the lookup.
Lookup environmentOverFile(Lookup environment, const FileValues& file);

}  // namespace console::settings
