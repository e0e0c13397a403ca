// Strict UTF-8: decoding one character at a time with a visible substitute for every broken
// sequence, validity tests, and encoding code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessa {

// The character shown in place of bytes that are no UTF-8 (U+FFFD REPLACEMENT CHARACTER).
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
// The same character as UTF-8.
inline constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";

// One decoded character: its code point and the number of bytes it took (at least 1).
struct Utf8Char {
    char32_t code;
    std::size_t length;
    bool valid;  // false: CODE is REPLACEMENT_CHARACTER standing for LENGTH broken bytes
};

// Decodes the character at POS (POS < TEXT.size()). Overlong forms, surrogates, values above
// U+10FFFF, lone continuation bytes and sequences cut by the end of TEXT give an invalid
// result covering the longest broken prefix (at least one byte), so that every broken
// sequence becomes exactly one substitute and decoding resumes at the next byte that may start
// a character. Never reads at or behind TEXT.size().
// Inline: the width and search loops call it for every character.
inline Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1, true};

    // The range allowed for the second byte excludes overlong forms (E0, F0), surrogates (ED)
    // and values above U+10FFFF (F4) at the earliest byte that shows them, as the Unicode
    // standard's "maximal subpart" practice does.
    std::size_t need;
    char32_t code;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {REPLACEMENT_CHARACTER, 1, false};  // continuation byte, C0, C1 or F5-FF
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= left) return {REPLACEMENT_CHARACTER, i, false};
        const unsigned char c = s[i];
        if (i == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80)
            return {REPLACEMENT_CHARACTER, i, false};
        code = (code << 6) | (c & 0x3F);
    }
    return {code, need + 1, true};
}

// What a text holds, as far as UTF-8 goes.
enum class Utf8Shape {
    Ascii,    // only bytes below 0x80
    Utf8,     // valid UTF-8 with at least one multi-byte character
    NotUtf8,  // at least one byte sequence that is no UTF-8
};

// The shape of TEXT; ASCII stretches are checked eight bytes at a time.
Utf8Shape utf8Shape(std::string_view text);

// True when TEXT is valid UTF-8 (pure ASCII included).
bool isValidUtf8(std::string_view text);

// Appends code point CODE to OUT as UTF-8; a surrogate or a value above U+10FFFF is appended
// as REPLACEMENT_CHARACTER.
void appendUtf8(std::string& out, char32_t code);

// TEXT with every broken sequence replaced by REPLACEMENT_UTF8, as decodeUtf8 splits it; valid
// text comes back unchanged. SUBSTITUTES, when given, receives the number of replacements.
std::string sanitizeUtf8(std::string_view text, std::size_t* substitutes = nullptr);

}  // namespace tessa
