// Strict UTF-8: decoding one character at a time with a visible substitute for every broken
// sequence, validity tests, and encoding code points.
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace tessa {
namespace {

// Length of the run of ASCII bytes at the start of [P, END), read eight bytes at a time.
std::size_t asciiRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* start = p;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ULL) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return static_cast<std::size_t>(p - start);
}

}  // namespace

Utf8Shape utf8Shape(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool multiByte = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos += asciiRun(p + pos, end);
        // Runs of multi-byte characters (Cyrillic, CJK) are walked without the ASCII scan.
        while (pos < text.size() && p[pos] >= 0x80) {
            const Utf8Char c = decodeUtf8(text, pos);
            if (!c.valid) return Utf8Shape::NotUtf8;
            multiByte = true;
            pos += c.length;
        }
    }
    return multiByte ? Utf8Shape::Utf8 : Utf8Shape::Ascii;
}

bool isValidUtf8(std::string_view text) {
    return utf8Shape(text) != Utf8Shape::NotUtf8;
}

void appendUtf8(std::string& out, char32_t code) {
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = REPLACEMENT_CHARACTER;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string sanitizeUtf8(std::string_view text, std::size_t* substitutes) {
    std::string out;
    out.reserve(text.size());
    std::size_t replaced = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Valid stretches are copied whole.
        std::size_t good = pos;
        for (;;) {
            good += asciiRun(p + good, end);
            if (good >= text.size()) break;
            const Utf8Char c = decodeUtf8(text, good);
            if (!c.valid) break;
            good += c.length;
        }
        out.append(text.substr(pos, good - pos));
        pos = good;
        if (pos >= text.size()) break;
        out += REPLACEMENT_UTF8;
        ++replaced;
        pos += decodeUtf8(text, pos).length;
    }
    if (substitutes) *substitutes = replaced;
    return out;
}

}  // namespace tessa
