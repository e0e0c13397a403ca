// Fuzzes opening a BBBS message base as a service directory: areas, letter lists, texts, saved
// statuses and a second open that reads them back.
// Stored replies are collections in the reply directory.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/service_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessa::fuzz::ServiceHome home;
    tessa::fuzz::fuzzService(home, std::span(data, size), false, [](tessa::MailManager& mgr) {
        return mgr.openFile(home.service().string(), false);
    });
    return 0;
}
