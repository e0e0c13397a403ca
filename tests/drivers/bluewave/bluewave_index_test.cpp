// Tests of the Blue Wave packet parsers: INF header and areas, MIX, FTI, DAT ranges and texts.
#include "drivers/bluewave/bluewave_index.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "core/area_header.h"

#include "tests/support/bluewave_packet_builder.h"

namespace tessa::bluewave {
namespace {

using test::BlueWaveArea;
using test::BlueWaveLetter;
using test::BlueWavePacketBuilder;
using test::BlueWavePacketFiles;

// The span only points into the string, so the string must outlive it. Temporary packet files live
// just to the end of the statement that calls indexOf, and the tests read the result afterwards,
// so the index has to own the texts it returns.
std::span<const std::byte> bytes(const std::string& s) {
    return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

IndexResult indexOf(const BlueWavePacketFiles& f) {
    return readPacketIndex(bytes(f.inf), bytes(f.mix), bytes(f.fti), "");
}

// Binary mode keeps CR LF pairs and 0x1A bytes as stored, on which offsets and text lengths
// depend. A file that can't be opened gives an empty string, so a missing fixture shows up as a
// failed index, not here.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TESSA_FIXTURES) + "/bluewave/magicka/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BlueWaveIndex, SamplePacketAreasCountsAndPersonalLetters) {
    IndexResult r = indexOf(test::sampleBlueWavePacket().build());
    ASSERT_TRUE(r.index) << r.error;
    const PacketIndex& x = *r.index;
    ASSERT_EQ(x.areas.size(), 5u);
    EXPECT_EQ(x.areas[0].number, "1");
    EXPECT_EQ(x.areas[0].tag, "NETMAIL");
    EXPECT_EQ(x.areas[0].title, "Fidonet Netmail");
    EXPECT_EQ(x.areas[2].tag, "COMP.LANG.C");
    // One count per INF area, in INF order. The last area has no MIX record, so its mixIndex is -1
    // and letterCount must answer 0 instead of indexing with -1.
    const int counts[] = {1, 3, 1, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(x.letterCount(i), counts[i]) << "area " << i;
    EXPECT_EQ(x.mixIndex[4], -1);
    // The letter to "JOEY  " matches the alias although the MIX file claims no personal letter.
    ASSERT_EQ(x.personal.size(), 2u);
    // Area and letter are positions counted from 0: the second entry is the third letter of the
    // second area. The entries follow the order of the areas.
    EXPECT_EQ(x.personal[0].area, 0);
    EXPECT_EQ(x.personal[0].letter, 0);
    EXPECT_EQ(x.personal[1].area, 1);
    EXPECT_EQ(x.personal[1].letter, 2);
    // mixIndex turns an INF position into a MIX position. The count read here is the number of
    // letters found by name, put in place of the number that the MIX file claimed.
    EXPECT_EQ(x.mixRecords[static_cast<std::size_t>(x.mixIndex[1])].personal, 1);
    EXPECT_EQ(x.header.loginName, "Joe User");
    EXPECT_EQ(x.header.aliasName, "Joey");
    EXPECT_EQ(x.header.sysopName, "Sam Sysop");
    EXPECT_EQ(x.header.systemName, "Test Board");
    EXPECT_EQ(x.header.userNet, 1);
    EXPECT_EQ(x.header.userNode, 2);
    EXPECT_EQ(x.header.readerFiles[0], "BULLETIN.TXT");
    EXPECT_EQ(x.header.raw.size(), 1230u);
}

// The MIX record claims one personal letter while twenty of the forty are addressed to the user,
// so the claim can't serve as a limit or a buffer size for the search.
TEST(BlueWaveIndex, MorePersonalLettersThanTheMixClaimsAreAllKept) {
    BlueWavePacketBuilder p;
    BlueWaveArea a = test::blueWaveArea("7", "MINE", "Mine", 0x21, 0);
    for (int i = 0; i < 40; ++i) {
        BlueWaveLetter l;
        l.from = "X";
        // Odd positions 1, 3, ... 39 go to the user, which makes 20 matches with 39 as the last.
        // The lower-case spelling also needs a name comparison that ignores case.
        l.to = i % 2 ? "joe user" : "Somebody";
        l.subject = "s";
        l.text = "t";
        a.letters.push_back(l);
    }
    a.mixPersonal = 1;
    p.areas = {a};
    IndexResult r = indexOf(p.build());
    ASSERT_TRUE(r.index) << r.error;
    ASSERT_EQ(r.index->personal.size(), 20u);
    EXPECT_EQ(r.index->personal.back().letter, 39);
    EXPECT_EQ(r.index->mixRecords[0].personal, 20);
}

// One INF flag word and network byte with the complete set of area flags they must give.
struct AreaFlagCase {
    std::uint16_t flags;
    std::uint8_t network;
    int expected;
    const char* why;
};

// Read together, the rows show the mapping: 0x01 makes an area active, a missing 0x20 makes it
// read-only, 0x10 is netmail, 0x02 alias names, 0x80 private letters only. 0x40 adds no flag.
// Network 1 adds the Internet and Latin-1 flags to netmail and echoes alike. For example 0xB1 is
// 0x80 + 0x20 + 0x10 + 0x01: active netmail that takes only private letters.
const AreaFlagCase kAreaFlagCases[] = {
    {0x21, 0, AREA_ACTIVE, "scanned echo with posting"},
    {0x00, 0, AREA_READONLY, "not scanned and no posting"},
    {0x31, 0, AREA_ACTIVE | AREA_NETMAIL, "netmail"},
    {0x31, 1, AREA_ACTIVE | AREA_NETMAIL | AREA_INTERNET | AREA_LATIN1, "e-mail"},
    {0x21, 1, AREA_ACTIVE | AREA_INTERNET | AREA_LATIN1, "newsgroup"},
    {0x23, 0, AREA_ACTIVE | AREA_ALIAS, "alias name"},
    {0x41, 0, AREA_ACTIVE | AREA_READONLY, "read-only: what it refuses does not matter"},
    {0x61, 0, AREA_ACTIVE, "echo that refuses private letters"},
    {0x69, 0, AREA_ACTIVE, "echo (0x08 is not mapped) that refuses private letters"},
    {0xA1, 0, AREA_ACTIVE | AREA_PRIVATE_ONLY, "area that refuses public letters"},
    {0xB1, 0, AREA_ACTIVE | AREA_NETMAIL | AREA_PRIVATE_ONLY, "netmail refusing public letters"},
};

TEST(BlueWaveIndex, AreaFlags) {
    for (const AreaFlagCase& c : kAreaFlagCases) {
        InfArea a;
        a.flags = c.flags;
        a.network = c.network;
        // The whole value is compared, so a flag too many fails just like a missing one.
        EXPECT_EQ(areaFlags(a), c.expected) << c.why;
    }
}

// The length written to all four length fields of the INF header, and what each must be read as.
struct LengthCase {
    std::uint16_t stored;
    std::size_t header, area, mix, fti;
};

// A stride shorter than the record would make neighbouring records overlap, and a stride of 0
// would never leave the first one. Lengths that are too small, 0 included, are therefore replaced
// by the full record size and don't make the header fail.
TEST(BlueWaveIndex, RecordLengthsAreRaisedToTheMinimum) {
    const LengthCase cases[] = {{0, 1230, 80, 14, 186}, {10, 1230, 80, 14, 186}};
    for (const LengthCase& c : cases) {
        BlueWavePacketBuilder p;
        p.headerLength = p.areaLength = p.mixLength = p.ftiLength = c.stored;
        auto h = parseInfHeader(bytes(p.build().inf));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->headerLength, c.header);
        EXPECT_EQ(h->areaRecordLength, c.area);
        EXPECT_EQ(h->mixRecordLength, c.mix);
        EXPECT_EQ(h->ftiRecordLength, c.fti);
    }
}

// Each length exceeds its minimum here, so a reader that steps by the fixed sizes 1230, 80, 14 and
// 186 would land in the middle of a record.
TEST(BlueWaveIndex, LongerRecordsAreReadAtTheirStride) {
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    p.headerLength = 1300;
    p.areaLength = 100;
    p.mixLength = 20;
    p.ftiLength = 200;
    IndexResult r = indexOf(p.build());
    ASSERT_TRUE(r.index) << r.error;
    ASSERT_EQ(r.index->areas.size(), 5u);
    // The fourth area starts 3 * 100 bytes after the header; steps of 80 would look 60 bytes too
    // early.
    EXPECT_EQ(r.index->areas[3].tag, "ANNOUNCE");
    EXPECT_EQ(r.index->letterCount(1), 3);
    // Area 0 holds one letter, so area 1 begins at FTI record 1 and its letter 2 is record 3, at
    // byte 600.
    EXPECT_EQ(r.index->ftiOffset(1, 2), 3u * 200u);
    EXPECT_EQ(r.index->personal.size(), 2u);
}

// Stored limits for names and subjects, and the limits to be used.
struct NameLengthCase {
    std::uint8_t names, subjects;
    int nameLength, subjectLength;
};

// Zero and values above the field size both fall back to the full 35 and 71 characters; smaller
// values such as 20 and 50 stand. The result never exceeds what the FTI fields can hold.
TEST(BlueWaveIndex, NameAndSubjectLengths) {
    const NameLengthCase cases[] = {{0, 0, 35, 71}, {40, 80, 35, 71}, {20, 50, 20, 50}};
    for (const NameLengthCase& c : cases) {
        BlueWavePacketBuilder p;
        p.nameLength = c.names;
        p.subjectLength = c.subjects;
        auto h = parseInfHeader(bytes(p.build().inf));
        ASSERT_TRUE(h);
        // The cast prints a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(h->nameLength, c.nameLength) << int(c.names);
        EXPECT_EQ(h->subjectLength, c.subjectLength) << int(c.subjects);
    }
}

// The names fill their fields to the last byte, leaving no NUL to stop at. A reader that searched
// for one would run on into the alias.
TEST(BlueWaveIndex, FieldsWithoutTerminatorStayInsideTheirField) {
    BlueWavePacketBuilder p;
    p.loginName = std::string(43, 'L');
    p.aliasName = "Alias";
    p.packetId = "ABCDEFGHI";
    auto h = parseInfHeader(bytes(p.build().inf));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->loginName, std::string(43, 'L'));
    EXPECT_EQ(h->aliasName, "Alias");
    EXPECT_EQ(h->packetId, "ABCDEFGHI");
    // The header keeps all nine characters, but a base name takes only the first eight, the length
    // of a DOS file name.
    EXPECT_EQ(packetBaseName(*h, "FILE"), "ABCDEFGH");
}

struct BaseNameCase {
    const char* id;
    const char* expected;
    const char* why;
};

// The identifier comes out of the packet and becomes part of a file name, so anything that could
// name another directory, a drive or a hidden file is refused. A refused identifier is replaced as
// a whole, not repaired: "../../x" gives the fallback and not "x". Trailing blanks are cut first,
// which is why a name of blanks counts as empty.
const BaseNameCase kBaseNameCases[] = {
    {"MAGTEST", "MAGTEST", "plain identifier"},
    {"MyBbs", "MyBbs", "case kept"},
    {"", "FILEBASE", "empty identifier"},
    {"   ", "FILEBASE", "blanks only"},
    {"../../x", "FILEBASE", "leads out of the directory"},
    {"/etc/x", "FILEBASE", "absolute path"},
    {"a\\b", "FILEBASE", "backslash"},
    {"C:X", "FILEBASE", "drive letter"},
    {".hidden", "FILEBASE", "hidden name"},
    {"AB\x01", "FILEBASE", "control character"},
    {"ABC  ", "ABC", "trailing blanks cut"},
};

TEST(BlueWaveIndex, PacketBaseName) {
    for (const BaseNameCase& c : kBaseNameCases) {
        InfHeader h;
        h.packetId = c.id;
        EXPECT_EQ(packetBaseName(h, "FILEBASE"), c.expected) << c.why;
    }
}

// A change made to intact packet files and the outcome it must have. The plain function pointer
// accepts only lambdas without captures.
struct DamageCase {
    const char* why;
    void (*damage)(BlueWavePacketFiles&);
    const char* error;  // empty: opens
};

// The offsets follow the 14-byte MIX record: area number at byte 0, letter count at 6, FTI offset
// in four bytes at 10, low byte first. So 14 + 6 is the count of the second record and 14 + 13 the
// high byte of its offset. The last two cases must still open: an incomplete record at the end is
// dropped, and the INF area lost that way has no MIX record referring to it.
const DamageCase kDamageCases[] = {
    {"INF shorter than its header", [](BlueWavePacketFiles& f) { f.inf.resize(1000); },
     "Could not read inf file."},
    {"header length beyond the INF file",
     [](BlueWavePacketFiles& f) {
         // These two bytes hold the header length, which becomes 65535. The fixed 1230 bytes still
         // read, so the error comes from the areas, which are looked for behind that length.
         f.inf[976] = static_cast<char>(0xFF);
         f.inf[977] = static_cast<char>(0xFF);
     },
     "Could not read area information."},
    {"FTI file cut short", [](BlueWavePacketFiles& f) { f.fti.resize(f.fti.size() - 1); },
     "Could not read fti file."},
    {"MIX claims more letters than the FTI holds",
     [](BlueWavePacketFiles& f) { f.mix[14 + 6] = 9; }, "Could not read fti file."},
    {"MIX FTI offset beyond the FTI file", [](BlueWavePacketFiles& f) { f.mix[14 + 13] = 0x7F; },
     "Could not read fti file."},
    {"two areas claim the same FTI records",
     [](BlueWavePacketFiles& f) {
         // The announcements' MIX record points at the general area's three letters.
         f.mix[3 * 14 + 6] = 3;
         // Taken alone, this range fits into the FTI file. Only together do the counts 1 + 3 + 1 +
         // 3 claim eight letters where the packet has six.
         f.mix.replace(3 * 14 + 10, 4, f.mix.substr(14 + 10, 4));
     },
     "Could not read fti file."},
    {"half a MIX record at the end is ignored",
     [](BlueWavePacketFiles& f) { f.mix += std::string(7, 'x'); }, ""},
    {"INF area record cut short is not an area",
     [](BlueWavePacketFiles& f) { f.inf.resize(f.inf.size() - 1); }, ""},
};

TEST(BlueWaveIndex, DamagedPackets) {
    for (const DamageCase& c : kDamageCases) {
        // Built anew for each case, so that damage doesn't add up.
        BlueWavePacketFiles f = test::sampleBlueWavePacket().build();
        c.damage(f);
        IndexResult r = indexOf(f);
        EXPECT_EQ(r.error, c.error) << c.why;
        // Error text and index exclude each other: a failed read must not hand out a partly filled
        // index.
        EXPECT_EQ(r.index.has_value(), *c.error == '\0') << c.why;
    }
}

// An unmatched MIX record costs only its own letters. The second area is left with none, its
// personal letter drops out of the list, and the other areas stay readable.
TEST(BlueWaveIndex, MixRecordOfAnUnknownAreaIsIgnored) {
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    BlueWavePacketFiles f = p.build();
    // Rename the MIX record of area "2" so that no INF area has its number.
    f.mix[14] = 'Z';
    IndexResult r = indexOf(f);
    ASSERT_TRUE(r.index) << r.error;
    EXPECT_EQ(r.index->mixIndex[1], -1);
    EXPECT_EQ(r.index->letterCount(1), 0);
    EXPECT_EQ(r.index->personal.size(), 1u);
}

TEST(BlueWaveIndex, MixAreaNumbersMatchIgnoringCase) {
    BlueWavePacketBuilder p;
    BlueWaveArea a = test::blueWaveArea("AbC", "T", "T", 0x21, 0);
    BlueWaveLetter l;
    l.text = "x";
    a.letters = {l, l};
    p.areas = {a};
    BlueWavePacketFiles f = p.build();
    // Overwrites three characters with three, so the rest of the record keeps its place.
    f.mix.replace(0, 3, "abc");
    IndexResult r = indexOf(f);
    ASSERT_TRUE(r.index) << r.error;
    EXPECT_EQ(r.index->letterCount(0), 2);
}

TEST(BlueWaveIndex, RealDoorPacket) {
    std::string inf = readFixture("MAGTEST.INF"), mix = readFixture("MAGTEST.MIX");
    std::string fti = readFixture("MAGTEST.FTI");
    IndexResult r = readPacketIndex(bytes(inf), bytes(mix), bytes(fti), "");
    ASSERT_TRUE(r.index) << r.error;
    const PacketIndex& x = *r.index;
    EXPECT_EQ(packetBaseName(x.header, "magtest"), "MAGTEST");
    EXPECT_EQ(x.header.loginName, "Andy Tester");
    EXPECT_EQ(x.header.systemName, "Magicka Test Board");
    ASSERT_EQ(x.areas.size(), 4u);
    const char* tags[] = {"PRIVATE_EMAIL", "GENERAL", "FSX_GEN", "ANNOUNCE"};
    // Five letters in all, the number that the text test below loops over.
    const int counts[] = {1, 2, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x.areas[i].tag, tags[i]);
        EXPECT_EQ(x.letterCount(i), counts[i]) << tags[i];
    }
    EXPECT_EQ(x.areas[2].title, "fsxNet General Discussion Area With A Long Title");
    // The door takes only private e-mail and only public letters in its other areas.
    const int flags[] = {AREA_ACTIVE | AREA_PRIVATE_ONLY, AREA_ACTIVE, AREA_ACTIVE,
                         AREA_ACTIVE | AREA_READONLY};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(areaFlags(x.areas[i]), flags[i]) << tags[i];
    ASSERT_EQ(x.personal.size(), 2u);
    EXPECT_EQ(x.personal[1].area, 2);
    EXPECT_EQ(x.personal[1].letter, 0);
    // The fifth FTI record, bytes 744 to 929. Its sender and subject use the full 35 and 71
    // characters.
    FtiRecord long1 = parseFtiRecord(bytes(fti).subspan(4 * 186, 186));
    EXPECT_EQ(long1.from, "Someone With A Rather Long Name Ind");
    EXPECT_EQ(long1.subject.size(), 71u);
    EXPECT_EQ(long1.date, "06-Jan-2026 09:00");
}

