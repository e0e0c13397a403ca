// OMEN packets through the MailManager: areas, letters and texts of a packet zipped with the
// real zip, statuses kept in the packet, replies and area selections written, packed and read
// back, reply information, and damaged packets and reply packets.
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/mail_environment.h"
#include "tests/support/omen_packet_builder.h"
#include "tests/support/packet_test.h"
#include "tests/support/process.h"

namespace tessa::test {
namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;

// Both archive names end in AB, the identifier the member files carry too: SYSTEMAB.BBS and
// NEWMSGAB.TXT in the packet, HEADERAB.BBS and MSGAB00.TXT in the reply packet. Changing it in one
// place breaks the names the tests look up.
const std::string kPacket = "OMENAB.ZIP";
const std::string kReplyPacket = "RETURNAB.ZIP";

// Areas 1 (netmail) and 3 are selected; 7 is read-only; 300 takes aliases. Letters: one to
// an unknown area, one to the user written in other case, one whose text has no end byte.
OmenPacketBuilder samplePacket() {
    // Several tests share this packet and count on its exact contents, so a new letter or area
    // changes the expected counts, indexes and selection file below.
    OmenPacketBuilder p;
    p.infoLines = {"SYSOP:Sam Sysop", "select:on"};
    // The flag bytes decide the area flags the tests expect: 0x51 gives an active netmail area,
    // 0x41 an active one, 0x00 a read-only one and 0x25 an alias and private one that is not
    // active. ANNOUNCE has no description, and its name is shown instead.
    p.areas = {
        {.number = 1, .flags = 0x51, .name = "NETMAIL", .description = "Netmail"},
        {.number = 3, .flags = 0x41, .name = "GENERAL", .description = "General chat"},
        {.number = 7, .flags = 0x00, .name = "ANNOUNCE"},
        {.number = 300, .flags = 0x25, .name = "ALIASES", .description = "Alias area"},
    };
    // Each letter carries its own edge case. The FMPT line of 101 adds point 3 to its address, the
    // address of 103 comes from its origin line, and the raw header of 104 leaves it without a
    // date. The text of 103 needs the s suffix, or the literal would end at its NUL. Letter 105
    // stands last because its text has no end byte and runs to the end of the file.
    p.letters = {
        {.area = 3,
         .msgNumber = 100,
         .from = "Sam Sysop",
         .to = "All",
         .subject = "Welcome",
         .text = "Hello all.\nSecond line.\n\n  \n"},
        {.area = 1,
         .msgNumber = 101,
         .replyTo = 100,
         .nextReply = 105,
         .status = "PR",
         .from = "Ann Other",
         .to = "test user",
         .address = "2:250/7",
         .subject = std::string(80, 's'),
         .text = "\001FMPT 3\nPrivate words.\n"},
        {.area = 99,
         .msgNumber = 102,
         .from = "Lost",
         .to = "Test User",
         .subject = "Nowhere",
         .text = "Never shown.\n"},
        {.area = 3,
         .msgNumber = 103,
         .date = "13 Mar 97 11:00",
         .from = "Echo Man",
         .to = "Test User",
         .subject = "Echo",
         .text = "\001CHRS: LATIN-1 2\nNul\0here\n * Origin: Somewhere (2:240/9.4)\n"s},
        {.area = 300,
         .msgNumber = 104,
         .from = "Nick",
         .to = "All",
         .subject = "Alias",
         .text = "Aliased.\n",
         .rawHeader = "\001#104 300:  no parentheses"},
        {.area = 7,
         .msgNumber = 105,
         .from = "Sam Sysop",
         .to = "All",
         .subject = "News",
         .text = "Cut short",
         .endOfText = false},
    };
    return p;
}

// Tests build a packet with makePacket(), then open() it. Replies go in through addReply(), and
// unpackReplyPacket() looks at the stored result with the real unzip, independently of the
// driver's own reader.
class OmenTest : public test::PacketTest {
  protected:
    OmenTest() : PacketTest(kPacket) {
        // Set before a packet is opened, so that the personal area stands at index 1 and the areas
        // of the packet follow from index 2.
        env_.options().set(Opt::PersonalArea, "Yes");
        fs::create_directories(env_.path("build"));
    }

