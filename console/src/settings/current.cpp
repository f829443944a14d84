// The settings of the process, read once and kept for its whole life: threads that still run
// while the process exits may read them.
#include "settings/current.h"

#include <cstdlib>

#include "settings/settings_file.h"

namespace console::settings {

// The environment, and under it the player's settings file.
Settings readEnvironment() {
    const Lookup environment = [](const char* name) -> const char* { return std::getenv(name); };
    const auto path = settingsFilePath(environment);
    const FileValues file = path ? readSettingsFile(*path) : FileValues{};
    return readSettings(environmentOverFile(environment, file));
}

const Settings& current() {
    // Never destroyed, so no reader ever meets settings taken apart by exit.
    union Kept {
        Kept() : value(readEnvironment()) {}
        ~Kept() {}
        Settings value;
    };
    static Kept kept;
    return kept.value;
}

}  // namespace console::settings
