// Header field values of MIME parts and forwarded letters as UTF-8.
#include "text/mime_words.h"

#include <optional>

#include "text/charset_conversion.h"
#include "text/mime_parts.h"

namespace tessa {
namespace {

// Counts everything between "=?" and the next "?", a language suffix included, because wordAt
// measures the name before cutting at '*'. A longer name is not taken as an encoded word and stays
// plain text.
constexpr std::size_t MAX_CHARSET_NAME = 64;

struct EncodedWord {
    std::string charset;
    std::string bytes;
    std::size_t end = 0;  // the position behind "?="
};

// Returns -1 for anything but a hex digit; callers test both digits for >= 0 before combining
// them.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An "=" without two hex digits behind it is copied as it stands, so "=4" at the end of the text
// stays "=4", while "=E9" gives 14 * 16 + 9 = 233.
std::string decodeQ(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The encoded word that starts at AT ("=?"), if one does.
std::optional<EncodedWord> wordAt(std::string_view value, std::size_t at) {
    // For "=?utf-8?Q?a?=" with AT 0, nameEnd is 7, the kind letter is at 8, textStart is 10, close
    // is 11 and the word ends at 13.
    const std::size_t nameEnd = value.find('?', at + 2);
    if (nameEnd == std::string_view::npos || nameEnd == at + 2 ||
        nameEnd - at - 2 > MAX_CHARSET_NAME || nameEnd + 2 >= value.size() ||
        value[nameEnd + 2] != '?')
        return std::nullopt;
    const char kind = static_cast<char>(value[nameEnd + 1] | 0x20);
    if (kind != 'q' && kind != 'b') return std::nullopt;
    const std::size_t textStart = nameEnd + 3;
    // The search starts behind the third "?", since in "=?x?Q?=41?=" that "?" and the "=" of the
    // first escape would otherwise pass for the closing mark.
    const std::size_t close = value.find("?=", textStart);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view text = value.substr(textStart, close - textStart);
    if (text.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    std::string_view name = value.substr(at + 2, nameEnd - at - 2);
    name = name.substr(0, name.find('*'));
    EncodedWord word;
    word.charset = std::string(name);
    word.bytes = kind == 'q' ? decodeQ(text) : decodeBase64(text);
    word.end = close + 2;
    return word;
}

// Collects the result in order: words gather as raw bytes in pending_ and are converted by flush()
// once the charset changes, plain text follows or finish() is called. While pending_ holds bytes,
// charset_ and encoding_ describe them.
class Output {
  public:
    explicit Output(bool defaultLatin1) : latin1_(defaultLatin1) {}

    void plain(std::string_view text) {
        flush();
        if (text.empty()) return;
        out_ += TextDecoder(undeclaredInternetText(text, latin1_)).decode(text).utf8;
    }

    // False when the word's charset is unknown (the caller keeps it as written).
    bool word(EncodedWord word) {
        // Flushing comes before the lookup, so if the new charset turns out unknown, the earlier
        // words are already in out_ and the caller can append this one as plain text behind them.
        if (!pending_.empty() && !sameName(word.charset, charset_)) flush();
        if (pending_.empty()) {
            const CharsetLookup lookup = mimeCharset(word.charset, latin1_);
            if (!lookup.known) return false;
            encoding_ = lookup.encoding;
            charset_ = word.charset;
        }
        pending_ += word.bytes;
        return true;
    }

    // Control characters are replaced after conversion, so those that came out of encoded words
    // are caught too. Bytes of multibyte UTF-8 characters are all 0x80 or above and are not
    // touched. The result is moved out, so this is the last call on the object.
    std::string finish() {
        flush();
        for (char& c : out_) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) c = ' ';
        }
        return std::move(out_);
    }

  private:
    static bool sameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
        return true;
    }

    void flush() {
        if (pending_.empty()) return;
        out_ += TextDecoder(encoding_).decode(pending_).utf8;
        pending_.clear();
    }

    bool latin1_;
    std::string out_;
    std::string pending_;  // bytes of adjacent words of one charset
    std::string charset_;
    TextEncoding encoding_;
};

}  // namespace

// PLAINSTART marks the first byte not yet handed to OUT. A "=?" that starts no valid word only
// moves AT, so its text stays in the run that the next word or the final plain() call passes on.
std::string headerWordsUtf8(std::string_view value, bool defaultLatin1) {
    Output out(defaultLatin1);
    std::size_t plainStart = 0;
    std::size_t afterWord = std::string_view::npos;  // end of the last word, if only blanks since
    std::size_t at = 0;
    while ((at = value.find("=?", at)) != std::string_view::npos) {
        std::optional<EncodedWord> word = wordAt(value, at);
        if (!word) {
            at += 2;
            continue;
        }
        const std::string_view between = value.substr(plainStart, at - plainStart);
        const bool onlyBlanks = between.find_first_not_of(" \t") == std::string_view::npos;
        const std::size_t end = word->end;
        // When only blanks (or nothing) separate this word from a decoded one, plain() must not be
        // called at all: even with empty text it would flush, and a character split between the
        // two words would be converted in halves.
        if (!(afterWord == plainStart && onlyBlanks)) out.plain(between);
        if (!out.word(std::move(*word))) {
            // Unknown charset: the word stays as written, as plain text.
            out.plain(value.substr(at, end - at));
            // The word now counts as plain text, so blanks between it and a following encoded word
            // are kept; npos never equals plainStart.
            afterWord = std::string_view::npos;
            plainStart = at = end;
            continue;
        }
        afterWord = plainStart = at = end;
    }
    out.plain(value.substr(plainStart));
    return out.finish();
}

}  // namespace tessa
