// Quoted-printable decoding, encoding and writing.
#include "text/quoted_printable.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "app/files.h"

namespace tessa {
namespace {

// Checks decoding against a table, encoding against exact strings, and both together on random
// texts that must come back unchanged. Decoding works in place on a string, while encoding returns
// a new one. Lines that begin with the byte 0x01 are passed over by the decoder, which is why the
// random texts leave that byte out. The last test writes to a device that takes no data and
// expects the failure to be returned.
TEST(QuotedPrintable, Decoding) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"caf=E9", "caf\xE9"},
        {"caf=e9", "caf\xE9"},
        {"soft=\nbreak", "softbreak"},
        {"soft=\r\nbreak", "softbreak"},
        {"a=3Db", "a=b"},
        {"nul=00x", "nul=x"},
        {"bad=G1 end=", "bad=G1 end="},
        {"short=4", "short=4"},
        {"\x01"
         "KLUDGE: a=E9\nb=E9",
         "\x01"
         "KLUDGE: a=E9\nb\xE9"},
        {"x\n\x01"
         "K: =3D=\nz",
         "x\n\x01"
         "K: =3D=\nz"},
        {"line=\n\x01"
         "K=E9",
         "line\x01"
         "K\xE9"},  // after a soft break no line begins
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        decodeQuotedPrintable(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(QuotedPrintable, SoftBreakAfterThe72ndCharacter) {
    std::string line(100, 'x');
    std::string encoded = encodeQuotedPrintable(line + "\n");
    // The "=" of the soft break comes on top of the 72 characters, so the first line is 73 long
    // and the other 28 follow.
    EXPECT_EQ(encoded, std::string(72, 'x') + "=\n" + std::string(28, 'x') + "\n");
    // Exactly 72 characters before the line end: no break.
    EXPECT_EQ(encodeQuotedPrintable(std::string(72, 'y') + "\n"), std::string(72, 'y') + "\n");
    EXPECT_EQ(encodeQuotedPrintable("a=b\xE9\n\xFF"), "a=3Db=E9\n=FF");
}

TEST(QuotedPrintable, RoundTripKeepsEveryByteAndLinesStayShort) {
    // A fixed seed gives the same texts on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            unsigned c = random() % 256;
            if (random() % 8 == 0) c = '\n';
            if (c == 0x01) c = 0x02;  // kludge lines are left as they are
            text += static_cast<char>(c);
        }
        std::string encoded = encodeQuotedPrintable(text);
        std::size_t lineLength = 0;
        for (char c : encoded) {
            lineLength = c == '\n' ? 0 : lineLength + 1;
            // 76 is the longest line quoted-printable allows, a closing "=" included.
            ASSERT_LE(lineLength, 76u);
            ASSERT_LT(static_cast<unsigned char>(c), 0x80);
        }
        std::string decoded = encoded;
        decodeQuotedPrintable(decoded);
        ASSERT_EQ(decoded, text) << "round " << round;
    }
}

TEST(QuotedPrintable, WriteErrorIsReported) {
    FilePtr full(std::fopen("/dev/full", "w"));
    ASSERT_TRUE(full);
    // Without a buffer the write reaches the device at once and fails there. With one, this short
    // text could wait in memory until the file is closed.
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    EXPECT_FALSE(writeQuotedPrintable(full.get(), "some text\n"));
}

}  // namespace
}  // namespace tessa
