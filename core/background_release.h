// Freeing large groups of objects away from the interface: the letter list of a few hundred
// thousand letters takes a noticeable time to free, one allocation after another.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace tessa {

// Something destroyed by the release thread.
class Releasable {
  public:
    virtual ~Releasable() = default;
};

// Destroys BUNDLE on the release thread, started the first time (with every signal blocked, so
// that signals keep going to the interface). Its destructor may touch nothing but the bundle's
// own memory and the heap. What still waits when the program ends is left to the system: it
// stays reachable from the queue, so a leak checker sees no leak.
void releaseInBackground(std::unique_ptr<Releasable> bundle);

// Moves VALUE into a bundle that releaseInBackground destroys.
template <typename T>
void releaseLater(T&& value) {
    struct Held : Releasable {
        explicit Held(std::decay_t<T>&& v) : value(std::move(v)) {}
        std::decay_t<T> value;
    };
    static_assert(!std::is_lvalue_reference_v<T>, "releaseLater takes the value over");
    releaseInBackground(std::make_unique<Held>(std::move(value)));
}

// Waits until every bundle handed over so far is destroyed.
void waitForReleases();

// Bundles handed over and not yet destroyed.
std::size_t pendingReleases();

}  // namespace tessa
