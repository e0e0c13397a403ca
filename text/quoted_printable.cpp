// Quoted-printable (RFC 2045): decoding letter texts, encoding and writing reply bodies.
#include "text/quoted_printable.h"

namespace tessa {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Length of the line end at POS of TEXT ("\n" or "\r\n"); 0 when there is none.
std::size_t lineEndAt(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] == '\n') return 1;
    if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return 2;
    return 0;
}

bool writeAll(std::FILE* file, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

// The unsigned parameter keeps both digit indices within 0 to 15: 0xE9 gives "=E9".
void appendQuotedHex(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '=';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

// Works with a read and a write position in the same buffer. No step writes more bytes than it
// reads, so OUT never passes IN and unread text is not overwritten; the final resize cuts off the
// rest.
void decodeQuotedPrintable(std::string& text) {
    std::size_t out = 0;
    std::size_t in = 0;
    bool lineStart = true;
    while (in < text.size()) {
        char c = text[in];
        // A kludge line is copied through its line feed without decoding, so an "=" in it
        // survives. LINESTART stays true, which lets several such lines follow each other.
        if (lineStart && c == '\x01') {
            std::size_t lineEnd = text.find('\n', in);
            std::size_t end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
            while (in < end) text[out++] = text[in++];
            continue;  // the next byte, if any, starts a line
        }
        if (c == '=') {
            if (std::size_t eol = lineEndAt(text, in + 1)) {
                in += 1 + eol;  // soft line break
                // The text behind a soft break continues the same line, so a byte 1 there does not
                // begin a kludge line.
                lineStart = false;
                continue;
            }
            if (in + 2 < text.size() && hexValue(text[in + 1]) >= 0 &&
                hexValue(text[in + 2]) >= 0) {
                int value = hexValue(text[in + 1]) * 16 + hexValue(text[in + 2]);
                // A NUL would end the text for every reader of C strings: the "=" stays.
                text[out++] = value == 0 ? '=' : static_cast<char>(value);
                in += 3;
                // A decoded byte never starts a line, not even "=0A"; only a line feed copied from
                // the text itself does.
                lineStart = false;
                continue;
            }
        }
        text[out++] = c;
        lineStart = c == '\n';
        ++in;
    }
    text.resize(out);
}

// Line feeds pass through as hard line ends and reset COUNT, which holds the characters written on
// the current output line.
std::string encodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += '\n';
            count = 0;
            continue;
        }
        if (c >= 0x80 || c == '=') {
            appendQuotedHex(out, c);
            count += 3;
        } else {
            out += static_cast<char>(c);
            count += 1;
        }
        // COUNT is at most 71 before a character and an escape adds 3, so a line reaches 74 at
        // most, or 75 with the "=" of the soft break, within the 76 that RFC 2045 allows. No break
        // is put before a line feed or at the end of the text, where the line ends anyway.
        if (count > 71 && i + 1 < text.size() && text[i + 1] != '\n') {
            out += "=\n";
            count = 0;
        }
    }
    return out;
}

bool writeQuotedPrintable(std::FILE* file, std::string_view text) {
    return writeAll(file, encodeQuotedPrintable(text));
}

}  // namespace tessa
