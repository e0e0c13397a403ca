// Header words and body labels of outgoing Internet letters whose text is UTF-8.
#include "text/mime_writer.h"

#include <vector>

#include "text/utf8.h"

namespace tessa {
namespace {

constexpr std::string_view kOpen = "=?UTF-8?Q?";
constexpr std::string_view kClose = "?=";
// RFC 2047 allows 75 characters for one encoded word.
constexpr std::size_t kWordMax = 75;

bool hasEightBit(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Characters a Q word in a phrase may carry as they are (RFC 2047, section 5 (3)).
bool plainInWord(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
}

void appendQ(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (c == ' ') {
        out += '_';
    } else if (plainInWord(c)) {
        out += static_cast<char>(c);
    } else {
        out += '=';
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
}

// TEXT (valid UTF-8) as encoded words joined by a folding line end; a character is never split
// between two words.
std::string encodedWords(std::string_view text) {
    std::string out;
    std::string word(kOpen);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decodeUtf8(text, i).length;
        std::string piece;
        for (std::size_t k = i; k < i + length; ++k)
            appendQ(piece, static_cast<unsigned char>(text[k]));
        if (word.size() > kOpen.size() && word.size() + piece.size() + kClose.size() > kWordMax) {
            out += word;
            out += kClose;
            out += "\n ";
            word = kOpen;
        }
        word += piece;
        i += length;
    }
    out += word;
    out += kClose;
    return out;
}

// One blank-separated word: the specials at its edges stay outside an encoded word.
struct Word {
    std::size_t start, end;          // the whole word
    std::size_t coreStart, coreEnd;  // without the quotes and brackets at its edges
    bool encode;
};

bool isOpening(char c) {
    return c == '"' || c == '(' || c == '<';
}
bool isClosing(char c) {
    return c == '"' || c == ')' || c == '>' || c == ',';
}

std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == text.size()) break;
        // An encoded word may not stand in a quoted string: a quoted name holding characters
        // outside ASCII becomes encoded words without its quotes.
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close != std::string_view::npos &&
                hasEightBit(text.substr(i + 1, close - i - 1))) {
                words.push_back({i, close + 1, i + 1, close, true});
                i = close + 1;
                continue;
            }
        }
        Word w{i, i, i, i, false};
        while (w.end < text.size() && text[w.end] != ' ' && text[w.end] != '\t') ++w.end;
        w.coreStart = w.start;
        w.coreEnd = w.end;
        while (w.coreStart < w.coreEnd && isOpening(text[w.coreStart])) ++w.coreStart;
        while (w.coreEnd > w.coreStart && isClosing(text[w.coreEnd - 1])) --w.coreEnd;
        const std::string_view core = text.substr(w.coreStart, w.coreEnd - w.coreStart);
        // An address is never an encoded word.
        w.encode = hasEightBit(core) && core.find('@') == std::string_view::npos;
        words.push_back(w);
        i = w.end;
    }
    return words;
}

std::string oneLine(std::string_view value) {
    std::string line(value);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

std::string encodeUtf8Words(std::string_view utf8) {
    if (!hasEightBit(utf8)) return std::string(utf8);
    const std::string text = sanitizeUtf8(utf8);
    const std::string_view view(text);
    const std::vector<Word> words = wordsOf(view);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& first = words[i];
        if (!first.encode) continue;
        // Neighbouring encoded words become one run, so that the blanks between them survive
        // (a reader drops the blanks between two encoded words).
        std::size_t last = i;
        while (last + 1 < words.size() && words[last].coreEnd == words[last].end &&
               words[last + 1].encode && words[last + 1].coreStart == words[last + 1].start)
            ++last;
        const bool quoted = view[first.start] == '"' && first.coreStart == first.start + 1 &&
                            first.end == first.coreEnd + 1 && view[first.coreEnd] == '"';
        out.append(view.substr(copied, (quoted ? first.start : first.coreStart) - copied));
        out += encodedWords(view.substr(first.coreStart, words[last].coreEnd - first.coreStart));
        copied = quoted ? first.end : words[last].coreEnd;
        i = last;
    }
    out.append(view.substr(copied));
    return out;
}

std::string mimeCharsetName(const TextEncoding& encoding) {
    switch (encoding.kind) {
        case TextEncoding::Kind::Utf8:
            return "UTF-8";
        case TextEncoding::Kind::Other:
            return encoding.charset;
        case TextEncoding::Kind::Console:
            break;
    }
    return encoding.latin1 ? "ISO-8859-1" : "IBM437";
}

std::string mimeBodyLines(std::string_view charset, bool eightBit, std::string_view transfer) {
    std::string lines = "MIME-Version: 1.0\nContent-Transfer-Encoding: ";
    lines += eightBit ? oneLine(transfer.empty() ? "8bit" : transfer) : std::string("7bit");
    lines += "\nContent-Type: text/plain; charset=" + oneLine(charset) + "\n";
    return lines;
}

}  // namespace tessa
