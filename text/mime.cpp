// RFC 2047 header-word decoding, address splitting and the e-mail address test.
#include "text/mime.h"

#include <optional>
#include <vector>

#include "text/charset.h"
#include "text/charset_conversion.h"
#include "text/utf8.h"

namespace tessa {
namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Longest charset name handed to iconv; real names are far shorter.
constexpr std::size_t kMaxCharsetName = 40;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of the hexadecimal digits at the start of DIGITS, read as far as they go.
int leadingHex(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        int d = hexValue(c);
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

bool isQOrB(char c) {
    return c == 'Q' || c == 'q' || c == 'B' || c == 'b';
}

// Collects base64 values and yields a byte whenever a pair, triple or quad completes one.
class Base64Group {
  public:
    void reset() { count_ = 0; }
    // Adds the alphabet character C; returns the byte it completes, or -1.
    int add(char c) {
        std::size_t v = kBase64.find(c);
        if (v == std::string_view::npos) return -1;
        values_[count_++] = static_cast<unsigned char>(v);
        switch (count_) {
            case 2:
                return ((values_[0] << 2) | (values_[1] >> 4)) & 0xFF;
            case 3:
                return ((values_[1] << 4) | (values_[2] >> 2)) & 0xFF;
            case 4:
                count_ = 0;
                return ((values_[2] << 6) | values_[3]) & 0xFF;
            default:
                return -1;
        }
    }

  private:
    unsigned char values_[4] = {};
    int count_ = 0;
};

// The bytes of a Q or B payload (already cut at its closing "?="), zero bytes included.
std::string decodePayload(std::string_view payload, bool base64) {
    std::string bytes;
    if (base64) {
        Base64Group group;
        for (char c : payload)
            if (int b = group.add(c); b >= 0) bytes += static_cast<char>(b);
        return bytes;
    }
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '_') {
            bytes += ' ';
        } else if (payload[i] == '=') {
            std::string_view digits = payload.substr(i + 1, 2);
            if (digits.size() == 2 && hexValue(digits[0]) >= 0 && hexValue(digits[1]) >= 0)
                bytes += static_cast<char>(leadingHex(digits));
            i += digits.size();
        } else {
            bytes += payload[i];
        }
    }
    return bytes;
}

// A stretch of the decoded field: text outside encoded words, or the bytes of words in one
// encoding.
struct Segment {
    std::string bytes;
    bool word = false;
    TextEncoding encoding;  // of a word
};

// The decoder of the last foreign charset, kept while the words name the same one.
class ForeignWords {
  public:
    explicit ForeignWords(bool defaultLatin1) : defaultLatin1_(defaultLatin1) {}

    // BYTES in CHARSET as UTF-8; nothing when the charset is unknown or a byte does not convert.
    std::optional<std::string> decode(const std::string& charset, const std::string& bytes) {
        if (charset != charset_ || !looked_) {
            charset_ = charset;
            looked_ = true;
            decoder_.reset();
            const CharsetLookup lookup = mimeCharset(charset, defaultLatin1_);
            if (lookup.known) decoder_.emplace(lookup.encoding);
        }
        if (!decoder_) return std::nullopt;
        DecodedText text = decoder_->decode(bytes);
        if (text.substitutes > 0) return std::nullopt;
        return std::move(text.utf8);
    }

  private:
    bool defaultLatin1_;
    std::string charset_;
    bool looked_ = false;
    std::optional<TextDecoder> decoder_;
};

enum class Mode { Plain, Q, B };

class HeaderDecoder {
  public:
    HeaderDecoder(std::string_view input, bool& latin1)
        : in_(input), latin1_(latin1), defaultLatin1_(latin1), foreign_(latin1) {}