    // Writes BUILDER's files (and two bulletins) and zips them into the packet directory.
    void makePacket(const OmenPacketBuilder& builder) {
        // The folder is emptied first, since everything in it goes into the zip and files of an
        // earlier build would otherwise turn up in the packet.
        fs::remove_all(env_.path("build"));
        fs::create_directories(env_.path("build"));
        builder.writeTo(env_.path("build"));
        env_.dir().write("build/BULLETIN.TXT", "Welcome bulletin\r\n");
        env_.dir().write("build/NFILEAB.TXT", "New files\r\n");
        zipFolder(env_.path("build"), env_.path("packet") / kPacket);
    }

    // Returns the path as a string, the form in which addReply() hands the text over.
    std::string textFile(const std::string& name, const std::string& text) {
        return env_.dir().write("work/" + name, text).string();
    }

    // Resolves the area by its tag, writes the text to a file of its own and passes that path with
    // the length in bytes. The sender is the same for each reply, so differences in the name read
    // back come from the area.
    void addReply(const std::string& tag, const std::string& to, const std::string& subject,
                  int replyTo, int attributes, const NetAddress* address, const std::string& text) {
        // The counter keeps running for the whole process, so two replies waiting for the same
        // store never share a text file.
        static int n = 0;
        areas().addReply(areaOf(tag), "Test User", to, subject, replyTo, attributes, address,
                         std::nullopt, std::nullopt, textFile("text." + std::to_string(++n), text),
                         static_cast<int>(text.size()));
    }

    // Unpacks the reply packet into a fresh folder "check" and returns its path.
    fs::path unpackReplyPacket() {
        // A fresh folder matters where a test unpacks twice or checks that a message file is
        // absent: a leftover file would give a wrong answer.
        fs::path check = env_.path("check");
        fs::remove_all(check);
        fs::create_directories(check);
        // With -o and the empty input unzip can neither ask a question nor wait for an answer, so
        // a problem ends in a failed status instead of a hanging test.
        ProcessResult r =
            runProcess("unzip -qq -o " + shellQuote((env_.path("reply") / kReplyPacket).string()) +
                       " -d " + shellQuote(check.string()) + " </dev/null");
        // EXPECT is used because the fatal ASSERT macros return without a value and do not compile
        // in a function that returns a path.
        EXPECT_EQ(r.status, 0) << r.output;
        return check;
    }
};

using test::AreaRow;

TEST_F(OmenTest, AreasOfTheSystemFileWithThePersonalArea) {
    makePacket(samplePacket());
    open();
    // The last two numbers are the letters of an area and those addressed to the user. GENERAL
    // holds 100 and 103, and only 103 is to Test User, hence 2 and 1. PERS counts 101 and 103;
    // letter 102 is to the user as well, but its area 99 is unknown, so it is counted nowhere.
    const AreaRow rows[] = {
        {"REPLY", "REPLY", "Letters written by you", "OMEN Replies", AREA_REPLY | AREA_LISTED, 0,
         0},
        {"PERS", "PERSONAL", "Letters addressed to you", "OMEN Personal", 0x91, 2, 2},
        {"1", "NETMAIL", "Netmail", "OMEN", AREA_ACTIVE | AREA_NETMAIL, 1, 1},
        {"3", "GENERAL", "General chat", "OMEN", AREA_ACTIVE, 2, 1},
        {"7", "ANNOUNCE", "ANNOUNCE", "OMEN", AREA_READONLY, 1, 0},
        {"300", "ALIASES", "Alias area", "OMEN", AREA_ALIAS | AREA_PRIVATE, 1, 0},
    };
    ASSERT_EQ(areas().count(), 6);
    test::expectAreas(areas(), rows);
    EXPECT_EQ(env_.mgr().driverSet()->driverName(), std::string("OMEN"));
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), 7);
    // This follows from the "select:on" line in the sample's info lines; the test of the ISO
    // character set replaces those lines and expects false.
    EXPECT_TRUE(env_.mgr().driverSet()->hasOfflineConfig());
    EXPECT_STREQ(options().get(Opt::SysopName), "Sam Sysop");
    EXPECT_STREQ(options().get(Opt::SystemName), "Tessaron Test BBS");
    EXPECT_STREQ(options().get(Opt::LoginName), "Test User");
    EXPECT_STREQ(options().get(Opt::FixedCharset), "N");
    std::vector<std::string> bulletins = env_.mgr().bulletins();
    EXPECT_EQ(bulletins, (std::vector<std::string>{"BULLETIN.TXT", "NFILEAB.TXT"}));
}

