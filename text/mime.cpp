// RFC 2047 header-word decoding, address splitting and the e-mail address test.
#include "text/mime.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

#include "text/charset.h"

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

// One iconv converter into the letter's set, kept while the charset names stay the same.
class Converter {
  public:
    Converter() = default;
    ~Converter() { close(); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // BYTES in CHARSET converted into ISO-8859-1 (LATIN1) or IBM PC; nothing when iconv does not
    // know the charset or a character has no place in the target set.
    std::optional<std::string> convert(const std::string& charset, bool latin1,
                                       const std::string& bytes) {
        if (charset != charset_ || latin1 != latin1_ || !opened_) {
            if (charset == charset_ && latin1 == latin1_ && failed_) return std::nullopt;
            close();
            charset_ = charset;
            latin1_ = latin1;
            cd_ = iconv_open(latin1 ? "ISO-8859-1" : "IBM437", charset.c_str());
            opened_ = cd_ != reinterpret_cast<iconv_t>(-1);
            failed_ = !opened_;
            if (!opened_) return std::nullopt;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Each target character comes from at least one input byte.
        std::string out(bytes.size() + 1, '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd_, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        if (iconv(cd_, nullptr, nullptr, &o, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

  private:
    void close() {
        if (opened_) iconv_close(cd_);
        opened_ = false;
    }

    std::string charset_;
    bool latin1_ = false;
    bool opened_ = false;
    bool failed_ = false;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

enum class Mode { Plain, Q, B };

class HeaderDecoder {
  public:
    HeaderDecoder(std::string_view input, bool& latin1) : in_(input), latin1_(latin1) {
        out_.reserve(input.size());
    }

    std::string run() {
        while (pos_ < in_.size()) {
            char c = in_[pos_];
            if (c == '=' && next() == '?' && mode_ != Mode::B) {
                if (startKnownWord() || convertForeignWord()) continue;
                // Not a word: the '=' is text, and the '?' is read in the current mode.
                out_ += '=';
                if (mode_ == Mode::Plain) resume_.reset();
                ++pos_;
                continue;
            }
            if (c == '?' && next() == '=') {
                if (mode_ == Mode::Plain) {
                    out_ += '?';
                    resume_.reset();
                    ++pos_;
                } else {
                    pos_ += 2;
                    mode_ = Mode::Plain;
                    resume_ = out_.size();
                }
                continue;
            }
            switch (mode_) {
                case Mode::Plain:
                    out_ += c;
                    if (c != ' ' && c != '\t') resume_.reset();
                    ++pos_;
                    break;
                case Mode::Q:
                    decodeQChar(c);
                    break;
                case Mode::B:
                    // A zero byte would end the field for every reader of C texts.
                    if (int b = group_.add(c); b > 0) out_ += static_cast<char>(b);
                    ++pos_;
                    break;
            }
        }
        if (lastWordUtf8_) foldUtf8(out_);
        return std::move(out_);
    }

  private:
    char next() const { return pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0'; }

    // Drops the blanks since the end of the previous word, when only blanks followed it.
    void joinToPreviousWord() {
        if (resume_) out_.resize(*resume_);
        resume_.reset();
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
        joinToPreviousWord();
        group_.reset();
        pos_ += 2 + after + 3;
        latin1_ = entry->latin1;
        lastWordUtf8_ = !entry->singleByte;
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
        std::optional<std::string> text = converter_.convert(charset, latin1_, bytes);
        if (!text) return false;
        joinToPreviousWord();
        for (char ch : *text)
            if (ch != '\0') out_ += ch;
        pos_ = close + 2;
        mode_ = Mode::Plain;
        resume_ = out_.size();
        lastWordUtf8_ = false;
        return true;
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
            out_ += ' ';
            ++pos_;
            return;
        }
        if (c != '=') {
            out_ += c;
            ++pos_;
            return;
        }
        // Up to two characters behind the '=', never beyond the end of the input.
        std::string_view digits = in_.substr(pos_ + 1, 2);
        if (int value = leadingHex(digits); value != 0) out_ += static_cast<char>(value);
        pos_ += 1 + digits.size();
    }

    std::string_view in_;
    bool& latin1_;
    std::string out_;
    std::size_t pos_ = 0;
    Mode mode_ = Mode::Plain;
    std::optional<std::size_t> resume_;
    Base64Group group_;
    bool lastWordUtf8_ = false;
    Converter converter_;
    bool closeSearched_ = false;
    std::size_t close_ = std::string_view::npos;
};

}  // namespace

std::string decodeHeaderWords(std::string_view input, bool& latin1) {
    return HeaderDecoder(input, latin1).run();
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
