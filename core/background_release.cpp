// The release thread and its queue.
#include "core/background_release.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace tessa {
namespace {

struct ReleaseQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    // The front bundle is the one being freed; it leaves the queue once it is destroyed.
    std::deque<std::unique_ptr<Releasable>> waiting;
    bool started = false;
    bool ending = false;
};

// Never destroyed: the thread may still be freeing while the program ends, and whatever waits
// then stays reachable from here.
ReleaseQueue& releaseQueue() {
    static ReleaseQueue* queue = new ReleaseQueue;
    return *queue;
}

void releaseLoop(ReleaseQueue& queue) {
    std::unique_lock lock(queue.mutex);
    for (;;) {
        queue.wake.wait(lock, [&queue] { return !queue.waiting.empty() && !queue.ending; });
        // The bundle stays in the queue while it is freed, so that it is reachable when the
        // program ends meanwhile.
        Releasable* bundle = queue.waiting.front().get();
        bool more = true;
        while (more && !queue.ending) {
            lock.unlock();
            more = bundle->releaseSome();
            lock.lock();
        }
        if (queue.ending) continue;
        // Bundles are only added behind it meanwhile, which leaves it where it is.
        std::unique_ptr<Releasable>& front = queue.waiting.front();
        lock.unlock();
        front.reset();
        lock.lock();
        queue.waiting.pop_front();
        if (queue.waiting.empty()) queue.idle.notify_all();
    }
}

// Starts the thread with every signal blocked; false when no thread can be made.
bool startReleaseThread(ReleaseQueue& queue) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        std::thread(releaseLoop, std::ref(queue)).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

}  // namespace

void releaseInBackground(std::unique_ptr<Releasable> bundle) {
    if (!bundle) return;
    ReleaseQueue& queue = releaseQueue();
    {
        std::lock_guard lock(queue.mutex);
        if (!queue.started && !queue.ending) queue.started = startReleaseThread(queue);
        if (queue.started || queue.ending) {
            queue.waiting.push_back(std::move(bundle));
            queue.wake.notify_one();
            return;
        }
    }
    // Without a thread the bundle goes here and now.
    while (bundle->releaseSome()) {
    }
    bundle.reset();
}

void endReleases() {
    ReleaseQueue& queue = releaseQueue();
    std::lock_guard lock(queue.mutex);
    queue.ending = true;
}

void waitForReleases() {
    ReleaseQueue& queue = releaseQueue();
    std::unique_lock lock(queue.mutex);
    queue.idle.wait(lock, [&queue] { return queue.waiting.empty(); });
}

std::size_t pendingReleases() {
    ReleaseQueue& queue = releaseQueue();
    std::lock_guard lock(queue.mutex);
    return queue.waiting.size();
}

}  // namespace tessa
