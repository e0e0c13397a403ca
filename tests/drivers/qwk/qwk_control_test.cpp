// Tests of the control.dat, toreader.ext and door.id parsers.
#include "drivers/qwk/qwk_control.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "core/area_header.h"

#include "tests/support/qwk_packet_builder.h"

namespace tessa::qwk {
namespace {

std::string fixture(const std::string& path) {
    std::ifstream in(std::string(TESSA_FIXTURES) + "/qwk/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ControlDat, BuilderPacketReadsEveryField) {
    test::QwkPacketBuilder packet;
    packet.bbsId("MYBBS").user("Ann Reader").conference(0, "Main").conference(7, "Seven");
    packet.bulletins("WELCOME", "NEWS.TXT", "");
    auto info = parseControlDat(packet.controlDat());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->systemName, "Test Board");
    EXPECT_EQ(info->sysopName, "Sam Sysop");
    EXPECT_EQ(info->bbsId, "MYBBS");
    EXPECT_EQ(info->userName, "Ann Reader");
    // The field is one less than the number of conferences, not the highest number in use:
    // conferences 0 and 7 make two entries, so it is 1.
    EXPECT_EQ(info->highestConference, 1);
    ASSERT_EQ(info->conferences.size(), 2u);
    EXPECT_EQ(info->conferences[1].number, 7);
    EXPECT_EQ(info->conferences[1].name, "Seven");
    EXPECT_EQ(info->bulletinNames[0], "WELCOME");
    EXPECT_EQ(info->bulletinNames[1], "NEWS.TXT");
    EXPECT_EQ(info->bulletinNames[2], "");
}

TEST(ControlDat, RealProducersRead) {
    auto uqwk = parseControlDat(fixture("uqwk-personal-only/control.dat"));
    ASSERT_TRUE(uqwk);
    EXPECT_EQ(uqwk->bbsId, "UQWKTEST");
    EXPECT_EQ(uqwk->sysopName, "Root");
    ASSERT_EQ(uqwk->conferences.size(), 2u);
    EXPECT_EQ(uqwk->conferences[1].name, "Email");
    EXPECT_EQ(uqwk->bulletinNames[2], "LOGOFF.DAT");  // the Ctrl-Z after it is no line

    auto enigma = parseControlDat(fixture("enigma-qwke-lines/control.dat"));
    ASSERT_TRUE(enigma);
    EXPECT_EQ(enigma->sysopName, "Sys Op");
    ASSERT_EQ(enigma->conferences.size(), 3u);
    EXPECT_EQ(enigma->conferences[1].name, "fsxNet - fsxNet BBS Discussion With A Long Name");
    // Conferences stay in the order of the file. Here the third one listed has number 0, so a
    // place in the list must not be taken for a conference number.
    EXPECT_EQ(enigma->conferences[2].number, 0);

    auto maximus = parseControlDat(fixture("maximus-control/CONTROL.DAT"));
    ASSERT_TRUE(maximus);
    EXPECT_EQ(maximus->bbsId, "Benden");
    EXPECT_EQ(maximus->sysopName, "Ken Read");
    EXPECT_EQ(maximus->userName, "CHRIS STUBBS");
    ASSERT_EQ(maximus->conferences.size(), 5u);
    EXPECT_EQ(maximus->conferences[0].number, 1);
    EXPECT_EQ(maximus->conferences[4].name, "Stoon.Sysop");
    EXPECT_EQ(maximus->bulletinNames[0], "HELLO");
    EXPECT_EQ(maximus->bulletinNames[2], "GOODBYE");
}

TEST(ControlDat, NamesWithoutNumberLinesAreNumberedFromZero) {
    auto info = parseControlDat(fixture("qwkgen-names-only/CONTROL.DAT"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->conferences.size(), 2u);
    EXPECT_EQ(info->conferences[0].number, 0);
    EXPECT_EQ(info->conferences[0].name, "Main Board");
    EXPECT_EQ(info->conferences[1].number, 1);
    EXPECT_EQ(info->conferences[1].name, "General Discussion");
    EXPECT_EQ(info->bulletinNames[0], "");
}

struct SysopCase {
    const char* line;
    const char* name;
};
class SysopLine : public testing::TestWithParam<SysopCase> {};

TEST_P(SysopLine, CutsOnlyTheSysopWordBehindAComma) {
    // The sysop is the fourth line, after the system name and two empty lines. The eleventh line,
    // the count, is 0 and so announces one conference, but none follows; the parser still has to
    // accept the file.
    std::string data =
        "S\r\n\r\n\r\n" + std::string(GetParam().line) + "\r\n0,X\r\n\r\nU\r\n\r\n0\r\n0\r\n0\r\n";
    auto info = parseControlDat(data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sysopName, GetParam().name);
}

// The cut needs a comma, then the word in either letter case, with or without a blank between
// them, and a name in front. "John Sysop" has no comma and stays whole; ",Sysop" would leave an
// empty name and stays whole too.
INSTANTIATE_TEST_SUITE_P(Cases, SysopLine,
                         testing::Values(SysopCase{"Jo Smith, Sysop", "Jo Smith"},
                                         SysopCase{"Jo Smith,SYSOP", "Jo Smith"},
                                         SysopCase{"John Sysop", "John Sysop"},
                                         SysopCase{"Jo Smith", "Jo Smith"},
                                         SysopCase{",Sysop", ",Sysop"}));

struct BadControl {
    const char* why;
    std::string data;
};

TEST(ControlDat, DamagedFilesAreRefused) {
    // These are the ten lines ahead of the conference count, so what a case adds becomes the
    // eleventh line.
    const std::string head = "S\r\nC\r\nP\r\nSysop\r\n0,ID\r\nD\r\nU\r\n\r\n0\r\n0\r\n";
    // The limit lies between 65535, which the next test accepts, and 65536. The twenty-digit count
    // does not fit 64 bits either, so it must be refused and not wrap round to a small number.
    const BadControl cases[] = {
        {"empty", ""},
        {"ends before the conference count", head},
        {"count is not a number", head + "many\r\n"},
        {"count is negative", head + "-1\r\n"},
        {"count beyond 16 bits", head + "65536\r\n"},
        {"count overflows", head + "99999999999999999999\r\n"},
    };
    for (const BadControl& c : cases) EXPECT_FALSE(parseControlDat(c.data)) << c.why;
}

TEST(ControlDat, LyingCountKeepsTheConferencesPresent) {
    const std::string head = "S\r\nC\r\nP\r\nSysop\r\n0,ID\r\nD\r\nU\r\n\r\n0\r\n0\r\n";
    // The count promises 65536 conferences, but the data ends after four. Number 3 is taken with
    // its name, 70000 is dropped together with its name line so that the following pair stays in
    // step, the second 3 is dropped, and 4 is kept with an empty name because the data ends there.
    auto info = parseControlDat(head + "65535\r\n3\r\nThree\r\n70000\r\nBad\r\n3\r\nAgain\r\n4");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->conferences.size(), 2u);  // 70000 is no conference, 3 is listed once
    EXPECT_EQ(info->conferences[0].name, "Three");
    EXPECT_EQ(info->conferences[1].number, 4);
    EXPECT_EQ(info->conferences[1].name, "");
}

// The id is used when it is a plain name, cut to eight characters. Otherwise the packet's file
// name without its extension is tried under the same limit, as "verylongpacket.qwk" gives
// "verylong". When that is no use either, as with ".." or an empty name, the result is "qwk".
TEST(PacketBase, OnlyPlainNamesAreUsed) {
    struct Case {
        const char* id;
        const char* fallback;
        const char* base;
    } cases[] = {
        {"MYBBS", "other.qwk", "MYBBS"},
        {"LONGBBSNAME", "x.qwk", "LONGBBSN"},
        {"../../.x", "mybbs.qwk", "mybbs"},
        {"a/b", "mybbs.qwk", "mybbs"},
        {".hidden", "mybbs.qwk", "mybbs"},
        {"", "mybbs.qwk", "mybbs"},
        {"   ", "verylongpacket.qwk", "verylong"},
        {"C:X", "..", "qwk"},
        {"tab\tid", "", "qwk"},
    };
    for (const Case& c : cases) EXPECT_EQ(packetBaseName(c.id, c.fallback), c.base) << c.id;
}

TEST(ToreaderExt, FlagLettersAndAlias) {
    // Keywords match in either letter case and the alias loses the blanks around it. Ten lines
    // give seven areas: the alias line, the area whose number is "x" and the JUNK line add none,
    // while area 7 is kept without flags.
    auto info = parseToreaderExt(
        "ALIAS  The Shadow \r\nAREA 1 aF\r\nArea 2 pI\r\nAREA 3 gU\r\nAREA 4 RHX\r\n"
        "AREA 5 N\r\nAREA 6 P\r\nAREA x a\r\nJUNK\r\nAREA 7\r\n");
    ASSERT_TRUE(info.alias);
    EXPECT_EQ(*info.alias, "The Shadow");
    ASSERT_EQ(info.areas.size(), 7u);
    EXPECT_EQ(info.areas[0].flags, AREA_ACTIVE | AREA_FIXED);
    EXPECT_EQ(info.areas[1].flags, AREA_ACTIVE | AREA_NETMAIL | AREA_INTERNET | AREA_LATIN1);
    EXPECT_EQ(info.areas[2].flags, AREA_ACTIVE | AREA_INTERNET | AREA_LATIN1);
    EXPECT_EQ(info.areas[3].flags, AREA_READONLY | AREA_ALIAS | AREA_PRIVATE);
    EXPECT_EQ(info.areas[4].flags, AREA_NETMAIL);
    // The case of a flag letter matters: P alone makes the area private, while the p in "pI" above
    // does not.
    EXPECT_EQ(info.areas[5].flags, AREA_PRIVATE);
    EXPECT_EQ(info.areas[6].number, 7);
    EXPECT_EQ(info.areas[6].flags, 0);
}

TEST(DoorId, OfflineConfigNeedsBothTypesAndAName) {
    DoorInfo maximus = parseDoorId(fixture("maximus-control/DOOR.ID"));
    EXPECT_EQ(maximus.controlName, "MAXIMUS");
    EXPECT_TRUE(maximus.offlineConfig());

    DoorInfo uqwk = parseDoorId(fixture("uqwk-personal-only/door.id"));
    EXPECT_EQ(uqwk.controlName, "UQWK");
    EXPECT_FALSE(uqwk.offlineConfig());

    // Both control types are there, but without a control name there is nobody to address the
    // requests to.
    EXPECT_FALSE(parseDoorId("CONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n").offlineConfig());
    // Keys and values in lower case and bare LF line ends are accepted. The name is cut to 25
    // characters, the width of the To field in a QWK header.
    DoorInfo lower = parseDoorId(
        "controlname = ThisNameIsFarLongerThan25Chars\ncontroltype = add\n"
        "controltype = drop\n");
    EXPECT_EQ(lower.controlName, "ThisNameIsFarLongerThan25");
    EXPECT_TRUE(lower.offlineConfig());
}

}  // namespace
}  // namespace tessa::qwk