// The expected values of one letter, found by the tag of its area and its position there, which
// follows the order of the letters in the packet.
struct LetterRow {
    const char* tag;
    int index;
    const char* from;
    const char* to;
    std::string subject;
    const char* date;
    int msgNumber;
    int replyTo;
    int attributes;
    const char* address;  // Fidonet form, "" for none
    std::string text;
    bool latin1;
};

TEST_F(OmenTest, LettersHeadersAndTexts) {
    makePacket(samplePacket());
    open();
    // The values differ from the sample where the driver changes them. The subject of 80
    // characters is cut to 72, "PR" becomes private and received, 2:250/7 with FMPT 3 becomes
    // 2:250/7.3, the NUL reads as a blank, and blank lines at the end of a text are dropped.
    const LetterRow rows[] = {
        {"GENERAL", 0, "Sam Sysop", "All", "Welcome", "12 Mar 97 10:20", 100, 0, 0, "",
         "Hello all.\nSecond line.", false},
        {"GENERAL", 1, "Echo Man", "Test User", "Echo", "13 Mar 97 11:00", 103, 0, 0, "2:240/9.4",
         "\001CHRS: LATIN-1 2\nNul here\n * Origin: Somewhere (2:240/9.4)", true},
        {"NETMAIL", 0, "Ann Other", "test user", std::string(72, 's'), "12 Mar 97 10:20", 101, 100,
         ATTR_PRIVATE | ATTR_RECEIVED, "2:250/7.3", "\001FMPT 3\nPrivate words.", false},
        {"ALIASES", 0, "Nick", "All", "Alias", "", 104, 0, 0, "", "Aliased.", false},
        {"ANNOUNCE", 0, "Sam Sysop", "All", "News", "12 Mar 97 10:20", 105, 0, 0, "", "Cut short",
         false},
    };
    for (const LetterRow& row : rows) {
        // Names the area and index in a failure message, since the checks below are the same lines
        // for each row.
        SCOPED_TRACE(std::string(row.tag) + " " + std::to_string(row.index));
        LetterList& list = openArea(areaOf(row.tag));
        // Fatal, because header() must not be asked for a letter the area does not have.
        ASSERT_LT(row.index, list.count());
        LetterHeader& h = list.header(row.index);
        EXPECT_EQ(h.from(), row.from);
        EXPECT_EQ(h.to(), row.to);
        EXPECT_EQ(h.subject(), row.subject);
        EXPECT_EQ(h.date(), row.date);
        EXPECT_EQ(h.msgNumber(), row.msgNumber);
        EXPECT_EQ(h.replyTo(), row.replyTo);
        EXPECT_EQ(h.attributes(), row.attributes);
        EXPECT_EQ(h.text(), row.text);
        EXPECT_EQ(h.address().format(false).value_or(""), row.address);
        EXPECT_EQ(h.latin1(), row.latin1);
    }
    // The personal area shows the two letters to the user in file order.
    LetterList& personal = openArea(1);
    ASSERT_EQ(personal.count(), 2);
    EXPECT_EQ(personal.header(0).msgNumber(), 101);
    EXPECT_EQ(personal.header(1).msgNumber(), 103);
    EXPECT_EQ(personal.header(1).text().substr(0, 4), "\001CHR");
    // The personal status belongs to the letter in its own area too, not just to its entry in the
    // personal area.
    EXPECT_EQ(openArea(areaOf("GENERAL")).header(1).statusWord(), STATUS_PERSONAL);
}

