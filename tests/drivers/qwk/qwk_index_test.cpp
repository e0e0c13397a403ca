// Tests of the index file parsers.
#include "drivers/qwk/qwk_index.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "tests/support/qwk_packet_builder.h"

namespace tessa::qwk {
namespace {

// A file that can't be opened reads as an empty string, so a wrong path shows up only in the
// caller's checks.
std::string fixture(const std::string& path) {
    std::ifstream in(std::string(TESSA_FIXTURES) + "/qwk/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leading zeros and letter case don't matter, and 65536 is refused as the first number too big for
// 16 bits.
TEST(IndexName, ConferenceNumbersAndPersonal) {
    struct Case {
        const char* name;
        IndexName::Kind kind;
        long number;
    } cases[] = {
        {"000.ndx", IndexName::Conference, 0},
        {"0.NDX", IndexName::Conference, 0},
        {"1000.ndx", IndexName::Conference, 1000},
        {"PERSONAL.NDX", IndexName::Personal, 0},
        {"personal.ndx", IndexName::Personal, 0},
        {"abc.ndx", IndexName::Bad, 0},
        {"-1.ndx", IndexName::Bad, 0},
        {"65536.ndx", IndexName::Bad, 0},
        {".ndx", IndexName::Bad, 0},
        {"12x.ndx", IndexName::Bad, 0},
        {"001.idx", IndexName::Bad, 0},
    };
    for (const Case& c : cases) {
        IndexName n = indexName(c.name);
        EXPECT_EQ(n.kind, c.kind) << c.name;
        // For the other kinds the 0 in the table is only a filler and is not compared.
        if (c.kind == IndexName::Conference) {
            EXPECT_EQ(n.number, c.number) << c.name;
        }
    }
}

TEST(ParseIndex, BlockNumbersOfRealAndBuiltIndexes) {
    // The second argument is the size of the message file, here 357 blocks of 128 bytes, and it
    // bounds the block numbers accepted.
    auto uqwk = parseIndex(fixture("uqwk-personal-only/000.ndx"), 45696);
    ASSERT_TRUE(uqwk);
    ASSERT_EQ(uqwk->size(), 2u);
    // Blocks count from 1, so the header in block 2 starts at byte 128. The expected 256 is
    // therefore the byte just after the header, where the text begins.
    EXPECT_EQ((*uqwk)[0], 2u * 128);  // MBF 00 00 00 82: block 2
    EXPECT_EQ((*uqwk)[1], 46u * 128);

    test::QwkPacketBuilder packet;
    packet.conference(1, "One");
    // Texts of 1, 201, 401, 601 and 801 bytes need 1, 2, 4, 5 and 7 blocks, so a wrong step
    // between letters can't go unnoticed.
    for (int i = 0; i < 5; ++i)
        packet.letter({.conference = 1, .text = std::string(200 * i + 1, 'a')});
    std::string data = packet.messagesDat();
    auto built = parseIndex(packet.indexFile(1), data.size());
    ASSERT_TRUE(built);
    ASSERT_EQ(built->size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*built)[i], packet.headerOffset(i) + 128);
}

TEST(ParseIndex, RecordsOutsideTheMessageFileRefuseTheIndex) {
    // Ten blocks make 2 to 10 the valid numbers. A header in block 10 starts at byte 1152 and ends
    // exactly at 1280, the file size, and is still accepted. Each record is a four-byte number and
    // one more byte.
    const std::uint64_t size = 10 * 128;
    struct Case {
        const char* why;
        std::string data;
        bool ok;
    } cases[] = {
        {"block 1 is the banner", test::mbfBytes(1) + '\0', false},
        {"block 0", std::string(5, '\0'), false},
        {"last header block", test::mbfBytes(10) + '\0', true},
        {"past the last block", test::mbfBytes(11) + '\0', false},
        {"huge block", test::mbfBytes(0x7FFFFFFF) + '\0', false},
        {"trailing partial record ignored", test::mbfBytes(2) + '\0' + "xy", true},
        {"more records than blocks",
         [] {
             std::string s;
             // Every record here is valid by itself, so only the count, 11 records against 10
             // blocks, can refuse the index.
             for (int i = 0; i < 11; ++i) s += test::mbfBytes(2) + '\0';
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(parseIndex(c.data, size).has_value(), c.ok) << c.why;
}

}  // namespace
}  // namespace tessa::qwk
