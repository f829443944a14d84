// A machine of a test's own, made the program's for the life of the object: built from the
// environment's settings with the given variables set to the given values (the environment
// itself is left alone). The library's calls and the device seam reach it meanwhile, and the
// machine the process's settings built is left as it was.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "core/console.h"

namespace machinetest {

using Values = std::initializer_list<std::pair<const std::string, std::string>>;

inline console::settings::Settings settingsWith(Values values) {
    const std::map<std::string, std::string> set(values);
    return console::settings::readSettings([&set](const char* name) -> const char* {
        const auto it = set.find(name);
        return it != set.end() ? it->second.c_str() : std::getenv(name);
    });
}

class ScopedMachine {
  public:
    explicit ScopedMachine(Values values = {})
        : program_(console::ConsoleDescription{settingsWith(values)}) {}

    console::Console& machine() { return program_.machine(); }

  private:
    console::ProgramMachine program_;
};

}  // namespace machinetest
