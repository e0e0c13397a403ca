// Character-set tables, charset names and kludges, UTF-8 folding, case rules and search patterns.
#include "text/charset.h"

#include <algorithm>
#include <array>

namespace tessa {
namespace {

// IBM PC 0x80-0xFF to ISO-8859-1. Box-drawing characters become ASCII look-alikes.
constexpr std::array<unsigned char, 128> kIbmToLatin1 = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x50, 0x66,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAD, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x3A, 0x25, 0x26, 0x7C, 0x7B, 0x7B, 0x7B, 0x2E, 0x2E, 0x7B, 0x49, 0x2E, 0x27, 0x27, 0x27, 0x2E,
    0x60, 0x60, 0x2B, 0x7D, 0x2D, 0x2B, 0x7D, 0x7D, 0x60, 0x2E, 0x2A, 0x2A, 0x7D, 0x3D, 0x2A, 0x2A,
    0x2B, 0x2A, 0x2B, 0x60, 0x60, 0x2E, 0x2E, 0x2A, 0x2A, 0x27, 0x2E, 0x23, 0x5F, 0x5D, 0x5B, 0x7E,
    0x61, 0xDF, 0xAC, 0xB6, 0x7B, 0xF3, 0xB5, 0x74, 0xD8, 0xF4, 0xD6, 0xF3, 0x6F, 0xF8, 0x45, 0x6E,
    0x3D, 0xB1, 0x3E, 0x3C, 0x28, 0x29, 0xF7, 0x3D, 0xB0, 0xB7, 0xB7, 0x25, 0x60, 0xB2, 0xFE, 0x20,
};

// ISO-8859-1 0x80-0xFF to IBM PC. Letters without an IBM PC form lose their accents.
constexpr std::array<unsigned char, 128> kLatin1ToIbm = {
    0xEE, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x20, 0xAD, 0x9B, 0x9C, 0xEE, 0x9D, 0x7C, 0x15, 0x22, 0x43, 0xA6, 0xAE, 0xAA, 0x2D, 0x52, 0x2D,
    0xF8, 0xF1, 0xFD, 0x33, 0x27, 0xE6, 0x14, 0xFA, 0x2C, 0x31, 0xA7, 0xAF, 0xAC, 0xAB, 0x2F, 0xA8,
    0x41, 0x41, 0x41, 0x41, 0x8E, 0x8F, 0x92, 0x80, 0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,
    0x44, 0xA5, 0x4F, 0x4F, 0x4F, 0x4F, 0x99, 0x78, 0xE8, 0x55, 0x55, 0x55, 0x9A, 0x59, 0x20, 0xE1,
    0x85, 0xA0, 0x83, 0x61, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0x20, 0xA4, 0x95, 0xA2, 0x93, 0x6F, 0x94, 0xF6, 0xED, 0x97, 0xA3, 0x96, 0x81, 0x79, 0x20, 0x98,
};

// UTF-8 is the one entry not marked as single-byte. It still counts as Latin-1, which agrees with
// foldUtf8: that turns two-byte sequences into ISO-8859-1 bytes. matchCharsetName returns pointers
// into this table.
constexpr CharsetName kCharsetNames[] = {
    {"UTF-8", true, false},       {"ISO-8859-1", true, true}, {"ISO-8859-15", true, true},
    {"WINDOWS-1252", true, true}, {"US-ASCII", false, true},  {"IBM437", false, true},
    {"CP437", false, true},       {"X-CP437", false, true},
};

// Only A to Z change. Bytes from 0x80 on pass through, since their case depends on the character
// set and is left to the pairs of caseFold.
unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

unsigned char asciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// True when TEXT begins with PREFIX, ASCII letters compared ignoring case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // This check keeps text[i] in range below. An empty prefix matches every text.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(static_cast<unsigned char>(text[i])) !=
            asciiLower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The position of NEEDLE in TEXT ignoring ASCII case, npos when absent.
std::size_t findAsciiNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (startsWithNoCase(text.substr(i), needle)) return i;
    return std::string_view::npos;
}

