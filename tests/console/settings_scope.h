// Console settings of a test's own for a while: the environment's, with the given variables
// set to the given values, made current for the life of the object; the environment's are
// read again after. The environment itself is left alone.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "settings/current.h"

namespace settingstest {

class ScopedSettings {
  public:
    explicit ScopedSettings(std::initializer_list<std::pair<const std::string, std::string>> values)
        : values_(values) {
        console::settings::install(
            console::settings::readSettings([this](const char* name) -> const char* {
                const auto it = values_.find(name);
                return it != values_.end() ? it->second.c_str() : std::getenv(name);
            }));
    }
    ~ScopedSettings() { console::settings::rereadEnvironment(); }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace settingstest
