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
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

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