// Past the end a text reads as 0, like a C string's terminator. compareNoCase and matchCharsetName
// rely on this instead of checking lengths.
unsigned char byteAt(std::string_view text, std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// Folds TEXT[begin, end) in place (moving the bytes down) and returns the new end.
std::size_t foldRange(std::string& text, std::size_t begin, std::size_t end) {
    // The write position never overtakes the read position, because each step writes one byte and
    // reads one or two. That is what makes folding in place possible.
    std::size_t out = begin;
    for (std::size_t in = begin; in < end; ++in) {
        auto lead = static_cast<unsigned char>(text[in]);
        // The leads 0xC2 and 0xC3 cover U+0080 to U+00FF, the characters that fit in one
        // ISO-8859-1 byte. Longer sequences, stray bytes and a lead cut off by the end of the
        // range are copied unchanged.
        if ((lead == 0xC2 || lead == 0xC3) && in + 1 < end) {
            auto next = static_cast<unsigned char>(text[in + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                // The cast keeps the low 8 bits, so the lead contributes 0x80 or 0xC0. For C3 A9,
                // 0xC3 << 6 is 0x30C0, or-ed with 0x29 it is 0x30E9, and the byte stored is 0xE9.
                text[out++] = static_cast<char>((lead << 6) | (next & 0x3F));
                ++in;
                continue;
            }
        }
        text[out++] = text[in];
    }
    return out;
}

}  // namespace

// The mapping cannot always be undone: 0xB3 becomes 0x7C, an ASCII character that latin1ToIbm
// leaves as it is.
unsigned char ibmToLatin1(unsigned char c) {
    return c < 0x80 ? c : kIbmToLatin1[c - 0x80];
}

// 0xE9 becomes 0x82, which ibmToLatin1 maps back to 0xE9, but 0xC1 becomes a plain 0x41 and its
// accent is gone for good.
unsigned char latin1ToIbm(unsigned char c) {
    return c < 0x80 ? c : kLatin1ToIbm[c - 0x80];
}

unsigned char translateChar(unsigned char c, bool fromLatin1, bool toLatin1) {
    if (fromLatin1 == toLatin1) return c;
    return fromLatin1 ? latin1ToIbm(c) : ibmToLatin1(c);
}

void translateText(std::string& text, bool fromLatin1, bool toLatin1) {
    // The same test stands in translateChar; here it saves walking through a text that would not
    // change.
    if (fromLatin1 == toLatin1) return;
    for (char& c : text)
        c = static_cast<char>(translateChar(static_cast<unsigned char>(c), fromLatin1, toLatin1));
}

unsigned char charToDisplay(unsigned char c, bool latin1, ConsoleCharset console) {
    // The != acts as an exclusive or: with the toggle on, text marked Latin-1 is read as IBM PC
    // and the other way round. The console's own set stays the target in both cases.
    return translateChar(c, latin1 != console.toggled, console.latin1);
}

void toDisplay(std::string& text, bool latin1, ConsoleCharset console) {
    translateText(text, latin1 != console.toggled, console.latin1);
}

unsigned char charToLetterCharset(unsigned char c, bool latin1, ConsoleCharset console) {
    // This goes from the console's set to the letter's, and the toggle plays no part in it.
    return translateChar(c, console.latin1, latin1);
}

void toLetterCharset(std::string& text, bool latin1, ConsoleCharset console) {
    translateText(text, console.latin1, latin1);
}

bool isLatin1Name(const char* value) {
    // Only the first character decides, in either case. A null pointer and an empty string both
    // give false.
    return value && asciiUpper(static_cast<unsigned char>(value[0])) == 'L';
}

std::span<const CharsetName> charsetNames() {
    return kCharsetNames;
}

// TEXT only has to begin with a name, so parameters or a closing quote may follow. The result is
// null when no entry fits.
const CharsetName* matchCharsetName(std::string_view text, bool encodedWord) {
    for (const CharsetName& entry : kCharsetNames) {
        std::string_view name(entry.name);
        if (!startsWithNoCase(text, name)) continue;
        unsigned char after = byteAt(text, name.size());
        // "ISO-8859-15" also begins with "ISO-8859-1". The digit 5 behind the shorter name rejects
        // that entry and the loop goes on to the longer one, so the order of the table does not
        // matter.
        if (after >= '0' && after <= '9') continue;
        // In an encoded word such as =?UTF-8?Q?...?= a question mark ends the charset name;
        // anything else there means a different name.
        if (encodedWord && after != '?') continue;
        return &entry;
    }
    return nullptr;
}

void findCharsetKludge(std::string_view text, char marker, bool& latin1) {
    std::size_t pos = std::string_view::npos;
    // The keys are tried in this order over the whole text, so a CHRS kludge wins even when a
    // CHARSET one stands before it. The marker must come directly before the key, and the key's
    // case counts.
    for (std::string_view key : {"CHRS: ", "CHARSET: "}) {
        std::string kludge(1, marker);
        kludge.append(key);
        if (std::size_t at = text.find(kludge); at != std::string_view::npos) {
            pos = at + kludge.size();
            break;
        }
    }
    // Without a kludge, or with a value other than the two below, latin1 keeps what the caller put
    // in it.
    if (pos == std::string_view::npos) return;
    std::string_view value = text.substr(pos);
    if (startsWithNoCase(value, "LATIN-1"))
        latin1 = true;
    else if (startsWithNoCase(value, "IBMPC"))
        latin1 = false;
}

bool parseContentTypeCharset(std::string_view value, bool& latin1, bool& singleByte) {
    // Both output flags are written only when the function returns true; a missing parameter or an
    // unknown name leaves them alone.
    std::size_t at = findAsciiNoCase(value, "charset=");
    if (at == std::string_view::npos) return false;
    // "charset=" is 8 characters long. In charset="utf-8" the loop then steps over the opening
    // quote, and the closing one does no harm because the name is matched as a prefix.
    std::size_t pos = at + 8;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '"')) ++pos;
    const CharsetName* entry = matchCharsetName(value.substr(pos), false);
    if (!entry) return false;
    latin1 = entry->latin1;
    singleByte = entry->singleByte;
    return true;
}

