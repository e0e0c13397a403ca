// Holding up the release thread, so that a test sees what waits to be released.
#pragma once

#include <future>
#include <gtest/gtest.h>

#include "core/background_release.h"

namespace tessa::test {

// While this lives (until open), the release thread waits inside a bundle of its own: bundles
// handed over after it stay pending. Waits for the earlier ones first.
class ReleaseGate {
  public:
    ReleaseGate() {
        waitForReleases();
        struct Held {
            std::shared_future<void> opened;
            std::promise<void>* entered;
            Held(std::shared_future<void> o, std::promise<void>* e)
                : opened(std::move(o)), entered(e) {}
            Held(Held&& other) noexcept : opened(std::move(other.opened)), entered(other.entered) {
                other.entered = nullptr;
            }
            ~Held() {
                if (!entered) return;
                entered->set_value();
                opened.wait();
            }
        };
        releaseLater(Held(opened_.get_future().share(), &entered_));
        entered_.get_future().wait();
    }
    ~ReleaseGate() { open(); }
    ReleaseGate(const ReleaseGate&) = delete;
    ReleaseGate& operator=(const ReleaseGate&) = delete;

    void open() {
        if (isOpen_) return;
        isOpen_ = true;
        opened_.set_value();
    }

  private:
    std::promise<void> opened_;
    std::promise<void> entered_;
    bool isOpen_ = false;
};

}  // namespace tessa::test
