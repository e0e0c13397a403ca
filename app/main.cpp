// Program entry of tessa: command-line flags, then start-up and the main loop.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <unistd.h>

#include "app/commands.h"
#include "app/exit_cleanup.h"
#include "app/fatal_error.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/platform.h"
#include "app/start_target.h"

#include "core/background_release.h"
#include "core/dir_list.h"
#include "core/mail_manager.h"

#include "drivers/formats.h"

#include "ui/interface.h"
#include "ui/mail_manager_service.h"
#include "ui/progress_line.h"

namespace {

// Uninstalls the options store when the run ends, after the objects that read it are gone.
struct InstalledOptions {
    explicit InstalledOptions(tessa::Options& store) { tessa::installOptions(&store); }
    ~InstalledOptions() { tessa::installOptions(nullptr); }
};

// "tessa: PATH: REASON" on standard error, and what the failed outside command said.
void cannotOpen(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "tessa: %s: %s\n", path.c_str(), reason.c_str());
    if (const std::string& said = tessa::lastCommandFailure(); !said.empty())
        std::fprintf(stderr, "%s\n", said.c_str());
}

// Opens TARGET before the screen starts, so that a failure is told on standard error. Returns
// where the interface starts, or nothing when TARGET cannot be opened.
std::optional<tessa::StartScreen> openTarget(const tessa::StartTarget& target,
                                             tessa::Options& store, tessa::MailManager& mail) {
    using tessa::Opt;
    using tessa::StartTarget;
    switch (target.kind) {
        case StartTarget::None:
            return tessa::StartScreen::Services;
        case StartTarget::Packet:
            store.set(Opt::packet, tessa::pathPart(target.path, false).c_str());
            if (mail.openPacket(tessa::pathPart(target.path, true)))
                return tessa::StartScreen::OpenedService;
            break;
        case StartTarget::Mailbox:
            store.set(Opt::UnixMail, target.path.c_str());
            if (mail.openFile(target.path, true)) return tessa::StartScreen::OpenedService;
            break;
        case StartTarget::Directory: {
            // A mailbox named in tessa.rc must not make any directory look like its own.
            store.set(Opt::UnixMail, nullptr);
            if (mail.openFile(target.path, false)) return tessa::StartScreen::OpenedService;
            tessa::DirList listing(target.path);
            if (listing.count() > 0) {
                store.set(Opt::packet, target.path.c_str());
                return tessa::StartScreen::Packets;
            }
            cannotOpen(target.path, "No packet, mailbox or message base found");
            return std::nullopt;
        }
    }
    cannotOpen(target.path, mail.errorText());
    return std::nullopt;
}

// Start-up and the run; the objects are destroyed in reverse order on the way out: the mail
// core, the options store (which removes the work directory), then the start directory is
// current again.
int run(const tessa::StartTarget& target) {
    tessa::StartDirectory startDirectory;
    tessa::installSignalCleanup();
    tessa::Options store;
    InstalledOptions installed(store);
    store.startUp();
    tessa::MailManager mail(tessa::formatTable(), store);

    tessa::recordStartTime();
    std::setlocale(LC_COLLATE, "");
    std::setlocale(LC_CTYPE, "");
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The screen is read from standard input and drawn on standard output; without a terminal
    // there it could neither be shown nor left.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        tessa::fatalError("Standard input and output must be a terminal.");

    // Before the screen starts, a long open shows how far it is on standard error.
    tessa::ConsoleProgress console;
    mail.setProgressSink(&console);
    std::optional<tessa::StartScreen> start = openTarget(target, store, mail);
    mail.setProgressSink(nullptr);
    if (!start) return 1;
    tessa::MailManagerService service(mail);
    tessa::runUserInterface(store, &service, *start);
    // What the release thread has not yet freed goes with the process.
    tessa::endReleases();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tessa::CommandLine line = tessa::parseCommandLine(
        std::span<const char* const>(const_cast<const char* const*>(argv) + 1,
                                     static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    switch (line.action) {
        case tessa::CommandLine::Version:
            std::printf("%s\n", tessa::versionText(false).c_str());
            return 0;
        case tessa::CommandLine::Help:
            std::fputs(tessa::usageText(), stdout);
            return 0;
        case tessa::CommandLine::UsageError:
            std::fputs(tessa::usageText(), stderr);
            return 2;
        case tessa::CommandLine::Run:
            break;
    }
    // A path that cannot be opened is told before anything is set up or created.
    if (std::optional<std::string> reason = tessa::examineTarget(line.target)) {
        std::fprintf(stderr, "tessa: %s: %s\n", line.target.path.c_str(), reason->c_str());
        return 1;
    }
    try {
        return run(line.target);
    } catch (const std::bad_alloc&) {
        tessa::fatalError("Out of memory.");
    }
}