    std::string run(bool* utf8) {
        while (pos_ < in_.size()) {
            char c = in_[pos_];
            if (c == '=' && next() == '?' && mode_ != Mode::B) {
                if (startKnownWord() || convertForeignWord()) continue;
                // Not a word: the '=' is text, and the '?' is read in the current mode.
                current_.bytes += '=';
                if (mode_ == Mode::Plain) blanksOnly_ = false;
                ++pos_;
                continue;
            }
            if (c == '?' && next() == '=') {
                if (mode_ == Mode::Plain) {
                    current_.bytes += '?';
                    blanksOnly_ = false;
                    ++pos_;
                } else {
                    pos_ += 2;
                    mode_ = Mode::Plain;
                    startPlain();
                }
                continue;
            }
            switch (mode_) {
                case Mode::Plain:
                    current_.bytes += c;
                    if (c != ' ' && c != '\t') blanksOnly_ = false;
                    ++pos_;
                    break;
                case Mode::Q:
                    decodeQChar(c);
                    break;
                case Mode::B:
                    // A zero byte would end the field for every reader of C texts.
                    if (int b = group_.add(c); b > 0) current_.bytes += static_cast<char>(b);
                    ++pos_;
                    break;
            }
        }
        if (utf8) *utf8 = decodedWord_;
        // Without a word the field is its bytes as they came.
        if (!decodedWord_) return std::string(in_);
        push();
        return joined();
    }

  private:
    char next() const { return pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0'; }

    // Ends the current segment; a word's bytes join those of a word right before it in the
    // same encoding, so that a character split between two words decodes whole.
    void push() {
        if (current_.bytes.empty()) return;
        if (current_.word && !segments_.empty() && segments_.back().word &&
            segments_.back().encoding == current_.encoding) {
            segments_.back().bytes += current_.bytes;
        } else {
            segments_.push_back(std::move(current_));
        }
        current_ = Segment{};
    }

    void startPlain() {
        push();
        blanksOnly_ = true;
    }

    // Starts a word in ENCODING: the blanks since the end of the previous word, when only
    // blanks followed it, are dropped.
    void startWord(const TextEncoding& encoding) {
        if (blanksOnly_) current_.bytes.clear();
        blanksOnly_ = false;
        push();
        current_.word = true;
        current_.encoding = encoding;
        decodedWord_ = true;
    }

    // "=?" followed by a charset of the table, '?', Q or B and '?'.
    bool startKnownWord() {
        std::string_view rest = in_.substr(pos_ + 2);
        const CharsetName* entry = matchCharsetName(rest, true);
        if (!entry) return false;
        std::size_t after = std::string_view(entry->name).size();
        if (after + 2 >= rest.size() || !isQOrB(rest[after + 1]) || rest[after + 2] != '?')
            return false;
        mode_ = rest[after + 1] == 'B' || rest[after + 1] == 'b' ? Mode::B : Mode::Q;
        startWord(entry->singleByte ? mimeCharset(entry->name, defaultLatin1_).encoding
                                    : TextEncoding::utf8(defaultLatin1_));
        group_.reset();
        pos_ += 2 + after + 3;
        latin1_ = entry->latin1;
        return true;
    }

    // A whole encoded word in a charset outside the table, converted through iconv. Only a
    // complete word ("?=" at its end) whose every character converts is taken.
    bool convertForeignWord() {
        std::size_t start = pos_ + 2;
        std::size_t q = start;
        while (q < in_.size() && q - start <= kMaxCharsetName && isCharsetChar(in_[q])) ++q;
        if (q == start || q - start > kMaxCharsetName || q + 2 >= in_.size()) return false;
        if (in_[q] != '?' || !isQOrB(in_[q + 1]) || in_[q + 2] != '?') return false;
        std::string charset(in_.substr(start, q - start));
        charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
        if (charset.empty()) return false;
        std::size_t payload = q + 3;
        std::size_t close = closingMark(payload);
        if (close == std::string_view::npos) return false;
        std::string bytes = decodePayload(in_.substr(payload, close - payload),
                                          in_[q + 1] == 'B' || in_[q + 1] == 'b');
        std::optional<std::string> text = foreign_.decode(charset, bytes);
        if (!text) return false;
        startWord(TextEncoding::utf8(defaultLatin1_));
        for (char ch : *text)
            if (ch != '\0') current_.bytes += ch;
        pos_ = close + 2;
        mode_ = Mode::Plain;
        startPlain();
        return true;
    }

    // The segments as one UTF-8 text. The text outside words is taken as UTF-8 when all of it
    // is, else as the field's default console set.
    std::string joined() const {
        bool plainUtf8 = true;
        for (const Segment& s : segments_) {
            if (!s.word && !isValidUtf8(s.bytes)) plainUtf8 = false;
        }
        const TextEncoding plain =
            plainUtf8 ? TextEncoding::utf8(defaultLatin1_) : TextEncoding::console(defaultLatin1_);
        std::string out;
        for (const Segment& s : segments_)
            out += TextDecoder(s.word ? s.encoding : plain).decode(s.bytes).utf8;
        return out;
    }

    static bool isCharsetChar(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == ':' || c == '+' || c == '*';
    }

    // The first "?=" at or after FROM. The last answer is kept, so a header full of unclosed
    // words is still searched only once.
    std::size_t closingMark(std::size_t from) {
        if (closeSearched_ && (close_ == std::string_view::npos || close_ >= from)) return close_;
        close_ = in_.find("?=", from);
        closeSearched_ = true;
        return close_;
    }

    void decodeQChar(char c) {
        if (c == '_') {
            current_.bytes += ' ';
            ++pos_;
            return;
        }
        if (c != '=') {
            current_.bytes += c;
            ++pos_;
            return;
        }
        // Up to two characters behind the '=', never beyond the end of the input.
        std::string_view digits = in_.substr(pos_ + 1, 2);
        if (int value = leadingHex(digits); value != 0) current_.bytes += static_cast<char>(value);
        pos_ += 1 + digits.size();
    }

    std::string_view in_;
    bool& latin1_;
    bool defaultLatin1_;
    std::vector<Segment> segments_;
    Segment current_;
    std::size_t pos_ = 0;
    Mode mode_ = Mode::Plain;
    // Only blanks were read since the end of the last word (false before the first word).
    bool blanksOnly_ = false;
    bool decodedWord_ = false;
    Base64Group group_;
    ForeignWords foreign_;
    bool closeSearched_ = false;
    std::size_t close_ = std::string_view::npos;
};

}  // namespace

