// Console-set bytes shown as Unicode characters, checked against the C library's converter.
#include "ui/glyphs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>

namespace tessa {
namespace {

// BYTE decoded from CHARSET by iconv, as one UCS-4 character; 0 when iconv has none.
char32_t iconvCharacter(const char* charset, unsigned char byte) {
    // The target set comes first in iconv_open. Naming the byte order keeps iconv from writing a
    // byte order mark, which would fill the four bytes of out before the character.
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = 4;
    const std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Closed before rc is looked at, so a failed conversion releases the descriptor too.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return 0;
    // Joined low byte first, whatever the host's own order: CP437 byte 0xB3 comes out as 02 25 00
    // 00, which gives 0x2502.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(GlyphsTest, UpperHalfOfCodePage437MatchesTheConverter) {
    for (int b = 0x80; b < 0x100; ++b) {
        const char32_t expected = iconvCharacter("CP437", static_cast<unsigned char>(b));
        // Stops at the first byte, since without a converter for the set all 128 comparisons would
        // fail for the same reason.
        ASSERT_NE(expected, 0u) << "iconv lacks CP437";
        EXPECT_EQ(static_cast<unsigned>(glyphFor(static_cast<unsigned char>(b), false).ch),
                  static_cast<unsigned>(expected))
            << "byte " << b;
    }
}

TEST(GlyphsTest, BoxAndShadeBytesAreTheUnicodeLineCharacters) {
    struct {
        unsigned char byte;
        char32_t ch;
    } cases[] = {{0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xBF, U'\u2510'},
                 {0xC0, U'\u2514'}, {0xD9, U'\u2518'}, {0xB4, U'\u2524'}, {0xC3, U'\u251C'},
                 {0xB0, U'\u2591'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x04, U'\u2666'}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(glyphFor(c.byte, false).ch), static_cast<unsigned>(c.ch))
            << int(c.byte);
    }
}

TEST(GlyphsTest, NoByteEverBecomesAControlCharacter) {
    for (int b = 0; b < 256; ++b) {
        for (bool latin1 : {false, true}) {
            const char32_t ch = glyphFor(static_cast<unsigned char>(b), latin1).ch;
            // Two ranges are barred, 0x00 to 0x1F and 0x7F to 0x9F, so 0x20 and 0xA0 are the first
            // characters allowed after them.
            EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
                << "byte " << b << (latin1 ? " latin-1" : " cp437") << " gives "
                << static_cast<unsigned>(ch);
        }
    }
}

TEST(GlyphsTest, Latin1ShowsPrintableBytesAsThemselvesAndControlsAsSubstitutes) {
    EXPECT_EQ(static_cast<unsigned>(glyphFor(0xE9, true).ch), 0xE9u);
    EXPECT_FALSE(glyphFor(0xE9, true).substitute);
    for (unsigned char b : {0x1B, 0x07, 0x0D, 0x7F, 0x9B, 0x85}) {
        EXPECT_TRUE(glyphFor(b, true).substitute) << int(b);
        EXPECT_EQ(glyphFor(b, true).ch, U'?') << int(b);
    }
}

TEST(GlyphsTest, TypedCharactersMapBackToTheirBytes) {
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(byteForCharacter(glyphFor(byte, false).ch, false), b) << "cp437 " << b;
        // Latin-1 shows a control byte such as 0x9B as '?', and '?' must map back to its own byte
        // 0x3F, so 0x7F to 0x9F cannot make the round trip.
        if (b < 0x7F || b >= 0xA0) {
            EXPECT_EQ(byteForCharacter(glyphFor(byte, true).ch, true), b) << "latin-1 " << b;
        }
    }
    EXPECT_EQ(byteForCharacter(U'\u20AC', false), -1);  // the euro sign is in neither set
    EXPECT_EQ(byteForCharacter(U'\u20AC', true), -1);
    // CP437 has this line at 0xC4, but Latin-1 has no byte for it, so the set passed in decides
    // the answer.
    EXPECT_EQ(byteForCharacter(U'\u2500', true), -1);
}

}  // namespace
}  // namespace tessa
