// The mailbox corpora opened as the program opens them.
#include "bench/support/open_mailbox.h"

#include <cstdio>
#include <filesystem>

#include "app/options.h"

#include "core/area_list.h"
#include "core/background_release.h"

#include "drivers/mbox/mbox.h"

#include "bench/support/mbox_corpus.h"

namespace tessa::bench {
namespace {

// Provides a mailbox corpus and opens it with a MailManager that knows just the mbox format.
// mailboxCorpus() gives the path for OpenMailbox::open(), which works with the store options()
// returns at that moment, so the wanted store must be installed first. close() drops the list,
// then the manager, and waits for the release thread.
const FormatEntry kFormats[] = {
    {"Unix Mail", mbox::recognize, mbox::makeDrivers, DRV_QP | DRV_INTERNET},
};

}  // namespace

std::string mailboxCorpus(std::size_t letters) {
    const std::string dir = benchScratchDirectory() + "/mbox-" + std::to_string(letters);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (letters >= MILLION_LETTERS && !std::filesystem::exists(path)) {
        std::error_code ec;
        const std::uintmax_t free = std::filesystem::space(dir, ec).available;
        // On an error space() reports the largest possible number as free, which would pass the
        // comparison, so ec is tested as well.
        if (ec || free < MILLION_FREE_BYTES) {
            std::fprintf(stderr,
                         "bench: the corpus of %zu letters is not written: %ju MB free, %ju MB "
                         "wanted\n",
                         letters, ec ? 0 : free >> 20, MILLION_FREE_BYTES >> 20);
            return {};
        }
    }
    if (!writeMailboxCorpus(path, letters)) return {};
    return path;
}

bool OpenMailbox::open(const std::string& path) {
    mgr = std::make_unique<MailManager>(kFormats, options());
    // After a failure the manager stays, so that error() can still fetch its text; close() removes
    // it.
    if (!mgr->openFile(path, true)) return false;
    mgr->areaList()->setCurrent(1);
    list = mgr->areaList()->openLetters();
    return list != nullptr;
}

std::string OpenMailbox::error() const {
    return mgr ? mgr->errorText() : std::string("no manager");
}

void OpenMailbox::close() {
    list.reset();
    if (mgr) mgr->close();
    mgr.reset();
    // The release thread frees the letters; the next step starts on a quiet heap.
    waitForReleases();
}

}  // namespace tessa::bench
