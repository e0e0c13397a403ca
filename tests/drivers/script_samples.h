// Letters in many scripts for the drivers' encoding tests: each sample as UTF-8, its bytes in a
// charset a packet stores it in, and the text a driver read decoded as the viewer decodes it.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset_conversion.h"

#include "core/letter_header.h"

namespace tessa::test {

struct ScriptSample {
    const char* name;
    const char* utf8;
};

inline constexpr ScriptSample kCyrillic = {"Cyrillic",
                                           "\u041f\u0440\u0438\u0432\u0435\u0442, "
                                           "\u043c\u0438\u0440"};
inline constexpr ScriptSample kGreek = {"Greek",
                                        "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"};
inline constexpr ScriptSample kCjk = {"Cjk", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"};
inline constexpr ScriptSample kEmoji = {"Emoji", "Smile \U0001F600 thumbs \U0001F44D\U0001F3FD"};
// Accents as combining marks behind their letters.
inline constexpr ScriptSample kCombining = {"Combining", "e\u0301te\u0301 a\u0308"};
inline constexpr ScriptSample kLatin1 = {"Latin1", "Gr\u00fc\u00dfe, caf\u00e9, \u00d8rsted"};

inline constexpr ScriptSample kLatin2 = {"Latin2", "\u0141\u00f3d\u017a, \u017c\u00f3\u0142w"};

inline constexpr ScriptSample kAllScripts[] = {kCyrillic, kGreek,     kCjk,
                                               kEmoji,    kCombining, kLatin1};

// UTF8 in the charset NAME, a MIME name iconv knows.
inline std::string inCharset(std::string_view utf8, const char* name) {
    return TextEncoder(mimeCharset(name, true).encoding).encode(utf8).bytes;
}

// BYTES as one RFC 2047 word "=?NAME?B?...?=".
inline std::string encodedWord(std::string_view bytes, const char* name) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = std::string("=?") + name + "?B?";
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
    }
    return out + "?=";
}

// TEXT, read by HEADER's driver, as UTF-8 in the encoding the driver gave it.
inline std::string decodedText(const LetterHeader& header, std::string_view text) {
    return TextDecoder(header.textEncoding()).decode(text).utf8;
}

// An Internet letter: a sample declared in CHARSET (none when empty), sender and subject as
// encoded words of that charset (raw UTF-8 when undeclared), and the encoding its text gets.
struct InternetRow {
    ScriptSample sample;
    const char* charset;
    TextEncoding::Kind kind;
};

inline const InternetRow kInternetRows[] = {
    {kCyrillic, "UTF-8", TextEncoding::Kind::Utf8},
    {kGreek, "UTF-8", TextEncoding::Kind::Utf8},
    {kCjk, "utf-8", TextEncoding::Kind::Utf8},
    {kEmoji, "UTF-8", TextEncoding::Kind::Utf8},
    {kCombining, "UTF-8", TextEncoding::Kind::Utf8},
    {kLatin1, "UTF-8", TextEncoding::Kind::Utf8},
    {kCyrillic, "KOI8-R", TextEncoding::Kind::Other},
    {kCyrillic, "windows-1251", TextEncoding::Kind::Other},
    {kGreek, "ISO-8859-7", TextEncoding::Kind::Other},
    {kCjk, "Shift_JIS", TextEncoding::Kind::Other},
    {kLatin1, "ISO-8859-1", TextEncoding::Kind::Console},
    {kCjk, "", TextEncoding::Kind::Utf8},
    {kEmoji, "", TextEncoding::Kind::Utf8},
};

inline std::string internetBytes(const InternetRow& row) {
    const std::string_view charset = row.charset;
    if (charset.empty() || charset == "UTF-8" || charset == "utf-8") return row.sample.utf8;
    return inCharset(row.sample.utf8, row.charset);
}

