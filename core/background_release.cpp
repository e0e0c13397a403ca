// The release thread and its queue.
#include "core/background_release.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tessa {
namespace {

struct ReleaseQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Releasable>> waiting;
    std::size_t busy = 0;  // bundles taken from the queue and being destroyed
    bool started = false;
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
        queue.wake.wait(lock, [&queue] { return !queue.waiting.empty(); });
        std::unique_ptr<Releasable> next = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        ++queue.busy;
        lock.unlock();
        next.reset();
        lock.lock();
        --queue.busy;
        if (queue.waiting.empty() && queue.busy == 0) queue.idle.notify_all();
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
        if (!queue.started) queue.started = startReleaseThread(queue);
        if (queue.started) {
            queue.waiting.push_back(std::move(bundle));
            queue.wake.notify_one();
            return;
        }
    }
    // Without a thread the bundle goes here and now.
    bundle.reset();
}

void waitForReleases() {
    ReleaseQueue& queue = releaseQueue();
    std::unique_lock lock(queue.mutex);
    queue.idle.wait(lock, [&queue] { return queue.waiting.empty() && queue.busy == 0; });
}

std::size_t pendingReleases() {
    ReleaseQueue& queue = releaseQueue();
    std::lock_guard lock(queue.mutex);
    return queue.waiting.size() + queue.busy;
}

}  // namespace tessa
