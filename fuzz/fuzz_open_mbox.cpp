// Fuzzes opening a Unix mailbox (the whole input) through the manager: the letter list, every
// text, the Status lines rewritten and a second open that reads them back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/service_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessa::fuzz::ServiceHome home;
    static const std::string mailbox = (home.service() / "mbox").string();
    home.options().set(tessa::Opt::UnixMail, mailbox.c_str());
    if (size > tessa::fuzz::SERVICE_INPUT_MAX) return 0;
    home.vary(static_cast<unsigned>(size % 8));
    // The mailbox is laid as the service's only file; the split form would cut it at 64 KiB.
    tessa::fuzz::ServiceFile file{"mbox", false,
                                  std::string(reinterpret_cast<const char*>(data), size)};
    home.lay({file});
    tessa::fuzz::openAndWalk(home, false,
                             [](tessa::MailManager& mgr) { return mgr.openFile(mailbox, true); });
    return 0;
}
