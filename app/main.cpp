// Program entry of tessa: command-line flags, then start-up and the main loop.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unistd.h>

#include "app/exit_cleanup.h"
#include "app/fatal_error.h"
#include "app/options.h"
#include "app/platform.h"

namespace {

constexpr const char* kUsage =
    "Usage: tessa [--help | --version]\n"
    "Full-screen offline mail reader. Without arguments it opens the service list.\n";

// Start-up and the run; the objects are destroyed in reverse order on the way out, which
// removes the work directory and returns to the start directory.
int run() {
    tessa::StartDirectory startDirectory;
    tessa::installSignalCleanup();
    tessa::Options store;
    tessa::installOptions(&store);
    store.startUp();

    tessa::recordStartTime();
    std::setlocale(LC_COLLATE, "");
    std::setlocale(LC_CTYPE, "");
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The screen is read from standard input and drawn on standard output; without a terminal
    // there it could neither be shown nor left.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        tessa::fatalError("Standard input and output must be a terminal.");

    tessa::installOptions(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s\n", tessa::versionText(false).c_str());
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return run();
    } catch (const std::bad_alloc&) {
        tessa::fatalError("Out of memory.");
    }
}
