// Tests of the Blue Wave reply records: UPL, UPI and NET written and read back, the choice of
// index when reading, reply file names and the offline-configuration files.
#include "drivers/bluewave/bluewave_reply_records.h"

#include <gtest/gtest.h>

namespace tessa::bluewave {
namespace {

// The view doesn't own its bytes. Passing a temporary string is fine within one call, because the
// temporary lives until the full expression ends.
std::span<const std::byte> bytes(const std::string& s) {
    return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

// Reads a 16-bit number stored low byte first. Without the casts a byte such as 0xFA would be
// negative where char is signed, and 250 would come out wrong. Both bytes must lie inside the
// string.
unsigned u16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// A public reply in an echo area. Its flag 0x20 goes together with a replyTo number; 0x2, the
// private flag, is not set.
ReplyRecord echoReply() {
    ReplyRecord r;
    r.from = "Joe User";
    r.to = "Sam Sysop";
    r.subject = "Re: Welcome";
    r.flags = 0x20;
    r.time = 1700000000;
    r.replyTo = 100;
    r.fileName = "TESTBW.001";
    r.echoTag = "GENERAL";
    return r;
}

// A private netmail reply with a full destination address. Zone, net, node and point all differ,
// so swapped fields show up in the layout tests.
ReplyRecord netmailReply() {
    ReplyRecord r;
    r.from = "Joe User";
    r.to = "Ann Other";
    r.subject = "Private answer";
    r.destZone = 2;
    r.destNet = 250;
    r.destNode = 7;
    r.destPoint = 3;
    r.flags = 0x10 | 0x2 | 0x20;
    r.netAttributes = 0x0002 | 0x0080;  // crash, kill/sent
    r.time = 1700000100;
    r.replyTo = 10;
    r.fileName = "TESTBW.002";
    r.echoTag = "NETMAIL";
    return r;
}

// Pins the byte offsets that other programs rely on. The expected strings have explicit lengths so
// that the closing NUL is compared too: 28 characters of program name make 29 bytes.
TEST(BlueWaveReplyRecords, UplHeaderLayout) {
    std::string h = uplHeader("Joe User", "Joey");
    ASSERT_EQ(h.size(), 256u);
    // Doors read the version by taking 10 from each character: "1.2" is stored as ";8<".
    EXPECT_EQ(h.substr(10, 4), std::string(";8<\0", 4));
    // The version once more, this time as two plain binary numbers.
    EXPECT_EQ(h[30], 1);
    EXPECT_EQ(h[31], 2);
    EXPECT_EQ(h.substr(32, 29), std::string("Tessaron Offline Mail Reader\0", 29));
    // Header and record length. readReplyIndex takes its strides from these two fields, so they
    // must match the sizes really written.
    EXPECT_EQ(u16(h, 112), 256u);
    EXPECT_EQ(u16(h, 114), 320u);
    EXPECT_EQ(h.substr(116, 9), std::string("Joe User\0", 9));
    EXPECT_EQ(h.substr(160, 5), std::string("Joey\0", 5));
    EXPECT_EQ(h.substr(204, 9), std::string("Tessaron\0", 9));
    EXPECT_EQ(h.substr(220), std::string(36, '\0'));
    std::string upi = upiHeader();
    ASSERT_EQ(upi.size(), 55u);
    // The UPI header holds the same version bytes one position earlier, at 9 instead of 10.
    EXPECT_EQ(upi.substr(9, 12), h.substr(10, 12));
    EXPECT_EQ(upi.substr(0, 9), std::string(9, '\0'));
}

TEST(BlueWaveReplyRecords, UplRecordRoundTrip) {
    ReplyRecord r = netmailReply();
    // Network and address are set because netmailReply leaves them at their defaults, where a lost
    // field would go unnoticed.
    r.network = 1;
    r.netDest = "someone@example.org";
    std::string rec = encodeUplRecord(r);
    ASSERT_EQ(rec.size(), 320u);
    EXPECT_EQ(u16(rec, 144), 2u);
    // 0x10 + 0x20 + 0x02, stored unchanged; the UPI and NET formats have to translate their flags.
    EXPECT_EQ(u16(rec, 152), 0x32u);
    EXPECT_EQ(rec.substr(164, 11), std::string("TESTBW.002\0", 11));
    EXPECT_EQ(rec.substr(177, 8), std::string("NETMAIL\0", 8));
    EXPECT_EQ(rec[219], 1);
    EXPECT_EQ(parseUplRecord(bytes(rec)), r);
}

// Overlong texts are cut, not refused. A file name is cut after 12 characters without regard to
// its extension, so the reply's text file needs a short name from the start.
TEST(BlueWaveReplyRecords, TextsAreCutToTheirFields) {
    ReplyRecord r = echoReply();
    r.from = std::string(50, 'F');
    r.subject = std::string(90, 'S');
    r.fileName = "AVERYLONGNAME.TXT";
    ReplyRecord back = parseUplRecord(bytes(encodeUplRecord(r)));
    EXPECT_EQ(back.from, std::string(35, 'F'));
    EXPECT_EQ(back.subject, std::string(71, 'S'));
    EXPECT_EQ(back.fileName, "AVERYLONGNAM");
}

TEST(BlueWaveReplyRecords, NetRecordLayoutAndConversion) {
    ReplyRecord r = netmailReply();
    std::string rec = encodeNetRecord(r, 1, 2, "14 Nov 23  22:13:20");
    ASSERT_EQ(rec.size(), 232u);
    EXPECT_EQ(rec.substr(144, 20), std::string("14 Nov 23  22:13:20\0", 20));
    // Node and net are not stored in pairs: both nodes come first, then origin net before
    // destination net. The arguments 1 and 2 of the call are the origin's net and node.
    EXPECT_EQ(u16(rec, 166), 7u);    // destination node
    EXPECT_EQ(u16(rec, 168), 2u);    // origin node
    EXPECT_EQ(u16(rec, 172), 1u);    // origin net
    EXPECT_EQ(u16(rec, 174), 250u);  // destination net
    EXPECT_EQ(u16(rec, 184), 10u);
    // 0x02 + 0x80 from the attributes, plus 0x01 because flag 0x2 marks the reply private. Reading
    // turns that bit back into the flag.
    EXPECT_EQ(u16(rec, 186), 0x83u);  // attributes plus private
    EXPECT_EQ(u16(rec, 224), 2u);
    EXPECT_EQ(u16(rec, 226), 3u);
    ReplyRecord back = parseNetRecord(bytes(rec));
    // The date text names a moment 100 seconds before r.time, so the time that comes back can't
    // have been taken from the text.
    EXPECT_EQ(back, r);
}

TEST(BlueWaveReplyRecords, NetAttributesOutsideTheMaskAreDropped) {
    ReplyRecord r = netmailReply();
    r.flags = 0x10;
    r.replyTo = 0;
    std::string rec = encodeNetRecord(r, 1, 2, "");
    // The bits are patched in after encoding, which puts the reader's own masking to the test.
    rec[186] = static_cast<char>(0xFF);  // every attribute bit
    rec[187] = static_cast<char>(0xFF);
    ReplyRecord back = parseNetRecord(bytes(rec));
    // The private bit returns as flag 0x2, not as an attribute. Flag 0x20 stays clear although
    // every attribute bit is set, as the record has no replyTo number.
    EXPECT_EQ(back.flags, 0x10 | 0x2);
    // Private, received, sent, transit, orphan, local and bits 13, 14 are not a reply's.
    EXPECT_EQ(back.netAttributes, 0x9F92);
}

TEST(BlueWaveReplyRecords, UpiRecordLayoutAndConversion) {
    ReplyRecord r = echoReply();
    r.flags = 0x2 | 0x20;
    std::string rec = encodeUpiRecord(r);
    ASSERT_EQ(rec.size(), 184u);
    EXPECT_EQ(rec.substr(148, 11), std::string("TESTBW.001\0", 11));
    EXPECT_EQ(rec.substr(161, 8), std::string("GENERAL\0", 8));
    // The private flag is 0x2 in a ReplyRecord but 0x40 in this byte of the UPI record.
    EXPECT_EQ(static_cast<unsigned char>(rec[182]), 0x40);
    ReplyRecord back = parseUpiRecord(bytes(rec));
    EXPECT_EQ(back.from, r.from);
    EXPECT_EQ(back.subject, r.subject);
    EXPECT_EQ(back.time, r.time);
    EXPECT_EQ(back.flags, 0x2);  // a UPI record knows only the private flag
    EXPECT_EQ(back.replyTo, 0u);
}

TEST(BlueWaveReplyRecords, ReadsTheUplIndex) {
    std::string upl =
        uplHeader("Joe", "") + encodeUplRecord(echoReply()) + encodeUplRecord(netmailReply());
    auto replies = readReplyIndex(bytes(upl), std::nullopt, std::nullopt);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 2u);
    EXPECT_EQ((*replies)[0], echoReply());
    EXPECT_EQ((*replies)[1], netmailReply());
}

TEST(BlueWaveReplyRecords, ReadsLongerUplRecordsAtTheirStride) {
    std::string upl = uplHeader("Joe", "");
    upl[112] = 0x2C;  // header of 300 bytes
    upl[113] = 0x01;
    upl[114] = static_cast<char>(0x90);  // records of 400 bytes
    upl[115] = 0x01;
    // 256 + 44 bytes fill the header up to 300, and 320 + 80 make each record 400 long. The second
    // record therefore starts at 700; steps of 320 would begin it inside the first.
    upl += std::string(44, 'h');
    upl += encodeUplRecord(echoReply()) + std::string(80, 'x');
    upl += encodeUplRecord(netmailReply()) + std::string(80, 'x');
    auto replies = readReplyIndex(bytes(upl), std::nullopt, std::nullopt);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 2u);
    EXPECT_EQ((*replies)[1], netmailReply());
}

// Without a UPL the two older files are joined, the NET replies ahead of the UPI ones. Flag 0x10
// tells them apart afterwards.
TEST(BlueWaveReplyRecords, OlderIndexesGiveNetmailFirst) {
    std::string upi = upiHeader() + encodeUpiRecord(echoReply());
    std::string net = encodeNetRecord(netmailReply(), 1, 2, "");
    auto replies = readReplyIndex(std::nullopt, bytes(upi), bytes(net));
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 2u);
    EXPECT_EQ((*replies)[0].echoTag, "NETMAIL");
    EXPECT_EQ((*replies)[0].flags, 0x32);
    EXPECT_EQ((*replies)[1].echoTag, "GENERAL");
}

