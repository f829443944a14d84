// A window manager for tests that takes the first map request on an X display and then does
// nothing more with it: it goes away with it (as one that crashes or restarts at that moment)
// or keeps it, and every later one, unanswered.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace console::test {

class StalledManager {
  public:
    enum class Then { leave, keep };
    StalledManager(const std::string& display, Then then);
    ~StalledManager();
    StalledManager(const StalledManager&) = delete;
    StalledManager& operator=(const StalledManager&) = delete;

    // Whether it holds the display's window management (no other manager had it).
    bool connected() const { return connected_; }
    // The map requests it took, once it has stopped taking them.
    int requests();

  private:
    void closeDisplay();
    void* display_;  // the Xlib connection, kept out of this header for Xlib's macros
    bool connected_ = false;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace console::test
