// The settings of the process, kept for its whole life: threads that still run while the
// process exits may read them.
#include "settings/current.h"

#include <atomic>
#include <cstdlib>
#include <forward_list>
#include <mutex>

#include "settings/settings_file.h"

namespace console::settings {
namespace {

struct Store {
    std::mutex mutex;                  // serialises the reads and installs
    std::forward_list<Settings> kept;  // every installed value, so references stay valid
    std::atomic<const Settings*> inForce{nullptr};
};

Store& store() {
    // Never destroyed, so no reader ever meets settings taken apart by exit.
    union Storage {
        Storage() : value() {}
        ~Storage() {}
        Store value;
    };
    static Storage storage;
    return storage.value;
}

const Settings& keep(Store& s, Settings settings) {
    const Settings& kept = s.kept.emplace_front(std::move(settings));
    s.inForce.store(&kept, std::memory_order_release);
    return kept;
}

// The environment, and under it the player's settings file.
Settings readEnvironment() {
    const Lookup environment = [](const char* name) -> const char* { return std::getenv(name); };
    const auto path = settingsFilePath(environment);
    const FileValues file = path ? readSettingsFile(*path) : FileValues{};
    return readSettings(environmentOverFile(environment, file));
}

}  // namespace

const Settings& current() {
    Store& s = store();
    if (const Settings* settings = s.inForce.load(std::memory_order_acquire))
        return *settings;
    const std::lock_guard lock(s.mutex);
    if (const Settings* settings = s.inForce.load(std::memory_order_acquire))
        return *settings;  // read by another thread meanwhile
    return keep(s, readEnvironment());
}

const Settings& rereadEnvironment() {
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    return keep(s, readEnvironment());
}

const Settings& install(Settings settings) {
    Store& s = store();
    const std::lock_guard lock(s.mutex);
    return keep(s, std::move(settings));
}

}  // namespace console::settings
