// The browser side of the console as the C++ side sees it: the one way the game's thread gives
// the browser its turn (every wait of the console goes through it), and the events the page
// queues meanwhile (keys, game controllers, the tab hidden or shown), applied on the game's
// thread each time it comes back.
#pragma once

#include <atomic>

namespace console::web {

class WebInput;

// Milliseconds on the page's clock (performance.now()).
double browserNow();

// The page as one machine's platform part: its turns and the tab's visibility.
//
// The web build has one thread, but the console-switch handler runs inside whatever call of
// the game's thread raised its signal, and the game's release and acquire callbacks wait for
// the browser in turn: the handler re-enters this object in the middle of its own calls. A
// lock would deadlock there, so its state is lock-free atomics, each read where it is used.
class Browser {
  public:
    // The page's keys and controllers go to `input`.
    explicit Browser(WebInput& input) : input_(input) {}
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Gives the browser its turn for up to `milliseconds` (0: just one turn); the page ends
    // the wait early when it queues an event. Applies the queued events before returning.
    void wait(double milliseconds);
    // Applies the events the page has queued (keys, controllers, tab visibility) without
    // waiting.
    void applyEvents();
    // Counts the waits, so a caller can tell whether the browser had a turn since it last
    // looked.
    unsigned long turns() const { return turns_.load(); }

  private:
    void followVisibility();

    WebInput& input_;
    std::atomic<unsigned long> turns_{0};
    std::atomic<bool> hidden_{false};
    // The tab was hidden and the switch away has not been asked for yet: owed even when the
    // tab is shown again before the game's thread could ask, so a short hide still switches
    // away and back, as the desktop's switch key does.
    std::atomic<bool> awayOwed_{false};

    static_assert(std::atomic<unsigned long>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace console::web
