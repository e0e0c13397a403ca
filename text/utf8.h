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
[[gnu::always_inline]] inline Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1, true};
    auto continues = [&](std::size_t i) { return i < left && (s[i] & 0xC0) == 0x80; };
    auto bits = [&](std::size_t i) { return static_cast<char32_t>(s[i] & 0x3F); };
    constexpr Utf8Char broken1{REPLACEMENT_CHARACTER, 1, false};
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continues(1)) return broken1;
        return {static_cast<char32_t>(lead & 0x1F) << 6 | bits(1), 2, true};
    }
    // The range allowed for the second byte excludes overlong forms (E0, F0), surrogates (ED)
    // and values above U+10FFFF (F4) at the earliest byte that shows them, as the Unicode
    // standard's "maximal subpart" practice does.
    auto second = [&](unsigned char low, unsigned char high) {
        return left > 1 && s[1] >= low && s[1] <= high;
    };
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!second(lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF)) return broken1;
        if (!continues(2)) return {REPLACEMENT_CHARACTER, 2, false};
        return {static_cast<char32_t>(lead & 0x0F) << 12 | bits(1) << 6 | bits(2), 3, true};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!second(lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF)) return broken1;
        if (!continues(2)) return {REPLACEMENT_CHARACTER, 2, false};
        if (!continues(3)) return {REPLACEMENT_CHARACTER, 3, false};
        return {static_cast<char32_t>(lead & 0x07) << 18 | bits(1) << 12 | bits(2) << 6 | bits(3),
                4, true};
    }
    return broken1;  // continuation byte, C0, C1 or F5-FF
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