std::size_t foldUtf8(std::string& text) {
    // Folding can only shorten the text, so the resize below cuts off the leftover tail, and the
    // return value is the number of bytes removed.
    std::size_t end = foldRange(text, 0, text.size());
    std::size_t removed = text.size() - end;
    text.resize(end);
    return removed;
}

// Lines that begin with byte 0x01 keep their bytes; the others are folded. In
// "\xC3\xA9\n\x01\xC3\xA9" the first line shrinks to E9 and a line end, the second moves from
// position 3 to 2 unfolded, and 5 bytes remain.
void foldUtf8Lines(std::string& text) {
    std::size_t out = 0;
    std::size_t in = 0;
    while (in < text.size()) {
        std::size_t lineEnd = text.find('\n', in);
        std::size_t next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        // Move the line down over the bytes already removed, then fold it where it now lies.
        std::size_t length = next - in;
        // The ranges may overlap, which std::copy allows as long as the target begins before the
        // source; out never exceeds in, and the equal case is skipped.
        if (out != in) std::copy(text.begin() + in, text.begin() + next, text.begin() + out);
        // This must come after the move, when the line begins at out. A line here has at least one
        // byte, if only its line end.
        bool kludge = text[out] == '\x01';
        std::size_t bodyEnd = out + length - (lineEnd == std::string::npos ? 0 : 1);
        std::size_t end = kludge ? bodyEnd : foldRange(text, out, bodyEnd);
        // The fold stops before the line end, so it is written again behind the shortened body. It
        // lands inside the space the moved line took, short of any unread input.
        if (lineEnd != std::string::npos) text[end++] = '\n';
        out = end;
        in = next;
    }
    text.resize(out);
}

// PAIRS holds two bytes per letter, upper case first and lower case second. It is consulted before
// the ASCII rule and can override it; an odd byte at the end is ignored.
unsigned char caseFold(unsigned char c, std::string_view pairs) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i]) == c)
            return static_cast<unsigned char>(pairs[i + 1]);
    return asciiLower(c);
}

unsigned char caseRaise(unsigned char c, std::string_view pairs) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i + 1]) == c)
            return static_cast<unsigned char>(pairs[i]);
    return asciiUpper(c);
}

int compareNoCase(std::string_view a, std::string_view b, std::size_t n, std::string_view pairs) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char fa = caseFold(byteAt(a, i), pairs);
        unsigned char fb = caseFold(byteAt(b, i), pairs);
        // The zero that byteAt gives past the end stops the loop when both texts end together, and
        // sorts a shorter text before a longer one. The result is a byte difference, so only its
        // sign and zero carry meaning.
        if (fa != fb || fa == 0) return fa - fb;
    }
    return 0;
}

std::size_t findNoCase(std::string_view text, std::string_view pattern, std::string_view pairs) {
    if (pattern.empty()) return std::string_view::npos;
    auto first = static_cast<unsigned char>(pattern[0]);
    // Comparing each byte with both cases of the first character avoids a full comparison at most
    // positions.
    unsigned char raised = caseRaise(first, pairs);
    unsigned char folded = caseFold(first, pairs);
    std::string_view rest = pattern.substr(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c != raised && c != folded) continue;
        // A text that ends too early reads as 0 and differs from the pattern's next byte. A
        // pattern of one character leaves nothing to compare, so it hits at once. Searching "ab"
        // in "xAB" returns 1.
        if (compareNoCase(text.substr(i + 1), rest, rest.size(), pairs) == 0) return i;
    }
    return std::string_view::npos;
}

SearchPattern parsePattern(std::string_view pattern) {
    SearchPattern result;
    result.text = pattern;
    // The length test lets a lone "!" or backslash be searched for literally. "!abc" negates
    // "abc", while "\!abc" looks for "!abc". A backslash before any other character stays part of
    // the text.
    if (pattern.size() >= 2 && pattern[0] == '!') {
        result.negated = true;
        result.text = pattern.substr(1);
    } else if (pattern.size() >= 2 && pattern[0] == '\\' &&
               (pattern[1] == '\\' || pattern[1] == '!')) {
        result.text = pattern.substr(1);
    }
    return result;
}

std::size_t matchPattern(std::string_view line, const SearchPattern& pattern,
                         std::string_view pairs) {
    std::size_t found = findNoCase(line, pattern.text, pairs);
    if (!pattern.negated) return found;
    // For a negated pattern 0 only says that the line matches; no hit lies there. An empty line
    // never matches a negated pattern.
    if (found == std::string_view::npos && !line.empty()) return 0;
    return std::string_view::npos;
}

}  // namespace tessa
