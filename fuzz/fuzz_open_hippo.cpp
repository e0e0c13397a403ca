// Fuzzes opening a Hippo packet's files as a service directory: areas, letter lists, texts, saved
// statuses and a second open that reads them back.
// Reply packets in the reply directory are in the split form of the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/service_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessa::fuzz::ServiceHome home;
    tessa::fuzz::fuzzService(home, std::span(data, size), true, [](tessa::MailManager& mgr) {
        return mgr.openFile(home.service().string(), false);
    });
    return 0;
}
