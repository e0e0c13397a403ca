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

#include "core/mail_manager.h"

#include "drivers/formats.h"

#include "ui/interface.h"
#include "ui/mail_manager_service.h"

namespace {

constexpr const char* kUsage =
    "Usage: tessa [--help | --version]\n"
    "Full-screen offline mail reader. Without arguments it opens the service list.\n";

// Uninstalls the options store when the run ends, after the objects that read it are gone.
struct InstalledOptions {
    explicit InstalledOptions(tessa::Options& store) { tessa::installOptions(&store); }
    ~InstalledOptions() { tessa::installOptions(nullptr); }
};

// Start-up and the run; the objects are destroyed in reverse order on the way out: the mail
// core, the options store (which removes the work directory), then the start directory is
// current again.
int run() {
    tessa::StartDirectory startDirectory;
    tessa::installSignalCleanup();
    tessa::Options store;
    InstalledOptions installed(store);
    store.startUp();
    tessa::MailManager mail(tessa::formatTable());

    tessa::recordStartTime();
    std::setlocale(LC_COLLATE, "");
    std::setlocale(LC_CTYPE, "");
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The screen is read from standard input and drawn on standard output; without a terminal
    // there it could neither be shown nor left.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        tessa::fatalError("Standard input and output must be a terminal.");

    tessa::MailManagerService service(mail);
    tessa::runUserInterface(store, &service);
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