TEST_F(OmenTest, IsoCharsetMarksAreasAndLetters) {
    OmenPacketBuilder p = samplePacket();
    // Replaces both lines of the sample, so the sysop name and the offline selection are gone as
    // well; the checks at the end rely on that.
    p.infoLines = {"C_SET:ISO"};
    makePacket(p);
    open();
    EXPECT_TRUE(env_.mgr().isLatin1());
    EXPECT_FALSE(env_.mgr().driverSet()->hasOfflineConfig());
    EXPECT_EQ(areas().flags(areaOf("GENERAL")), AREA_ACTIVE | AREA_LATIN1);
    // Letter 100 has no CHRS line and is not Latin-1 in the plain sample, so the mark can only
    // come from the setting of the packet.
    EXPECT_TRUE(openArea(areaOf("GENERAL")).header(0).latin1());
    EXPECT_STREQ(options().get(Opt::SysopName), "");
}

TEST_F(OmenTest, ReadStatusesAreKeptInThePacket) {
    makePacket(samplePacket());
    open();
    LetterList& general = openArea(areaOf("GENERAL"));
    // Two different changes on two letters, so the reopened packet shows whether each status went
    // back to the right one.
    general.header(0).markRead();
    general.header(1).setMarked(true);
    EXPECT_EQ(env_.mgr().saveReadStatus(), SAVE_STORED);
    // The option -Z1 lists bare member names, one to a line, which shows that the statuses went
    // into the zip itself as AB.xti.
    ProcessResult members =
        runProcess("unzip -Z1 " + shellQuote((env_.path("packet") / kPacket).string()));
    EXPECT_NE(members.output.find("AB.xti"), std::string::npos) << members.output;
    reopen();
    LetterList& again = openArea(areaOf("GENERAL"));
    EXPECT_TRUE(again.header(0).isRead());
    // Comparing the whole status word also proves that marking the letter did not make it read.
    EXPECT_EQ(again.header(1).statusWord(), STATUS_PERSONAL | STATUS_MARKED);
    EXPECT_FALSE(openArea(areaOf("NETMAIL")).header(0).isRead());
}

