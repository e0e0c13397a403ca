// Letter text in the console set and the terminal's encoding.
#include "text/terminal_text.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <set>
#include <string>

namespace tessa {
namespace {

// TEXT converted by glibc's iconv; empty when the conversion fails.
std::string iconvText(const char* from, const char* to, const std::string& text) {
    // iconv_open takes the target set first, the reverse of this function's parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // Four bytes for each input byte are enough for the conversions made here: UTF-32 needs just
    // that for a CP437 byte, and UTF-8 needs less.
    std::string out(text.size() * 4 + 4, '\0');
    // iconv moves this pointer forward and its type is not const, though the input bytes are not
    // changed.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    // Closed before the result is looked at, so the descriptor is released on failure too.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return {};
    // `outLeft` now counts the unused bytes at the end, which are cut off.
    out.resize(out.size() - outLeft);
    return out;
}

// Naming the byte order keeps iconv from putting a byte order mark in front, so one character
// gives exactly four bytes. Any other size means failure and returns 0, which no byte from 0x80 on
// stands for.
char32_t iconvCp437ToUnicode(unsigned char c) {
    std::string utf32 = iconvText("CP437", "UTF-32BE", std::string(1, static_cast<char>(c)));
    if (utf32.size() != 4) return 0;
    char32_t u = 0;
    // The highest byte comes first: 00 00 25 02 builds up to 0x2502. The cast keeps a byte such as
    // 0xB3 from being widened as a negative number.
    for (char b : utf32) u = (u << 8) | static_cast<unsigned char>(b);
    return u;
}

// Starts with the NUL byte, so the result must be handled as a std::string with its length, not as
// a C string.
std::string allBytes() {
    std::string text;
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
    return text;
}

TEST(Cp437, EveryHighByteIsItsUnicodeCharacterAndBack) {
    for (int c = 0x80; c <= 0xFF; ++c) {
        char32_t expected = iconvCp437ToUnicode(c);
        ASSERT_NE(expected, 0u) << "iconv lacks CP437";
        EXPECT_EQ(cp437ToUnicode(c), expected) << "byte " << std::hex << c;
        EXPECT_EQ(unicodeToCp437(expected), c) << "byte " << std::hex << c;
    }
}

TEST(Cp437, LowGlyphsAreDistinctPrintableCharacters) {
    EXPECT_EQ(cp437ToUnicode(0x01), U'\u263A');
    EXPECT_EQ(cp437ToUnicode(0x1B), U'\u2190');
    EXPECT_EQ(cp437ToUnicode(0x7F), U'\u2302');
    EXPECT_EQ(cp437ToUnicode('A'), U'A');
    std::set<char32_t> seen;
    for (int c = 1; c < 256; ++c) {
        char32_t u = cp437ToUnicode(c);
        // Shuts out both control ranges, 0x00 to 0x1F and 0x7F to 0x9F.
        EXPECT_TRUE(u >= 0x20 && !(u >= 0x7F && u <= 0x9F)) << "byte " << c;
        seen.insert(u);
    }
    // 255 bytes went in, so a set of 255 means that no two share a character and typed glyphs can
    // be told apart.
    EXPECT_EQ(seen.size(), 255u);
}

// No byte of any text, in any mode, may reach the terminal as a control character.
TEST(TerminalCells, NoControlCharacterEverReachesTheTerminal) {
    for (bool utf8 : {false, true}) {
        TerminalText terminal(utf8);
        for (bool latin1 : {false, true}) {
            for (int c = 0; c < 256; ++c) {
                // `cell` follows the letter's character set while `glyph` takes none, so the IBM
                // PC glyphs are tested on both passes.
                for (TerminalChar cell : {terminal.cell(c, latin1), terminal.glyph(c)}) {
                    bool control = cell.ch < 0x20 || (cell.ch >= 0x7F && cell.ch <= 0x9F);
                    EXPECT_FALSE(control) << "utf8 " << utf8 << " latin1 " << latin1 << " " << c;
                    // A set flag implies "?", but not the reverse: the byte of a real question
                    // mark gives the same character.
                    if (cell.substitute) {
                        EXPECT_EQ(cell.ch, U'?');
                    }
                }
            }
        }
    }
}

TEST(TerminalCells, Cases) {
    struct Case {
        bool utf8;
        bool latin1;
        unsigned char byte;
        char32_t ch;
        bool substitute;
    };
    // The same byte can differ by set: 0x1B is an arrow in the IBM PC set but a control character
    // in Latin-1, which becomes "?". On a byte terminal 0x9B is replaced in the IBM PC set as
    // well, since it is sent as a byte and could act as a control there.
    const Case cases[] = {
        {true, false, 0xB3, U'\u2502', false}, {true, false, 0xDB, U'\u2588', false},
        {true, false, 0x81, U'\u00FC', false}, {true, false, 0x1B, U'\u2190', false},
        {true, false, 0x00, U'?', true},       {true, true, 0xE9, U'\u00E9', false},
        {true, true, 0x9B, U'?', true},        {true, true, 0x1B, U'?', true},
        {true, true, 0x7F, U'?', true},        {true, true, 'x', U'x', false},
        {false, true, 0xE9, 0xE9, false},      {false, false, 0xB3, 0xB3, false},
        {false, false, 0x9B, U'?', true},      {false, true, 0x07, U'?', true},
    };
    for (const Case& c : cases) {
        TerminalChar cell = TerminalText(c.utf8).cell(c.byte, c.latin1);
        EXPECT_EQ(cell.ch, c.ch) << int(c.byte);
        EXPECT_EQ(cell.substitute, c.substitute) << int(c.byte);
    }
    // The ANSI viewer shows the IBM PC glyph even on a Latin-1 console.
    EXPECT_EQ(TerminalText(true).glyph(0x03).ch, U'\u2665');
    EXPECT_EQ(TerminalText(true).glyph(0xC4).ch, U'\u2500');
}

TEST(TerminalKeys, TypedCharactersGoToTheConsoleSet) {
    struct Case {
        bool utf8;
        bool latin1;
        char32_t key;
        unsigned char byte;
    };
    // A key missing from the set becomes "?" or, where there is one, a plain letter: "À" is not in
    // the IBM PC set and gives "A". On a byte terminal the key is the byte itself, so 0xE9 passes
    // and 0x1234, too large for a byte, does not.
    const Case cases[] = {
        {true, true, U'\u00E9', 0xE9},  {true, false, U'\u00E9', 0x82},
        {true, false, U'\u2502', 0xB3}, {true, true, U'\u2502', '?'},
        {true, true, U'\u20AC', '?'},   {true, false, U'\u20AC', '?'},
        {true, false, U'\u00C0', 'A'},  {true, true, U'\u0085', '?'},
        {true, false, U'a', 'a'},       {true, true, U'\t', '\t'},
        {false, true, 0xE9, 0xE9},      {false, false, 0x1234, '?'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalText(c.utf8).fromKey(c.key, c.latin1), c.byte) << int(c.key);
}

TEST(EditorFiles, EveryByteRoundTripsThroughUtf8) {
    TerminalText terminal(true);
    const std::string bytes = allBytes();
    for (bool latin1 : {false, true}) {
        // The text includes the control characters and NUL, so none of them may be dropped or
        // merged on the way out, or the editor would change a letter that was merely opened.
        std::string utf8 = terminal.toLocaleText(bytes, latin1);
        EXPECT_EQ(terminal.fromLocaleText(utf8, latin1), bytes) << "latin1 " << latin1;
    }
    // The IBM PC half is what glibc makes of it; line ends and tabs stay.
    std::string high = bytes.substr(0x80);
    EXPECT_EQ(terminal.toLocaleText(high, false), iconvText("CP437", "UTF-8", high));
    EXPECT_EQ(terminal.toLocaleText("a\tb\r\n", false), "a\tb\r\n");
}

TEST(EditorFiles, TextFromTheEditor) {
    struct Case {
        const char* utf8;
        bool latin1;
        const char* bytes;
    };
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\n",
         false,
         "Gr\x81\xE1"
         "e ?\n"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\n",
         true,
         "Gr\xFC\xDF"
         "e ?\n"},
        {"\xE2\x94\x82x", false, "\xB3x"},
        {"a\xC3(b\xE2\x82", true, "a?(b??"},  // truncated sequences
        {"\xC0\xAF", true, "??"},             // overlong form
        {"\xED\xA0\x80", true, "???"},        // surrogate
        {"\xF0\x9F\x98\x80!", false, "?!"},   // a character neither set has
    };
    TerminalText terminal(true);
    for (const Case& c : cases) EXPECT_EQ(terminal.fromLocaleText(c.utf8, c.latin1), c.bytes);
}

TEST(EditorFiles, ByteTerminalsKeepTheBytes) {
    TerminalText terminal(false);
    const std::string bytes = allBytes();
    // The set named in the call makes no difference here, and neither direction replaces anything.
    EXPECT_EQ(terminal.toLocaleText(bytes, false), bytes);
    EXPECT_EQ(terminal.fromLocaleText(bytes, true), bytes);
}

}  // namespace
}  // namespace tessa