// A pair of lengths, patched into the UPL header, with which the file can't be walked.
struct UnusableUplCase {
    const char* why;
    unsigned headerLength, recordLength;
};

TEST(BlueWaveReplyRecords, UnusableUplFallsBackToTheOlderIndexes) {
    const UnusableUplCase cases[] = {
        {"record length 0", 256, 0},
        {"record length below 320", 256, 100},
        {"header length below 256", 100, 320},
        {"header length beyond the file", 60000, 320},
    };
    std::string upi = upiHeader() + encodeUpiRecord(echoReply());
    for (const UnusableUplCase& c : cases) {
        // The UPL holds the netmail reply and the UPI the echo reply, so the tag reveals which
        // index was read.
        std::string upl = uplHeader("Joe", "") + encodeUplRecord(netmailReply());
        upl[112] = static_cast<char>(c.headerLength & 0xFF);
        upl[113] = static_cast<char>(c.headerLength >> 8);
        upl[114] = static_cast<char>(c.recordLength & 0xFF);
        upl[115] = static_cast<char>(c.recordLength >> 8);
        auto replies = readReplyIndex(bytes(upl), bytes(upi), std::nullopt);
        ASSERT_TRUE(replies) << c.why;
        ASSERT_EQ(replies->size(), 1u) << c.why;
        EXPECT_EQ((*replies)[0].echoTag, "GENERAL") << c.why;
        // With no older index to turn to, the result is no value rather than an empty list, which
        // keeps "unreadable" apart from "no replies".
        EXPECT_FALSE(readReplyIndex(bytes(upl), std::nullopt, std::nullopt)) << c.why;
    }
    EXPECT_FALSE(readReplyIndex(bytes(std::string(100, '\0')), std::nullopt, std::nullopt));
    // One byte short of the 55-byte UPI header.
    EXPECT_FALSE(readReplyIndex(std::nullopt, bytes(std::string(54, '\0')), std::nullopt));
}