TEST_F(OmenTest, RepliesAndSelectionSurviveTheRoundTrip) {
    makePacket(samplePacket());
    open();
    NetAddress to;
    to.set("2:250/7");
    // The number 70000 does not fit into 16 bits, so the record must split it: 70000 - 65536 =
    // 4464 goes into the low word at byte 3, and 1 into the high part at byte 144.
    addReply("NETMAIL", "Ann Other", "Re: private", 70000,
             ATTR_PRIVATE | ATTR_CRASH | ATTR_KILL_SENT, &to, "Only for you.\nBye.\n");
    addReply("ALIASES", "All", std::string(80, 'x'), 0, 0, nullptr, "As Nick.\n");
    // The toggles take no area and work on the current one, so setCurrent() has to come before
    // each of them.
    areas().setCurrent(areaOf("ANNOUNCE"));
    areas().toggleAdd(false);
    areas().setCurrent(areaOf("GENERAL"));
    areas().toggleDrop(false);
    ASSERT_TRUE(areas().storeReplyPacket());

    fs::path check = unpackReplyPacket();
    EXPECT_EQ(env_.dir().read(check / "MSGAB00.TXT"), "Only for you.\r\nBye.\r\n");
    EXPECT_EQ(env_.dir().read(check / "MSGAB01.TXT"), "As Nick.\r\n");
    // The file holds the complete new selection, not the changes. Areas 1 and 3 were selected;
    // adding 7 and dropping 3 leaves 1 and 7.
    EXPECT_EQ(env_.dir().read(check / "SELECTAB.CNF"), "1\r\n7\r\n");
    std::string header = env_.dir().read(check / "HEADERAB.BBS");
    // Two records of 150 bytes each. This is fatal because the checks below index into the bytes
    // and cut out both records.
    ASSERT_EQ(header.size(), 300u);
    EXPECT_EQ(static_cast<unsigned char>(header[3]) | static_cast<unsigned char>(header[4]) << 8,
              4464);
    EXPECT_EQ(static_cast<unsigned char>(header[144]), 1);
    OmenTestReply mail = parseOmenReplyRecord(header.substr(0, 150));
    EXPECT_EQ(mail.flags, 0x11);
    EXPECT_EQ(mail.area, 1);
    EXPECT_EQ(mail.replyTo, 70000u);
    EXPECT_EQ(mail.to, "Ann Other");
    EXPECT_EQ(mail.subject, "Re: private");
    EXPECT_EQ(mail.zone, 2);
    EXPECT_EQ(mail.net, 250);
    EXPECT_EQ(mail.node, 7);
    // Crash and kill-sent travel in this separate field; the private attribute is in the flags,
    // where 0x11 was checked above.
    EXPECT_EQ(mail.netFlags, 3);
    OmenTestReply alias = parseOmenReplyRecord(header.substr(150));
    EXPECT_EQ(alias.flags, 0x21);
    EXPECT_EQ(alias.area, 300);
    EXPECT_EQ(alias.alias, "Test User");
    EXPECT_EQ(alias.subject, std::string(72, 'x'));
    EXPECT_EQ(alias.zone, 0);
    // The working copies of the reply files must be gone once the packet is stored.
    EXPECT_TRUE(fs::is_empty(env_.path("work/upwork")));

    reopen();
    ASSERT_EQ(areas().letterCount(0), 2);
    LetterList& replies = openArea(0);
    LetterHeader& first = replies.header(0);
    // The sender given to addReply() does not come back for a netmail reply. The reply in the
    // alias area gets its name from the alias field of the record.
    EXPECT_EQ(first.from(), "");
    EXPECT_EQ(first.to(), "Ann Other");
    EXPECT_EQ(first.subject(), "Re: private");
    EXPECT_EQ(first.replyTo(), 70000);
    EXPECT_EQ(first.area(), areaOf("NETMAIL"));
    EXPECT_EQ(first.attributes(), ATTR_PRIVATE | ATTR_CRASH | ATTR_KILL_SENT);
    EXPECT_EQ(first.address().format(false).value_or(""), "2:250/7");
    EXPECT_EQ(first.text(), "Only for you.\nBye.");
    LetterHeader& second = replies.header(1);
    EXPECT_EQ(second.from(), "Test User");
    EXPECT_EQ(second.area(), areaOf("ALIASES"));
    EXPECT_EQ(second.text(), "As Nick.");
    // The marks are worked out again from the selection file and the packet: 7 is in the file but
    // not selected in the packet, so it is added, and 3 is selected but not in the file, so it is
    // dropped. Area 1 is in both and 300 in neither, so they get no mark.
    EXPECT_TRUE(areas().hasFlag(AREA_ADD, areaOf("ANNOUNCE")));
    EXPECT_TRUE(areas().hasFlag(AREA_DROP, areaOf("GENERAL")));
    EXPECT_FALSE(areas().hasFlag(AREA_ADD | AREA_DROP, areaOf("NETMAIL")));
    EXPECT_FALSE(areas().hasFlag(AREA_ADD | AREA_DROP, areaOf("ALIASES")));

    // Deleting one reply and storing again leaves the other alone in the packet.
    areas().deleteReply(1);
    ASSERT_TRUE(areas().storeReplyPacket());
    reopen();
    LetterList& rest = openArea(0);
    ASSERT_EQ(rest.count(), 1);
    EXPECT_EQ(rest.header(0).text(), "As Nick.");
}

