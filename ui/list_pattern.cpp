// The pattern test of searches and filters in the lists.
#include "ui/list_pattern.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "ui/display_text.h"

namespace tessa {
namespace {

// std::toupper of every byte, read once: the locale's character type is set at start-up, before
// any list is searched.
const ByteMap& upperBytes() {
    static const ByteMap table = [] {
        ByteMap t{};
        for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(std::toupper(c));
        return t;
    }();
    return table;
}

}  // namespace

ListPattern parseListPattern(std::string_view pattern) {
    if (pattern.size() > 1 && pattern[0] == '!') return {true, pattern.substr(1)};
    if (pattern.size() > 1 && pattern[0] == '\\' && (pattern[1] == '!' || pattern[1] == '\\'))
        return {false, pattern.substr(1)};
    return {false, pattern};
}

ListMatcher::ListMatcher(std::string_view pattern, const ByteMap* map) {
    const ListPattern p = parseListPattern(pattern);
    negated_ = p.negated;
    const ByteMap& upper = upperBytes();
    for (int c = 0; c < 256; ++c) fold_[c] = upper[map ? (*map)[c] : c];
    for (const char c : p.text) folded_ += static_cast<char>(upper[static_cast<unsigned char>(c)]);
    if (folded_.empty()) return;
    for (int c = 0; c < 256 && firstKinds_ <= 2; ++c) {
        if (fold_[c] != static_cast<unsigned char>(folded_[0])) continue;
        if (firstKinds_ < 2) first_[firstKinds_] = static_cast<unsigned char>(c);
        ++firstKinds_;
    }
}

bool ListMatcher::matches(std::string_view text) const {
    if (folded_.empty()) return false;
    if (negated_) return !text.empty() && !contains(text);
    return contains(text);
}

bool ListMatcher::contains(std::string_view text) const {
    const std::size_t n = folded_.size();
    if (n > text.size() || firstKinds_ == 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    auto matchesAt = [&](std::size_t i) {
        for (std::size_t j = 1; j < n; ++j) {
            if (fold_[bytes[i + j]] != static_cast<unsigned char>(folded_[j])) return false;
        }
        return true;
    };
    const std::size_t span = text.size() - n + 1;  // places where the pattern can begin
    if (firstKinds_ > 2) {
        for (std::size_t i = 0; i < span; ++i) {
            if (fold_[bytes[i]] == static_cast<unsigned char>(folded_[0]) && matchesAt(i))
                return true;
        }
        return false;
    }
    auto next = [&](int k, std::size_t from) -> std::size_t {
        if (from >= span) return span;
        const void* hit = std::memchr(bytes + from, first_[k], span - from);
        return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes)
                   : span;
    };
    std::size_t at[2] = {next(0, 0), firstKinds_ == 2 ? next(1, 0) : span};
    for (;;) {
        const int k = at[0] <= at[1] ? 0 : 1;
        const std::size_t i = at[k];
        if (i >= span) return false;
        if (matchesAt(i)) return true;
        at[k] = next(k, i + 1);
    }
}

bool listPatternMatches(std::string_view text, std::string_view pattern) {
    if (utf8Display() && !(isAsciiText(pattern) && isAsciiText(text)))
        return UnicodeMatcher(pattern).matches(text);
    return ListMatcher(pattern).matches(text);
}

bool isAsciiText(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    // Eight bytes at a time: a field is read once per search, and most are ASCII.
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

FieldMatcher::FieldMatcher(std::string_view pattern, bool toggled)
    : asciiPattern_(isAsciiText(pattern)), toggled_(toggled), unicode_(pattern) {
    if (asciiPattern_) bytes_.emplace(pattern);
}

bool FieldMatcher::matches(std::string_view text, const TextEncoding& encoding) const {
    // ASCII reads the same in the console sets and UTF-8; a set of another kind may not keep
    // ASCII where it is, so its texts are always converted.
    if (encoding.kind != TextEncoding::Kind::Other && isAsciiText(text))
        return asciiPattern_ ? bytes_->matches(text) : unicode_.matches(text);
    if (encoding.kind == TextEncoding::Kind::Utf8) return unicode_.matches(text);
    if (encoding.kind == TextEncoding::Kind::Console) {
        // As displayText converts it, with a decoder kept for the many fields of a search.
        const bool latin1 = encoding.latin1 != toggled_;
        std::optional<TextDecoder>& decoder = console_[latin1 ? 1 : 0];
        if (!decoder) decoder.emplace(TextEncoding::console(latin1));
        return unicode_.matches(decoder->decode(text).utf8);
    }
    return unicode_.matches(displayText(text, encoding));
}

}  // namespace tessa
