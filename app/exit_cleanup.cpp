// What every way out of the program undoes: the screen and the run's work directory.
#include "app/exit_cleanup.h"

#include <atomic>
#include <cstring>
#include <signal.h>

#include "app/fatal_error.h"
#include "app/remove_tree.h"

namespace tessa {
namespace {

std::atomic<void (*)()> screenRestorer{nullptr};

// A fixed buffer, so that a signal handler can read it without allocating.
char workPath[4096];
volatile sig_atomic_t workRegistered = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onTerminatingSignal(int sig) {
    restoreScreen();
    removeRegisteredWorkDirectory();
    // The handler was installed with SA_RESETHAND: the re-raised signal ends the program the way
    // the sender asked, with the status a shell expects.
    raise(sig);
}

}  // namespace

void setScreenRestorer(void (*restore)()) {
    screenRestorer.store(restore);
}

void restoreScreen() {
    if (void (*restore)() = screenRestorer.exchange(nullptr)) restore();
}

void registerWorkDirectory(const std::string& path) {
    workRegistered = 0;
    if (path.empty()) return;
    if (path.size() >= sizeof workPath) fatalError("Path too long.");
    std::memcpy(workPath, path.c_str(), path.size() + 1);
    workRegistered = 1;
}

void removeRegisteredWorkDirectory() {
    if (!workRegistered) return;
    // Forgotten only once it is gone: a signal that arrives during the removal makes its
    // handler finish the job before the program ends.
    removeTree(workPath);
    workRegistered = 0;
}

void installSignalCleanup() {
    for (int sig : kCleanupSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onTerminatingSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace tessa