TEST_F(OmenTest, AHundredRepliesFitAndOneMoreIsRefused) {
    makePacket(samplePacket());
    open();
    // A hundred is the most that the two digits in the message file names can number, from
    // MSGAB00.TXT to MSGAB99.TXT.
    for (int i = 0; i < 100; ++i)
        addReply("GENERAL", "All", "Reply " + std::to_string(i), 0, 0, nullptr,
                 "Text " + std::to_string(i) + "\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    fs::path check = unpackReplyPacket();
    EXPECT_EQ(env_.dir().read(check / "MSGAB00.TXT"), "Text 0\r\n");
    EXPECT_EQ(env_.dir().read(check / "MSGAB99.TXT"), "Text 99\r\n");
    EXPECT_EQ(fs::file_size(check / "HEADERAB.BBS"), 100u * 150u);

    addReply("GENERAL", "All", "One too many", 0, 0, nullptr, "Extra\n");
    // The limit shows when the packet is stored, not when the reply is added, and the failed store
    // must not touch the packet written before.
    EXPECT_FALSE(areas().storeReplyPacket());
    // The packet of a hundred replies is still there.
    check = unpackReplyPacket();
    EXPECT_EQ(fs::file_size(check / "HEADERAB.BBS"), 100u * 150u);
}

TEST_F(OmenTest, AFullDiskKeepsThePreviousReplyPacket) {
    makePacket(samplePacket());
    open();
    addReply("GENERAL", "All", "First", 0, 0, nullptr, "Short.\n");
    // This store makes the previous packet that the failing one must leave alone.
    ASSERT_TRUE(areas().storeReplyPacket());
    // The second message file cannot be written completely.
    addReply("GENERAL", "All", "Second", 0, 0, nullptr, std::string(20000, 'x') + "\n");
    // The text of 20001 characters cannot fit under the limit of 8000 bytes, while the first reply
    // can. The lambda turns the result into a number, so the expected 0 means that the store
    // reported its failure.
    EXPECT_EQ(withFileSizeLimit(8000, [this] { return areas().storeReplyPacket() ? 1 : 0; }), 0);
    fs::path check = unpackReplyPacket();
    // One record of 150 bytes: the packet is the first one, not a new one that lacks a text.
    EXPECT_EQ(fs::file_size(check / "HEADERAB.BBS"), 150u);
    EXPECT_FALSE(fs::exists(check / "MSGAB01.TXT"));
}

TEST_F(OmenTest, RepliesCanBeEditedFromTheReplyInformation) {
    makePacket(samplePacket());
    open();
    addReply("GENERAL", "All", "Hello", 0, 0, nullptr, "Hi all.\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    letters_.reset();
    env_.restart();
    ASSERT_TRUE(fs::exists(env_.path("inf") / "AB.inf"));
    // With the packet gone, the areas can only come from AB.inf and the reply from the reply
    // packet.
    fs::remove(env_.path("packet") / kPacket);

    ASSERT_TRUE(env_.mgr().openReplyInfo("AB.inf")) << env_.mgr().errorText();
    // The areas of the packet therefore start at index 1, and GENERAL is at 2 instead of 3.
    EXPECT_EQ(areas().tag(1), "NETMAIL");  // no personal area
    EXPECT_EQ(areas().description(2), "General chat");
    // The information file brings back the area but none of the letters it had in the packet.
    EXPECT_EQ(areas().letterCount(2), 0);
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).subject(), "Hello");
    EXPECT_EQ(replies.header(0).area(), 2);
    EXPECT_EQ(replies.header(0).text(), "Hi all.");
}

// The damage is done to the unpacked files before they are zipped. It also gets the builder, so a
// case can change fields and write the files again.
struct DamagedPacket {
    const char* name;
    void (*damage)(OmenPacketBuilder& p, const fs::path& build);
    const char* error;  // nullptr: opens
};

