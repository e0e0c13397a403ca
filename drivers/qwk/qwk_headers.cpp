// Parser of HEADERS.DAT.
#include "drivers/qwk/qwk_headers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

// Turns the section text into a vector sorted by offset with one entry per offset, the order that
// the binary search in findExtraHeader depends on; headersSection goes the other way and writes
// one section as text. The parser takes the data line by line, and what it carries between lines
// is whether a valid section is open, in which case the fields go to the last entry. Sorting and
// replacing wait until the last line is read, so sections may come in any order.
std::vector<ExtraHeader> parseHeadersDat(std::string_view data, bool keepLines) {
    std::vector<ExtraHeader> headers;
    bool inSection = false;
    while (!data.empty()) {
        std::size_t lineEnd = data.find('\n');
        std::string_view line = trimBlanks(data.substr(0, lineEnd));
        data = lineEnd == std::string_view::npos ? std::string_view() : data.substr(lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line = trimBlanks(line.substr(0, line.size() - 1));
        if (line.starts_with('[')) {
            std::string_view name = line.substr(1, line.find(']') - 1);
            std::uint64_t offset = 0;
            // The name must be hexadecimal to its end: "[1f80]" gives 8064, while "[0x80]" is
            // refused because parsing stops at the "x".
            auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), offset, 16);
            // A bad name also closes the section before it, so the lines that follow are not added
            // to the wrong letter.
            inSection = line.find(']') != std::string_view::npos && !name.empty() &&
                        ec == std::errc() && end == name.data() + name.size();
            if (inSection) {
                headers.emplace_back();
                headers.back().offset = offset;
            }
            continue;
        }
        // This comes before the colon test, so that kept lines include those without a colon.
        if (inSection && keepLines && !line.empty()) headers.back().lines.emplace_back(line);
        std::size_t colon = line.find(':');
        if (!inSection || colon == std::string_view::npos) continue;
        std::string_view key = trimBlanks(line.substr(0, colon));
        std::string value(trimBlanks(line.substr(colon + 1)).substr(0, HEADERS_VALUE_MAX));
        ExtraHeader& header = headers.back();
        if (equalsNoCase(key, "Sender"))
            header.sender = std::move(value);
        else if (equalsNoCase(key, "To"))
            header.to = std::move(value);
        else if (equalsNoCase(key, "Subject"))
            header.subject = std::move(value);
        else if (equalsNoCase(key, "Utf8"))
            header.utf8 = equalsNoCase(value, "true") || equalsNoCase(value, "yes");
    }
    // The last section for an offset wins, so sort stably and keep the last of each run.
    std::stable_sort(
        headers.begin(), headers.end(),
        [](const ExtraHeader& a, const ExtraHeader& b) { return a.offset < b.offset; });
    std::vector<ExtraHeader> unique;
    unique.reserve(headers.size());
    // A later section replaces the earlier one whole: a field that only the earlier one had is
    // lost, not merged.
    for (ExtraHeader& h : headers) {
        if (!unique.empty() && unique.back().offset == h.offset)
            unique.back() = std::move(h);
        else
            unique.push_back(std::move(h));
    }
    return unique;
}

std::string headersSection(std::uint64_t offset, const std::vector<std::string>& lines, bool crlf) {
    const char* end = crlf ? "\r\n" : "\n";
    // Sixteen hex digits, two brackets and the final NUL need 19 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "[%llx]", static_cast<unsigned long long>(offset));
    std::string section = name;
    section += end;
    for (const std::string& line : lines) section += line + end;
    return section + end;
}

const ExtraHeader* findExtraHeader(const std::vector<ExtraHeader>& headers, std::uint64_t offset) {
    auto it = std::lower_bound(headers.begin(), headers.end(), offset,
                               [](const ExtraHeader& h, std::uint64_t o) { return h.offset < o; });
    return it != headers.end() && it->offset == offset ? &*it : nullptr;
}

}  // namespace tessa::qwk