// Not one NUL in the whole record, so each text must end at its own limit. The file name field
// spans bytes 164 to 176, for example: 12 characters and the terminator.
TEST(BlueWaveReplyRecords, UnterminatedNamesStayInsideTheirField) {
    std::string rec(320, 'A');
    ReplyRecord r = parseUplRecord(bytes(rec));
    EXPECT_EQ(r.from.size(), 35u);
    EXPECT_EQ(r.subject.size(), 71u);
    EXPECT_EQ(r.fileName.size(), 12u);
    EXPECT_EQ(r.echoTag.size(), 20u);
    EXPECT_EQ(r.netDest.size(), 99u);
}

// Names must fit the 12 characters of the index field and stay within one directory, so
// separators, drive colons, leading dots, control characters and wildcards are refused.
TEST(BlueWaveReplyRecords, PlainReplyNames) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"TESTBW.001", true}, {"reply.txt", true}, {"", false},       {".", false},
        {"..", false},        {"../x", false},     {"/etc/x", false}, {"a/b", false},
        {"a\\b", false},      {"C:X", false},      {"a\nb", false},   {"ABCDEFGHIJKLM", false},
        {".hidden", false},   {"a*", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPlainReplyName(c.name), c.plain) << c.name;
}

// The PDQ header is put together from pieces of the INF header: bytes 309 to 962 go to 0 to 653,
// the text at 162 to 654, byte 183 to 675, and the flags at 307 to 676.
TEST(BlueWaveReplyRecords, PdqHeaderFromTheInfHeader) {
    std::string inf(1230, '\0');
    inf.replace(309, 8, "KEYWORD1");
    inf[962] = 'E';  // last byte copied
    inf[963] = 'X';  // beyond the copied part
    inf.replace(162, 6, "secret");
    inf[183] = 2;
    inf[307] = 0x10;
    std::string h = pdqHeader(inf);
    ASSERT_EQ(h.size(), 678u);
    EXPECT_EQ(h.substr(0, 8), "KEYWORD1");
    EXPECT_EQ(h[653], 'E');
    EXPECT_EQ(h.substr(654, 7), std::string("secret\0", 7));
    EXPECT_EQ(h[675], 2);
    // 0x10 is carried over from the INF flags and 0x04 is added to switch area changes on. Writing
    // 0x10 back below clears just that bit, and parsePdq then reports no changes.
    EXPECT_EQ(u16(h, 676), 0x14u);
    EXPECT_EQ(pdqRecord("GENERAL"), std::string("GENERAL") + std::string(14, '\0'));
    auto request = parsePdq(bytes(h + pdqRecord("GENERAL") + pdqRecord("NETMAIL")));
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->areaChanges);
    EXPECT_EQ(request->tags, (std::vector<std::string>{"GENERAL", "NETMAIL"}));
    std::string off = h;
    off[676] = 0x10;
    EXPECT_FALSE(parsePdq(bytes(off))->areaChanges);
    // One byte short of the full header of 678.
    EXPECT_FALSE(parsePdq(bytes(h.substr(0, 677))));
}