// The short header has 40 bytes, one less than the 41 that come before the area records. The
// renamed file lacks the two identifier characters and is refused with the same message. The other
// cases are damage a packet can open with.
const DamagedPacket kDamagedPackets[] = {
    {"ShortSystemHeader",
     [](OmenPacketBuilder&, const fs::path& build) { fs::resize_file(build / "SYSTEMAB.BBS", 40); },
     "Could not access system file."},
    {"SystemFileWithoutIdentifier",
     [](OmenPacketBuilder&, const fs::path& build) {
         fs::rename(build / "SYSTEMAB.BBS", build / "SYSTEM.BBS");
     },
     "Could not access system file."},
    {"LyingNameLengths",
     [](OmenPacketBuilder& p, const fs::path& build) {
         // Full fields: a reader that trusts the lengths shows the bytes behind them.
         p.systemName = std::string(40, 'S');
         // The length byte claims 255 while the field holds 40 characters, just as the area name
         // below claims 255 for its 16.
         p.systemNameLength = 255;
         p.areas[0].name = "ABCDEFGHIJKLMNOP";
         p.areas[0].nameLength = 255;
         p.writeTo(build);
     },
     nullptr},
    {"PartialAreaRecordAndNoTextFiles",
     [](OmenPacketBuilder& p, const fs::path& build) {
         // A packet opens without its area descriptions and settings. The two bytes added to the
         // system file are the start of a record of 20 and must not be read as an area.
         fs::remove(build / "BNAMESAB.TXT");
         fs::remove(build / "INFOAB.BBS");
         std::string system = p.systemBytes() + "\x05\x41";
         std::FILE* f = std::fopen((build / "SYSTEMAB.BBS").c_str(), "wb");
         std::fwrite(system.data(), 1, system.size(), f);
         std::fclose(f);
     },
     nullptr},
    {"NewmsgWithoutTextBytes",
     [](OmenPacketBuilder&, const fs::path& build) {
         // Neither letter has a start or end byte for its text, and the second stops right behind
         // an opening parenthesis, where a parser is tempted to read on.
         std::FILE* f = std::fopen((build / "NEWMSGAB.TXT").c_str(), "wb");
         std::fputs("\001#9 3:\r\nshort\r\n\001#10 1:  (", f);
         std::fclose(f);
     },
     nullptr},
};

class OmenDamageTest : public OmenTest, public ::testing::WithParamInterface<DamagedPacket> {};

TEST_P(OmenDamageTest, DamagedPacketsFailClearlyOrOpenSafely) {
    OmenPacketBuilder p = samplePacket();
    fs::path build = env_.path("build");
    fs::remove_all(build);
    fs::create_directories(build);
    // The steps of makePacket() are spelled out here because the damage has to come between
    // writing the files and zipping them.
    p.writeTo(build);
    GetParam().damage(p, build);
    zipFolder(build, env_.path("packet") / kPacket);
    bool opened = env_.mgr().openPacket(kPacket);
    if (GetParam().error) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(env_.mgr().errorText(), GetParam().error);
        return;
    }
    ASSERT_TRUE(opened) << env_.mgr().errorText();
    // Every area and letter can be read without going past what the files hold.
    for (int a = 1; a < areas().count(); ++a) {
        // The limits are the widths of the fields: 16 for an area name, 72 for a subject, 40 for
        // the system name. A longer value would mean that a false length was believed.
        EXPECT_LE(areas().tag(a).size(), 16u);
        LetterList& list = openArea(a);
        for (int i = 0; i < list.count(); ++i) EXPECT_LE(list.header(i).subject().size(), 72u);
    }
    EXPECT_LE(std::string(options().get(Opt::SystemName)).size(), 40u);
}

// GoogleTest makes the test names from these strings, so a case name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packets, OmenDamageTest, ::testing::ValuesIn(kDamagedPackets),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(OmenTest, TruncatedTextsAndHeadersGiveWhatIsThere) {
    OmenPacketBuilder p = samplePacket();
    // This header line ends after the area number; the letter has to appear all the same, with 9
    // as its number and its date and reply number empty.
    p.letters = {{.area = 3, .rawHeader = "\001#9 3:"},
                 {.area = 3,
                  .msgNumber = 10,
                  .from = "Last",
                  .to = "All",
                  .subject = "Cut",
                  .text = "Half a text",
                  .endOfText = false}};
    makePacket(p);
    open();
    LetterList& list = openArea(areaOf("GENERAL"));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.header(0).msgNumber(), 9);
    EXPECT_EQ(list.header(0).date(), "");
    EXPECT_EQ(list.header(0).replyTo(), 0);
    EXPECT_EQ(list.header(1).subject(), "Cut");
    EXPECT_EQ(list.header(1).text(), "Half a text");
}