// The header lines of ROW's letter.
inline std::vector<std::string> internetHeaders(const InternetRow& row) {
    const std::string bytes = internetBytes(row);
    if (*row.charset == '\0') return {"From: " + bytes + " <a@example.org>", "Subject: " + bytes};
    const std::string word = encodedWord(bytes, row.charset);
    return {"From: " + word + " <a@example.org>", "Subject: " + word, "MIME-Version: 1.0",
            std::string("Content-Type: text/plain; charset=") + row.charset};
}

// The body of ROW's letter.
inline std::string internetBody(const InternetRow& row) {
    return "Text: " + internetBytes(row) + "\nEnd.";
}

// HEADER, read from ROW's letter, gives the sample in its fields and text.
inline void expectInternetLetter(LetterHeader& header, const InternetRow& row) {
    const std::string text = header.text();
    EXPECT_EQ(header.textEncoding().kind, row.kind);
    EXPECT_NE(decodedText(header, text).find(std::string("Text: ") + row.sample.utf8),
              std::string::npos)
        << decodedText(header, text);
    EXPECT_EQ(header.from(), row.sample.utf8);
    EXPECT_EQ(header.subject(), row.sample.utf8);
    EXPECT_EQ(header.fieldEncoding().kind, TextEncoding::Kind::Utf8);
}

// A letter of a Fidonet-style packet: the sample behind the CHRS kludge CHRS (none when
// empty), stored in CHARSET (a MIME name, "" for UTF-8), in an Internet area or not.
struct FidoRow {
    ScriptSample sample;
    const char* chrs;
    const char* charset;
    bool internet;
    TextEncoding expected;
};

inline const FidoRow kFidoRows[] = {
    {kCyrillic, "UTF-8 4", "", false, TextEncoding::utf8(false)},
    {kGreek, "UTF-8 4", "", false, TextEncoding::utf8(false)},
    {kCjk, "UTF-8 4", "", false, TextEncoding::utf8(false)},
    {kEmoji, "UTF-8 4", "", false, TextEncoding::utf8(false)},
    {kCombining, "UTF-8 4", "", false, TextEncoding::utf8(false)},
    {kLatin1, "UTF-8 4", "", false, TextEncoding::utf8(false)},
    {kCyrillic, "CP866 2", "CP866", false, TextEncoding::other("CP866", false)},
    {kCyrillic, "+7_FIDO 2", "CP866", false, TextEncoding::other("CP866", false)},
    {kLatin2, "LATIN-2 2", "ISO-8859-2", false, TextEncoding::other("ISO-8859-2", false)},
    {kLatin1, "LATIN-1 2", "ISO-8859-1", false, TextEncoding::console(true)},
    {kCjk, "", "", true, TextEncoding::utf8(false)},
    {kEmoji, "", "", true, TextEncoding::utf8(false)},
};

// The bytes of ROW's text behind its kludge line, which is ended with LINEEND.
inline std::string fidoText(const FidoRow& row, const std::string& lineEnd) {
    const std::string bytes =
        *row.charset ? inCharset(row.sample.utf8, row.charset) : row.sample.utf8;
    return (*row.chrs ? std::string("\x01"
                                    "CHRS: ") +
                            row.chrs + lineEnd
                      : "") +
           "Text: " + bytes;
}

// HEADER, read from ROW's letter (its subject the sample as UTF-8), gives the sample.
inline void expectFidoLetter(LetterHeader& header, const FidoRow& row, bool latin1Console) {
    const std::string text = header.text();
    TextEncoding expected = row.expected;
    if (expected.kind != TextEncoding::Kind::Console) expected.latin1 = latin1Console;
    EXPECT_EQ(header.textEncoding(), expected);
    EXPECT_NE(decodedText(header, text).find(std::string("Text: ") + row.sample.utf8),
              std::string::npos)
        << decodedText(header, text);
    EXPECT_EQ(header.subject(), row.sample.utf8);
    EXPECT_EQ(header.fieldEncoding().kind, TextEncoding::Kind::Utf8);
}

}  // namespace tessa::test
