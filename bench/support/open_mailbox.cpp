// The mailbox corpora opened as the program opens them.
#include "bench/support/open_mailbox.h"

#include <filesystem>

#include "core/area_list.h"

#include "drivers/mbox/mbox.h"

#include "bench/support/mbox_corpus.h"

namespace tessa::bench {
namespace {

const FormatEntry kFormats[] = {
    {"Unix Mail", mbox::recognize, mbox::makeDrivers, DRV_QP | DRV_INTERNET},
};

}  // namespace

std::string mailboxCorpus(std::size_t letters) {
    const std::string dir = benchScratchDirectory() + "/mbox-" + std::to_string(letters);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/mbox";
    if (!writeMailboxCorpus(path, letters)) return {};
    return path;
}

bool OpenMailbox::open(const std::string& path) {
    mgr = std::make_unique<MailManager>(kFormats);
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
}

}  // namespace tessa::bench
