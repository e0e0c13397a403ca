// When a long search asks the terminal whether the user typed a key to stop it.
#pragma once

#include <chrono>

namespace tessa {

// Asking the terminal costs a system call, so a search over many entries asks at most once
// every INTERVAL; the clock itself is read only every 64th call of due().
class KeyPoll {
  public:
    using Clock = std::chrono::steady_clock;

    explicit KeyPoll(Clock::duration interval = std::chrono::milliseconds(4))
        : interval_(interval), next_(Clock::now() + interval) {}

    // Whether it is time to ask; when it is, the next time is INTERVAL later.
    bool due() {
        if (++calls_ % 64 != 0) return false;
        const Clock::time_point now = Clock::now();
        if (now < next_) return false;
        next_ = now + interval_;
        return true;
    }

  private:
    Clock::duration interval_;
    Clock::time_point next_;
    unsigned calls_ = 0;
};

}  // namespace tessa