TEST(BlueWaveReplyRecords, OlcSections) {
    EXPECT_EQ(olcGlobalSection().size(), 54u);
    EXPECT_EQ(olcAreaSection("GENERAL"), "[GENERAL]\r\nScan = ALL\r\n\r\n");
}

// An OLC text, whether it switches area changes on, and the areas it then asks for.
struct OlcCase {
    const char* why;
    std::string text;
    bool on;
    std::vector<std::string> tags;
};

// A section names an area only once AreaChanges has been switched on, which also keeps the global
// section out of the list. ON, YES and TRUE count in any case, and a section needs no Scan line.
// Lines are cut at 127 characters: the bracket and 126 of the 200 letters remain, and the rest
// must not turn into a line of its own.
TEST(BlueWaveReplyRecords, ParsesOlc) {
    const OlcCase cases[] = {
        {"as written",
         olcGlobalSection() + olcAreaSection("GENERAL") + olcAreaSection("NET"),
         true,
         {"GENERAL", "NET"}},
        {"lower-case yes, LF line ends",
         "[Global Mail Host Configuration]\nareachanges=yes\n[ONE]\nScan = ALL\n[TWO]\n",
         true,
         {"ONE", "TWO"}},
        {"TRUE with a DOS end-of-file byte", "AreaChanges = TRUE\r\n[A]\r\n\x1a", true, {"A"}},
        {"no AreaChanges line", "[Global Mail Host Configuration]\r\n[GENERAL]\r\n", false, {}},
        {"AreaChanges off", "AreaChanges = OFF\r\n[GENERAL]\r\n", false, {}},
        {"sections before the switch are not areas",
         "[EARLY]\r\nAreaChanges = ON\r\n[LATE]\r\n",
         true,
         {"LATE"}},
        {"missing closing bracket", "AreaChanges = ON\r\n[OPEN\r\n", true, {"OPEN"}},
        {"long line cut",
         "AreaChanges = ON\r\n[" + std::string(200, 'x') + "]\r\n[B]\r\n",
         true,
         {std::string(126, 'x'), "B"}},
    };
    for (const OlcCase& c : cases) {
        OfflineRequest r = parseOlc(c.text);
        EXPECT_EQ(r.areaChanges, c.on) << c.why;
        EXPECT_EQ(r.tags, c.tags) << c.why;
    }
}

}  // namespace
}  // namespace tessa::bluewave