std::string decodeHeaderWords(std::string_view input, bool& latin1, bool* utf8) {
    return HeaderDecoder(input, latin1).run(utf8);
}

AddressParts splitAddress(std::string_view text) {
    AddressParts parts;
    auto beforeMark = [](std::size_t mark) { return mark > 0 ? mark - 1 : 0; };
    if (std::size_t paren = text.find('('); paren != std::string_view::npos) {
        parts.addressLength = beforeMark(paren);
        parts.nameStart = paren + 1;
        std::size_t close = text.find(')', parts.nameStart);
        parts.nameLength =
            (close == std::string_view::npos ? text.size() : close) - parts.nameStart;
    } else if (std::size_t angle = text.find('<'); angle != std::string_view::npos) {
        parts.addressStart = angle + 1;
        std::size_t close = text.find('>', parts.addressStart);
        parts.addressLength =
            (close == std::string_view::npos ? text.size() : close) - parts.addressStart;
        parts.nameLength = beforeMark(angle);
        if (!text.empty() && text[0] == '"' && parts.nameLength > 0) {
            parts.nameStart = 1;
            --parts.nameLength;
            if (parts.nameLength > 0 && text[parts.nameStart + parts.nameLength - 1] == '"')
                --parts.nameLength;
        }
    } else if (text.find('@') != std::string_view::npos) {
        parts.addressLength = text.size();
    } else {
        parts.nameLength = text.size();
    }
    return parts;
}

bool looksLikeEmail(std::string_view text) {
    std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    std::size_t dot = text.rfind('.');
    return dot != std::string_view::npos && dot > at + 1 && dot + 1 < text.size();
}

}  // namespace tessa
