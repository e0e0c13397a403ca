// Letter text in the console set and the terminal's encoding.
#include "text/terminal_text.h"

#include <array>
#include <langinfo.h>
#include <strings.h>

#include "text/charset.h"
#include "text/utf8.h"

namespace tessa {
namespace {

// Code page 437 from 0x80 on.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The glyphs an IBM PC screen shows for the bytes 0x00-0x1F (0 as a blank).
constexpr std::array<char16_t, 32> kCp437Low = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kHouse = 0x2302;  // the IBM PC glyph of 0x7F

// The flag tells a control byte's '?' from a question mark that really stands in the text.
constexpr TerminalChar kSubstitute = {U'?', true};

bool isC0OrDel(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// In code page 437 these bytes are printable letters and signs, so callers treat them as controls
// only for a byte terminal or a Latin-1 console.
bool isC1(unsigned char c) {
    return c >= 0x80 && c <= 0x9F;
}

// Decodes one UTF-8 character of TEXT at POS (advancing POS); nothing for a byte that does not
// start a well-formed sequence (POS then moves by one byte).
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& pos) {
    // Where char is signed, bytes from 0x80 on would be negative and fail the range tests below;
    // hence the cast.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    // Length 0 marks bytes that cannot start a character: 0x80-0xBF only continue one, 0xC0 and
    // 0xC1 could start only overlong forms, and 0xF5 and up would exceed U+10FFFF.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // A sequence cut off by the end of TEXT is treated like a bad lead byte: one byte is consumed
    // and the rest are tried again, so each of them may give its own '?'.
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return length == 1 ? std::optional<char32_t>(lead) : std::nullopt;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t u = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is skipped, so a good character behind it is not swallowed: C3 41
            // gives nothing for C3 and then 'A'.
            ++pos;
            return std::nullopt;
        }
        u = (u << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not characters.
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMinimum is indexed by the sequence length. E0 80 AF decodes to 0x2F, which is below the
    // 0x800 a three-byte form must reach, so it is refused.
    if (u < kMinimum[length] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return u;
}

}  // namespace

char32_t cp437ToUnicode(unsigned char c) {
    if (c >= 0x80) return kCp437High[c - 0x80];
    if (c < 0x20) return kCp437Low[c];
    return c == 0x7F ? kHouse : c;
}

std::optional<unsigned char> unicodeToCp437(char32_t u) {
    // The smallest entry of kCp437High is 0xA0, so nothing below it can be found. The glyphs of
    // kCp437Low are not searched, which is why U+00A7 gives nothing here.
    if (u < 0xA0) return std::nullopt;
    for (std::size_t i = 0; i < kCp437High.size(); ++i)
        if (kCp437High[i] == u) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// nl_langinfo reports the locale in force at the call; before setlocale that is the "C" locale.
// The name is compared without regard to case and with or without the hyphen, since systems spell
// it differently.
TerminalText TerminalText::fromLocale() {
    const char* codeset = nl_langinfo(CODESET);
    return TerminalText(codeset &&
                        (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0));
}

TerminalChar TerminalText::cell(unsigned char c, bool consoleLatin1) const {
    if (!utf8_) return isC0OrDel(c) || isC1(c) ? kSubstitute : TerminalChar{c, false};
    if (consoleLatin1) return isC0OrDel(c) || isC1(c) ? kSubstitute : TerminalChar{c, false};
    // Byte 0 is caught first because cp437ToUnicode would turn it into an ordinary blank and hide
    // it; glyph does let it through as that blank.
    return c == 0 ? kSubstitute : TerminalChar{cp437ToUnicode(c), false};
}

TerminalChar TerminalText::glyph(unsigned char c) const {
    if (!utf8_) return isC0OrDel(c) || isC1(c) ? kSubstitute : TerminalChar{c, false};
    return TerminalChar{cp437ToUnicode(c), false};
}

unsigned char TerminalText::fromKey(char32_t key, bool consoleLatin1) const {
    if (key < 0x80) return static_cast<unsigned char>(key);
    if (!utf8_) return key <= 0xFF ? static_cast<unsigned char>(key) : '?';
    if (key < 0xA0) return '?';  // C1 controls have no place in either set
    if (consoleLatin1) return key <= 0xFF ? static_cast<unsigned char>(key) : '?';
    // The exact match comes first: U+00E9 is entry 2 of the table and becomes 0x82.
    if (std::optional<unsigned char> ibm = unicodeToCp437(key)) return *ibm;
    // Latin-1 letters that code page 437 lacks take the look-alike of the translation table.
    return key <= 0xFF ? latin1ToIbm(static_cast<unsigned char>(key)) : '?';
}

std::string TerminalText::toLocaleText(std::string_view text, bool consoleLatin1) const {
    if (!utf8_) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Sending these bytes through cp437ToUnicode would ruin the text's layout: a tab would
        // become U+25CB and a line feed U+25D9.
        if (c < 0x80)
            out += ch;
        else
            appendUtf8(out, consoleLatin1 ? char32_t(c) : cp437ToUnicode(c));
    }
    return out;
}

std::string TerminalText::fromLocaleText(std::string_view text, bool consoleLatin1) const {
    if (!utf8_) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // nextUtf8 moves POS by at least one byte even on failure, so the loop always ends.
        std::optional<char32_t> u = nextUtf8(text, pos);
        if (!u) {
            out += '?';
        } else if (consoleLatin1 && *u >= 0x80 && *u <= 0x9F) {
            out += static_cast<char>(*u);  // written by toLocaleText, so it comes back as it went
        } else {
            out += static_cast<char>(fromKey(*u, consoleLatin1));
        }
    }
    return out;
}

}  // namespace tessa