// A text starts with a blank that the stored length may leave out. If textRange didn't make up for
// it, each such letter would lose its final carriage return.
TEST(BlueWaveIndex, RealDoorTextsKeepTheirLastByte) {
    std::string inf = readFixture("MAGTEST.INF"), mix = readFixture("MAGTEST.MIX");
    std::string fti = readFixture("MAGTEST.FTI"), dat = readFixture("MAGTEST.DAT");
    IndexResult r = readPacketIndex(bytes(inf), bytes(mix), bytes(fti), "");
    ASSERT_TRUE(r.index) << r.error;
    // Every letter's range ends where the next one begins, the last at the end of the file.
    for (int n = 0; n < 5; ++n) {
        FtiRecord f = parseFtiRecord(bytes(fti).subspan(std::size_t(n) * 186, 186));
        // The caller looks at the first byte itself, as textRange gets only the size of the DAT
        // file and not its contents.
        TextRange t = textRange(f, dat.size(), r.index->textStarts, dat[f.textOffset] == ' ');
        std::uint64_t end = t.offset + t.length;
        // The last letter has no start behind it, so the file size counts as its end. The binary
        // search relies on textStarts being sorted.
        bool atNext = end == dat.size() || std::binary_search(r.index->textStarts.begin(),
                                                              r.index->textStarts.end(), end);
        EXPECT_TRUE(atNext) << "letter " << n << " ends at " << end;
        EXPECT_EQ(dat[end - 1], '\r') << "letter " << n;
    }
}

