// Freeing large groups of objects away from the interface: the letter list of a few hundred
// thousand letters takes a noticeable time to free, one allocation after another.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace tessa {

// Something destroyed by the release thread: piece by piece through releaseSome, then by its
// destructor.
class Releasable {
  public:
    virtual ~Releasable() = default;
    // Frees a part of what is held; false once nothing more is left to free this way. Between
    // calls the thread looks whether the program is ending.
    virtual bool releaseSome() { return false; }
};

// Destroys BUNDLE on the release thread, started the first time (with every signal blocked, so
// that signals keep going to the interface). What it frees may touch nothing but its own
// memory and the heap.
void releaseInBackground(std::unique_ptr<Releasable> bundle);

// Moves VALUE into a bundle that releaseInBackground destroys at once.
template <typename T>
void releaseLater(T&& value) {
    static_assert(!std::is_lvalue_reference_v<T>, "releaseLater takes the value over");
    struct Held : Releasable {
        explicit Held(std::decay_t<T>&& v) : value(std::move(v)) {}
        std::decay_t<T> value;
    };
    releaseInBackground(std::make_unique<Held>(std::move(value)));
}

// The program is ending: the release thread stops at its next piece and frees nothing more,
// leaving the rest to the system with the process (it stays reachable from the queue, so a
// leak checker sees no leak). Later bundles are kept the same way.
void endReleases();

// Waits until every bundle handed over so far is destroyed (not after endReleases).
void waitForReleases();

// Bundles handed over and not yet destroyed.
std::size_t pendingReleases();

}  // namespace tessa
