// The charset of a letter's text from its Content-Type and CHRS kludges.
#include "text/letter_charset.h"

#include <optional>
#include <string>

namespace tessa {
namespace {

// Longest Content-Type value read, continuation lines included; real ones are far shorter.
constexpr std::size_t kContentTypeMax = 64 * 1024;

// Folds only the ASCII letters A-Z, so the result does not depend on the locale and 8-bit bytes
// must match exactly.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

TextEncoding letterTextEncoding(std::string_view text, char marker, bool latin1, bool internet) {
    std::optional<std::string> contentType;
    std::optional<std::string_view> chrs;
    // The scan runs to the end of the text unless both kludges turn up, since either may come
    // first.
    for (std::size_t pos = 0; pos < text.size() && !(contentType && chrs);) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = withoutLineEnd(text.substr(pos, end - pos));
        // Without a final newline this is one past the end of the text, so POS must be tested
        // before it is used again.
        pos = end + 1;
        if (line.empty() || line[0] != marker) continue;
        const std::string_view kludge = line.substr(1);
        if (!contentType && startsWithNoCase(kludge, "Content-Type:")) {
            std::string value(kludge.substr(13));
            // The size is tested before a line is appended, so the last one may carry the value
            // past the limit.
            while (pos + 1 < text.size() && text[pos] == marker &&
                   (text[pos + 1] == ' ' || text[pos + 1] == '\t') &&
                   value.size() < kContentTypeMax) {
                end = text.find('\n', pos);
                if (end == std::string_view::npos) end = text.size();
                value += ' ';
                // Skips the marker but keeps the blank after it.
                value += withoutLineEnd(text.substr(pos + 1, end - pos - 1));
                pos = end + 1;
            }
            contentType = std::move(value);
        } else if (!chrs) {
            // The keys differ at their third letter, so at most one matches; "CHRS: CP866 2"
            // leaves " CP866 2", leading blank included.
            for (std::string_view key : {"CHRS:", "CHARSET:"}) {
                if (startsWithNoCase(kludge, key)) chrs = kludge.substr(key.size());
            }
        }
    }
    if (contentType) {
        const std::string_view charset = contentTypeCharset(*contentType);
        // A charset named here wins over CHRS even when it is unknown; a Content-Type without one
        // lets CHRS decide first.
        if (!charset.empty()) return mimeCharset(charset, latin1).encoding;
        internet = true;
    }
    if (chrs) return chrsCharset(*chrs, latin1).encoding;
    if (internet) return undeclaredInternetText(text, latin1);
    return TextEncoding::console(latin1);
}

}  // namespace tessa