// Stored offset and length, what the text's first byte is, and the range to be read from the DAT
// file.
struct RangeCase {
    const char* why;
    std::uint32_t offset, length;
    bool firstIsBlank;
    std::uint64_t datSize;
    std::uint64_t wantOffset;
    std::size_t wantLength;
};

// Letters start at 0, 10 and 20 of a 30-byte file.
const RangeCase kRangeCases[] = {
    {"length counts the blank", 0, 10, true, 30, 0, 10},
    {"blank left out of the length", 0, 9, true, 30, 0, 10},
    {"blank left out, last letter", 20, 9, true, 30, 20, 10},
    {"no blank, nothing added", 10, 9, false, 30, 10, 9},
    {"gap of more than a byte", 0, 5, true, 30, 0, 5},
    {"last letter exact", 20, 10, true, 30, 20, 10},
    {"length beyond the file", 20, 1000, true, 30, 20, 10},
    {"huge length", 10, 0xFFFFFFFFu, true, 30, 10, 20},
    {"offset beyond the file", 40, 5, true, 30, 0, 0},
    {"offset at the end", 30, 5, true, 30, 0, 0},
};

// One byte is added only if the text begins with a blank and the longer range then ends exactly at
// the next start or the file end: offset 0 with length 9 becomes 10, while length 5 stays 5.
// Ranges are cut at the file end, not at the next letter, so the huge length at offset 10 gives
// 20. That sum needs 64 bits, since 10 + 0xFFFFFFFF wraps to 9 in 32. An offset at or past the end
// gives an empty range at 0.
TEST(BlueWaveIndex, TextRanges) {
    const std::vector<std::uint32_t> starts = {0, 10, 20};
    for (const RangeCase& c : kRangeCases) {
        FtiRecord f;
        f.textOffset = c.offset;
        f.textLength = c.length;
        TextRange t = textRange(f, c.datSize, starts, c.firstIsBlank);
        EXPECT_EQ(t.offset, c.wantOffset) << c.why;
        EXPECT_EQ(t.length, c.wantLength) << c.why;
    }
}

