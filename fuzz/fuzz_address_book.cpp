// Fuzzes the address book reader: entries keep their limits, and a book written back from them
// reads as the same entries (records are written back as they were read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/address_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<tessa::AddressEntry> entries = tessa::parseAddressBook(bytes);
    for (const tessa::AddressEntry& e : entries) {
        if (e.name.empty() || e.name.size() > tessa::ADDRESS_NAME_MAX) std::abort();
        if (e.subject && e.subject->size() > tessa::ADDRESS_LINE_MAX) std::abort();
    }
    const std::vector<tessa::AddressEntry> again =
        tessa::parseAddressBook(tessa::formatAddressBook(entries));
    if (again.size() != entries.size()) std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (again[i].name != entries[i].name || again[i].subject != entries[i].subject ||
            again[i].addressText() != entries[i].addressText())
            std::abort();
    }
    return 0;
}
