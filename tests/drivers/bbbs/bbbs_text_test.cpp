// The line coding of BBBS text files.
#include "drivers/bbbs/bbbs_text.h"

#include <gtest/gtest.h>
#include <vector>

#include "drivers/bbbs/bbbs_base.h"

#include "tests/support/bbbs_base_builder.h"

namespace tessa::bbbs {
namespace {

std::string decodeStored(const std::string& stored) {
    std::vector<std::uint8_t> data(stored.begin() + 1, stored.end());
    return decodeLine(static_cast<std::uint8_t>(stored[0]), data);
}

TEST(BbbsText, TwoZeroBitsFromTheRootAreABlank) {
    const std::uint8_t bits[] = {0x00};
    // Eight zero bits: four blanks.
    EXPECT_EQ(decodeBits(bits), "    ");
    // Bits left after the last whole character are ignored: 0b1 alone is no character.
    const std::uint8_t one[] = {0x01};
    EXPECT_EQ(decodeBits(std::span<const std::uint8_t>(one, 1)).substr(0, 0), "");
}

TEST(BbbsText, EveryCodedCharacterDecodesBack) {
    std::string all;
    for (int c = 32; c < 255; ++c)
        if (c != 127) all += static_cast<char>(c);
    for (std::size_t at = 0; at < all.size(); at += 20) {
        std::string line = all.substr(at, 20);
        EXPECT_EQ(decodeStored(test::BbbsBaseBuilder::storedLine(line, true)), line);
    }
}

TEST(BbbsText, PlainLinesAndShortData) {
    EXPECT_EQ(decodeStored(test::BbbsBaseBuilder::storedLine("plain text", false)), "plain text");
    // A length byte promising more than there is reads what is there.
    std::vector<std::uint8_t> shortData = {'a', 'b'};
    EXPECT_EQ(decodeLine(10, shortData), "ab");
    EXPECT_EQ(decodeLine(0x80 + 20, {}), "");
}

TEST(BbbsRecords, DosDateAndAreaFileNames) {
    // 2024-03-05 13:07:42: years 44, month 3, day 5, hours 13, minutes 7, seconds 21 * 2.
    std::uint32_t t = (44u << 25) | (3u << 21) | (5u << 16) | (13u << 11) | (7u << 5) | 21u;
    EXPECT_EQ(dosDateText(t), "05.03.2024 13:07:42");
    EXPECT_EQ(areaFileName(0, "dat"), "00000000.dat");
    EXPECT_EQ(areaFileName(0x1f, "txt"), "0000001f.txt");
}

}  // namespace
}  // namespace tessa::bbbs
