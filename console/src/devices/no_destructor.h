// Storage for the console's one-of-a-kind devices: built on first use and never destroyed, so
// a window or sound thread still running while the process exits never meets a dead object.
#pragma once

#include <new>
#include <utility>

namespace console::devices {

template <typename T>
class NoDestructor {
  public:
    template <typename... Args>
    explicit NoDestructor(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace console::devices
