// Fuzzes the taglines reader: no tagline is empty or holds a line end, and the file written back
// from them reads as the same taglines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/taglines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<tessa::Tagline> taglines = tessa::parseTaglines(bytes);
    std::string written;
    for (const tessa::Tagline& t : taglines) {
        if (t.line.empty() || t.line.find('\n') != std::string::npos) std::abort();
        if (t.text().size() > tessa::TAGLINE_MAX) std::abort();
        written += t.line + '\n';
    }
    const std::vector<tessa::Tagline> again = tessa::parseTaglines(written);
    if (again.size() != taglines.size()) std::abort();
    for (std::size_t i = 0; i < again.size(); ++i)
        if (again[i].line != taglines[i].line) std::abort();
    return 0;
}