// The stored text is a std::string, not a pointer, so that it can hold a NUL byte.
struct TextCase {
    const char* why;
    std::string stored;
    bool strip;
    std::string expected;
};

TEST(BlueWaveIndex, LetterTexts) {
    // Literals are split after \x8d because a hex escape takes in every hex digit that follows,
    // and "b" is one. The NUL case passes its length, as the text would otherwise end at the NUL.
    // Byte 0x8D is a soft carriage return but also a letter in CP437, so it goes only when
    // stripping is asked for.
    const TextCase cases[] = {
        {"first blank dropped, CR LF to one line feed", " one\r\ntwo\r\n", false, "one\ntwo"},
        {"only the first blank", "  two blanks", false, " two blanks"},
        {"NUL becomes a blank", std::string(" a\0b", 4), false, "a b"},
        {"soft CR kept",
         " a\x8d"
         "b",
         false,
         "a\x8d"
         "b"},
        {"soft CR stripped",
         " a\x8d"
         "b",
         true, "ab"},
        {"blanks and line ends only", " \r\n  \r\r  ", false, ""},
        {"trailing blanks and line ends cut", " end  \r \r", false, "end"},
        {"CP437 bytes pass", " \xb0\xc9\xcd\xbb\r", false, "\xb0\xc9\xcd\xbb"},
        {"kludge kept", " \x01MSGID: 1:2/3 abc\rtext\r", false, "\x01MSGID: 1:2/3 abc\ntext"},
        {"empty", "", false, ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(convertLetterText(c.stored, c.strip), c.expected) << c.why;
}

// The kludge counts only with its leading 0x01 byte, at the start of the text or after a line
// feed; a plain "FMPT 7" is body text. Several blanks may precede the number. A number too large
// for unsigned gives no point instead of a wrapped value.
TEST(BlueWaveIndex, FmptPoint) {
    struct Case {
        std::string text;
        std::optional<unsigned> point;
    } cases[] = {
        {"x\n\x01"
         "FMPT 7\nbody",
         7u},
        {"\x01"
         "FMPT   12",
         12u},
        {"\x01"
         "FMPT x",
         std::nullopt},
        {"FMPT 7", std::nullopt},
        {"\x01"
         "FMPT 99999999999",
         std::nullopt},
        {"no kludge", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fmptPoint(c.text), c.point) << c.text;
}

}  // namespace
}  // namespace tessa::bluewave