// Unlike the packet cases, the damage starts from an empty folder and writes each file of the
// reply packet itself.
struct DamagedReply {
    const char* name;
    void (*damage)(const fs::path& dir);
    const char* error;
};

// Opened in binary mode and written by length, since the records can contain zero bytes and the
// line ends must stay as given.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

OmenTestReply goodReply() {
    OmenTestReply r;
    r.area = 3;
    r.to = "All";
    r.subject = "Fine";
    return r;
}

// The second record of MissingMessageFile has no MSGAB01.TXT, and that refuses the whole packet,
// not just one reply. The flags 0x41 contain the reserved bit 0x40. The last case fills the fields
// to their widths of 35, 72 and 20 characters, claims 255 for each, and must still open.
const DamagedReply kDamagedReplies[] = {
    {"NoHeaderFile", [](const fs::path& dir) { writeBytes(dir / "MSGAB00.TXT", "text\r\n"); },
     "Could not open reply file."},
    {"MissingMessageFile",
     [](const fs::path& dir) {
         writeBytes(dir / "HEADERAB.BBS",
                    omenReplyRecord(goodReply()) + omenReplyRecord(goodReply()));
         writeBytes(dir / "MSGAB00.TXT", "text\r\n");
     },
     "Could not get reply."},
    {"ReservedFlagBits",
     [](const fs::path& dir) {
         OmenTestReply r = goodReply();
         r.flags = 0x41;
         writeBytes(dir / "HEADERAB.BBS", omenReplyRecord(r));
         writeBytes(dir / "MSGAB00.TXT", "text\r\n");
     },
     "Could not get reply."},
    {"LyingLengthsAndLowerCaseNames",
     [](const fs::path& dir) {
         OmenTestReply r = goodReply();
         r.to = std::string(35, 't');
         r.subject = std::string(72, 's');
         r.alias = std::string(20, 'n');
         r.zone = 0x4141;  // bytes a subject read past its field would show
         r.toLength = 255;
         r.subjectLength = 255;
         r.aliasLength = 255;
         r.flags = 0x21;
         writeBytes(dir / "headerab.bbs", omenReplyRecord(r) + "partial");
         writeBytes(dir / "msgab00.txt", "text\r\n");
     },
     nullptr},
};

class OmenReplyDamageTest : public OmenTest, public ::testing::WithParamInterface<DamagedReply> {};

TEST_P(OmenReplyDamageTest, DamagedReplyPacketsFailClearly) {
    // The packet itself is sound, so a failure to open can only come from the reply packet.
    makePacket(samplePacket());
    fs::path build = env_.path("replybuild");
    fs::create_directories(build);
    GetParam().damage(build);
    zipFolder(build, env_.path("reply") / kReplyPacket);
    bool opened = env_.mgr().openPacket(kPacket);
    if (GetParam().error) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(env_.mgr().errorText(), GetParam().error);
        // What was unpacked from the bad reply packet must be cleared away again, so that nothing
        // of it stays behind in the work folder.
        EXPECT_TRUE(fs::is_empty(env_.path("work/upwork")));
        // The reply packet itself is left for the user.
        EXPECT_TRUE(fs::exists(env_.path("reply") / kReplyPacket));
        return;
    }
    ASSERT_TRUE(opened) << env_.mgr().errorText();
    LetterList& replies = openArea(0);
    // The seven bytes "partial" behind the complete record do not make a second reply.
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).to(), std::string(35, 't'));
    EXPECT_EQ(replies.header(0).subject(), std::string(72, 's'));
    EXPECT_EQ(replies.header(0).from(), std::string(20, 'n'));
    EXPECT_EQ(replies.header(0).text(), "text");
}

INSTANTIATE_TEST_SUITE_P(ReplyPackets, OmenReplyDamageTest, ::testing::ValuesIn(kDamagedReplies),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tessa::test
