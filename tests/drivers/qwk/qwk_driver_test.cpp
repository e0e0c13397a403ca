// QWK and QWKE packets through the MailManager: conferences, letters and texts of packets zipped
// with the real zip, index files and the header walk, damaged packets, real producers' packets,
// read statuses, and replies with offline configuration written, packed and read back.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/net_address.h"
#include "core/progress.h"

#include "drivers/qwk/qwk.h"
#include "drivers/qwk/qwk_headers.h"
#include "drivers/qwk/qwk_reply.h"
#include "drivers/qwk/qwk_reply_file.h"

#include "tests/drivers/script_samples.h"
#include "tests/support/mail_environment.h"
#include "tests/support/packet_test.h"
#include "tests/support/process.h"
#include "tests/support/qwk_packet_builder.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::QwkPacketBuilder;
using test::QwkTestLetter;

// DRV_TEARLINE is the capability a plain QWK packet ends up with; the tests expect a QWKE packet
// to have DRV_QP besides.
const FormatEntry kFormats[] = {
    {"QWK", qwk::recognize, qwk::makeDrivers, DRV_TEARLINE},
};

// Both strings are longer than the 25 characters of a header field. They have to stay above
// kSampleLetters, which keeps pointers to their characters: objects of one source file are
// initialized in the order of their definitions.
const std::string kLongFrom = "A Sender With A Really Long Name";
const std::string kLongSubject = "A subject that is longer than twenty-five characters";

std::string multiBlockText() {
    std::string text;
    // Ten lines of 46 bytes, two of 47 and the nine bytes of the last line make 563, more than
    // four blocks of 128. The last line has no line end because the reader drops a trailing one,
    // and the result is also used as the expected text.
    for (int i = 0; i < 12; ++i)
        text += "Line " + std::to_string(i) + " of a letter that needs several blocks.\n";
    return text + "Last line";
}

// Five conferences and six letters: long QWKE fields, a multi-block letter, a private letter
// to the alias, CP437 box characters, an e-mail and a Fidonet netmail letter.
QwkPacketBuilder samplePacket() {
    QwkPacketBuilder p;
    // The order of the letter() calls is the order of the letters within each conference, and
    // kSampleLetters counts on it: Chat gets 200, 201 and 202 at indexes 0, 1 and 2.
    p.bbsId("TESTQWK").user("Joe User").alias("Joey").qwke();
    // The third argument is the conference's flag letters. "aF" comes back as active and fixed,
    // and the empty string of conference 4 as no flags at all, which makes it the area to add in
    // the offline configuration test.
    p.conference(0, "Main Board", "aF")
        .conference(1, "Internet Mail", "aI")
        .conference(2, "Fido Netmail", "aN")
        .conference(3, "Chat", "a")
        .conference(4, "Not Subscribed", "");
    p.letter({.conference = 0,
              .to = "All",
              .from = "Sam Sysop",
              .subject = "Welcome",
              .number = 100,
              .text = "Welcome \xb0\xb1\xb2 box \xc9\xcd\xbb.\nSecond line \x82t\x82.\n"});
    p.letter({.conference = 3,
              .to = "Joe User",
              .from = kLongFrom,
              .subject = kLongSubject,
              .number = 200,
              .replyTo = 100,
              .text = multiBlockText()});
    // The status '*' marks the letter private. It is addressed to the alias, so it also belongs in
    // the personal area, beside letter 200 to the user name.
    p.letter({.conference = 3,
              .to = "Joey",
              .from = "Bob",
              .subject = "Private words",
              .number = 201,
              .status = '*',
              .text = "Only for you.\n"});
    // The e-mail address does not stand in the header, whose To is just INTERNET, but in a "To:"
    // line at the top of the text. Reading takes that line and the empty line after it out of the
    // text.
    p.letter({.conference = 1,
              .to = "INTERNET",
              .from = "Joe User",
              .subject = "Mail out",
              .number = 7,
              .text = "To: friend@example.org\n\nHello by mail.\n"});
    // In a netmail letter the subject field carries the node address behind an '@', so the real
    // subject has to come from the "Subject:" line of the text.
    p.letter({.conference = 2,
              .to = "Someone",
              .from = "Far Node",
              .subject = "@2:250/7",
              .number = 8,
              .text = "Subject: The real subject\n\nNetmail text.\n"});
    // No field holds an address here. The expected 2:250/8 comes from the parentheses of the
    // Origin line, which stays part of the text.
    p.letter({.conference = 3,
              .to = "All",
              .from = "Carl",
              .subject = "Re: Welcome",
              .number = 202,
              .text = "Thanks!\n\n--- Door\n * Origin: Far Away (2:250/8)\n"});
    return p;
}

class QwkTest : public test::PacketTest {
  protected:
    QwkTest() : PacketTest("TESTQWK.QWK", kFormats) {}

    // Zips every file of the folder FROM into the packet directory as NAME.
    void zipFolder(const fs::path& from, const std::string& name) {
        // The namespace has to be named: inside the class a bare zipFolder would find this member
        // first, and the call would go round in a circle.
        test::zipFolder(from, env_.dir() / "packet" / name);
    }

    // Writes the packet of BUILDER, with EXTRA files (name, content), zipped as NAME.
    void makePacket(const QwkPacketBuilder& builder, const std::string& name = "TESTQWK.QWK",
                    const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        fs::path build = env_.dir() / ("build-" + name);
        // The folder is cleared because some tests make a packet of the same name several times
        // with different extra files, and a file left from the pass before would get into the next
        // zip.
        fs::remove_all(build);
        builder.write(build);
        // The extra files are written after the builder's own, so one with the same name replaces
        // it. The damaged CONTROL.DAT cases depend on this order.
        for (const auto& [file, content] : extra)
            env_.dir().write("build-" + name + "/" + file, content);
        zipFolder(build, name);
    }

    // The error text of a packet that does not open.
    std::string openFailure(const std::string& name = "TESTQWK.QWK") {
        // A packet that opens after all is recorded as a failure, but the function still returns,
        // so the caller's comparison shows the error text as well.
        EXPECT_FALSE(env_.mgr().openPacket(name));
        return env_.mgr().errorText();
    }

    // The global area of the conference NUMBER.
    int areaOfConference(long number) {
        // The place in the area list is not the conference number: the reply area comes first, a
        // personal area may follow, and the conferences keep the order of control.dat. So the
        // number is looked up by its text.
        for (int i = 0; i < areas().count(); ++i)
            if (areas().areaNumberText(i) == std::to_string(number)) return i;
        // ASSERT macros cannot be used in a function that returns a value. The failure is recorded
        // and area 0, the reply area, is returned, so the test goes on to its end but cannot pass.
        ADD_FAILURE() << "no conference " << number;
        return 0;
    }
    // Subjects of the letters of global AREA in list order.
    std::vector<std::string> subjects(int area) {
        // The subjects are taken without reading the texts, so they are the ones known from the
        // header block, HEADERS.DAT or an earlier read. In a packet with extended lines alone, a
        // long subject is still cut here.
        std::vector<std::string> result;
        LetterList& list = openArea(area);
        for (int i = 0; i < list.count(); ++i) result.push_back(list.header(i).subject());
        return result;
    }
    void addReply(int area, const std::string& to, const std::string& subject,
                  const std::string& text, const NetAddress* address = nullptr) {
        // The counter gives each reply a work file of its own, reply1, reply2 and so on, since
        // several replies are often added before one call of storeReplyPacket(). The length passed
        // on is that of the text in bytes.
        std::string file = env_.writeWorkFile("reply" + std::to_string(++replies_), text);
        areas().addReply(area, "Joe User", to, subject, 0, 0, address, std::nullopt, std::nullopt,
                         file, static_cast<int>(text.size()));
    }
    // The member NAME of the zip file PATH.
    std::string zipMember(const fs::path& path, const std::string& name) {
        // unzip -p writes the bare content of the member to the output. It looks names up with
        // their letter case, so asking for "MYBBS.MSG" also checks how the member is spelled. NAME
        // goes into the command unquoted and must be free of blanks and shell characters.
        return test::runProcess("unzip -p " + test::shellQuote(path.string()) + " " + name).output;
    }

    int replies_ = 0;
};

using test::AreaRow;

// The reply and personal areas come first, so conference n of the sample is global area n + 2;
// Chat, conference 3, is area 5. The personal area counts two letters, one to the user name and
// one to the alias, and Chat counts the same two among its three.
const AreaRow kSampleAreas[] = {
    {"REPLY", "REPLY", nullptr, "QWKE Replies", AREA_REPLY | AREA_LISTED, 0},
    {"PERS", "PERSONAL", nullptr, "QWKE Personal", 0x91, 2},
    {"0", "Main Board", nullptr, "QWKE", AREA_ACTIVE | AREA_FIXED, 1},
    {"1", "Internet Mail", nullptr, "QWKE",
     AREA_ACTIVE | AREA_NETMAIL | AREA_INTERNET | AREA_LATIN1, 1},
    {"2", "Fido Netmail", nullptr, "QWKE", AREA_ACTIVE | AREA_NETMAIL, 1},
    {"3", "Chat", nullptr, "QWKE", AREA_ACTIVE, 3},
    {"4", "Not Subscribed", nullptr, "QWKE", 0, 0},
};

// One expected letter, found by AREA and INDEX. An empty address means that the letter has none.
// The text is the one after reading: without extended lines and without the trailing line end.
struct LetterRow {
    int area;  // global
    int index;
    const char* from;
    const char* to;
    const char* subject;
    int msgNumber;
    int replyTo;
    int attributes;
    const char* address;
    bool latin1;
    std::string text;
};

// The rows follow the letters of samplePacket(), with the conference number raised by two for the
// global area. msgNumber 201 has ATTR_PRIVATE from its '*' status, and the Internet letter is the
// one with latin1, as its conference has the "aI" flags.
const LetterRow kSampleLetters[] = {
    {2, 0, "Sam Sysop", "All", "Welcome", 100, 0, 0, "", false,
     "Welcome \xb0\xb1\xb2 box \xc9\xcd\xbb.\nSecond line \x82t\x82."},
    {5, 0, kLongFrom.c_str(), "Joe User", kLongSubject.c_str(), 200, 100, 0, "", false,
     multiBlockText()},
    {5, 1, "Bob", "Joey", "Private words", 201, 0, ATTR_PRIVATE, "", false, "Only for you."},
    {3, 0, "Joe User", "INTERNET", "Mail out", 7, 0, 0, "friend@example.org", true,
     "Hello by mail."},
    {4, 0, "Far Node", "Someone", "The real subject", 8, 0, 0, "2:250/7", false, "Netmail text."},
    {5, 2, "Carl", "All", "Re: Welcome", 202, 0, 0, "2:250/8", false,
     "Thanks!\n\n--- Door\n * Origin: Far Away (2:250/8)"},
};

void expectSamplePacket(AreaList& areas) {
    // A failed ASSERT leaves this function but not the test that called it. The numbers 60 and 80
    // are the longest name and subject a reply may have, although a header field holds 25
    // characters.
    ASSERT_EQ(areas.count(), 7);
    test::expectAreas(areas, kSampleAreas, {60, 80});
    EXPECT_EQ(areas.description(1), "Letters addressed to you");
    EXPECT_EQ(areas.description(5), "Chat");
}

class QwkSampleTest : public QwkTest {
  protected:
    // Shared by the tests that open the sample through its index files and through the header
    // walk, so both ways have to give the same letters, order and numbers.
    void expectLetters() {
        for (const LetterRow& row : kSampleLetters) {
            LetterList& list = openArea(row.area);
            SCOPED_TRACE(std::to_string(row.msgNumber));
            ASSERT_LT(row.index, list.count());
            LetterHeader& h = list.header(row.index);
            EXPECT_EQ(h.index(), row.index);
            EXPECT_EQ(h.text(), row.text);
            // Extended lines and addresses come from the text, so they are checked after it.
            EXPECT_EQ(h.from(), row.from);
            EXPECT_EQ(h.to(), row.to);
            EXPECT_EQ(h.subject(), row.subject);
            EXPECT_EQ(h.date(), "01-05-26 10:00");
            EXPECT_EQ(h.msgNumber(), row.msgNumber);
            EXPECT_EQ(h.replyTo(), row.replyTo);
            EXPECT_EQ(h.attributes(), row.attributes);
            // An address is either text, such as an e-mail address, or numbers, such as 2:250/7.
            // The flag asks format() for the kind that is present; a letter without an address
            // gives no value and compares as the empty string.
            bool text = h.address().text() != nullptr;
            EXPECT_EQ(h.address().format(text).value_or(""), row.address);
            EXPECT_EQ(h.latin1(), row.latin1);
        }
        // A letter in the personal area is the conference's letter seen a second time. It reports
        // the area and index it has in its conference, here area 5 with 0 and 1, not its place in
        // the personal list.
        LetterList& personal = openArea(1);
        ASSERT_EQ(personal.count(), 2);
        EXPECT_EQ(personal.header(0).msgNumber(), 200);
        EXPECT_EQ(personal.header(0).globalArea(), 5);
        EXPECT_EQ(personal.header(0).index(), 0);
        EXPECT_EQ(personal.header(1).subject(), "Private words");
        EXPECT_EQ(personal.header(1).globalArea(), 5);
        EXPECT_EQ(personal.header(1).index(), 1);
        EXPECT_EQ(personal.header(1).text(), "Only for you.");
    }
};

TEST_F(QwkSampleTest, OpensEveryConferenceAndLetterOfAZippedQwkePacket) {
    makePacket(samplePacket());
    open();
    EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "QWKE");
    // Compared with the plain QWK packet below, which has DRV_TEARLINE alone, the QWKE packet
    // gains DRV_QP.
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), DRV_TEARLINE | DRV_QP);
    expectSamplePacket(areas());
    expectLetters();
    EXPECT_STREQ(options().get(Opt::LoginName), "Joe User");
    EXPECT_STREQ(options().get(Opt::AliasName), "Joey");
    EXPECT_STREQ(options().get(Opt::SysopName), "Sam Sysop");
    EXPECT_STREQ(options().get(Opt::SystemName), "Test Board");
    EXPECT_STREQ(options().get(Opt::FixedCharset), "Y");
    EXPECT_TRUE(env_.mgr().driverSet()->hasOfflineConfig());
    EXPECT_EQ(env_.mgr().driverSet()->mainDriver()->baseName(), "TESTQWK");
}

TEST_F(QwkSampleTest, HeaderWalkFindsWhatTheIndexFilesSay) {
    makePacket(samplePacket());
    // With this option the .NDX files in the packet are passed over and the letters are found by
    // going from header to header in messages.dat. The areas, counts and letters must match those
    // of the index.
    env_.options().set(Opt::IgnoreNDX, "Yes");
    open();
    expectSamplePacket(areas());
    expectLetters();
}

TEST_F(QwkSampleTest, UnusableIndexFilesFallBackToTheHeaderWalk) {
    QwkPacketBuilder p = samplePacket();
    // A record is a block number in MBF form and one more byte. Block 1 is the banner, where no
    // letter can start, and block 100000 lies far behind the end of this small file. The zero is
    // added as a char because the literal "\0" would append nothing.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"banner block", test::mbfBytes(1) + '\0'},
        {"past the end", test::mbfBytes(100000) + '\0'},
    };
    for (const auto& [why, records] : bad) {
        SCOPED_TRACE(why);
        // 003.NDX belongs to Chat. Its single unusable record must not reduce the area to one
        // letter or none: the check still wants all three.
        makePacket(p, "TESTQWK.QWK", {{"003.NDX", records}});
        open();
        expectSamplePacket(areas());
        // The letter list is let go before the manager closes the packet it was opened from. The
        // other tests that close by hand keep the same order.
        letters_.reset();
        env_.mgr().close();
    }
    // This record is usable in itself, as block 2 holds the first letter's header. But the file
    // name is no conference number, so areas and counts must stay as they are.
    makePacket(p, "TESTQWK.QWK", {{"CHAT.NDX", test::mbfBytes(2) + '\0'}});
    open();
    expectSamplePacket(areas());
}

TEST_F(QwkTest, PlainQwkConferencesAndPersonalArea) {
    QwkPacketBuilder p;
    p.bbsId("PLAIN").user("Joe User");
    p.conference(0, "Main").conference(5, "Empty").conference(9, "Mail");
    // The comparison with the user name ignores letter case: this letter and the one to "joe user"
    // are personal, the one to Ann is not.
    p.letter({.conference = 0, .to = "JOE USER", .subject = "Upper case to", .text = "a"});
    p.letter({.conference = 9, .to = "Ann", .subject = "Not for me", .text = "b"});
    // The '+' status is that of a private letter. The "Subject:" line repeats the cut header field
    // and goes on from it, which is the condition for taking it out of a plain QWK text.
    p.letter({.conference = 9,
              .to = "joe user",
              .subject = kLongSubject,
              .status = '+',
              .text = "Subject: " + kLongSubject + "\nc"});
    // A control name with both the ADD and the DROP type is what lets a plain QWK packet offer
    // offline configuration.
    makePacket(p, "PLAIN.QWK",
               {{"DOOR.ID",
                 "DOOR = Test\r\nCONTROLNAME = DOORBOT\r\nCONTROLTYPE = ADD\r\n"
                 "CONTROLTYPE = DROP\r\n"}});
    open("PLAIN.QWK");
    EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "QWK");
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), DRV_TEARLINE);
    ASSERT_EQ(areas().count(), 5);
    EXPECT_EQ(areas().infoText(0), "QWK Replies");
    EXPECT_EQ(areas().infoText(1), "QWK Personal");
    EXPECT_EQ(areas().flags(2), AREA_LISTED | AREA_PRIVATE | AREA_ACTIVE);
    EXPECT_EQ(areas().flags(3), AREA_LISTED | AREA_PRIVATE);  // no letters: not active
    EXPECT_EQ(areas().infoText(3), "QWK");
    // Long fields travel in extended lines in plain QWK replies too.
    EXPECT_EQ(areas().maxNameLength(2), 60);
    EXPECT_EQ(areas().maxSubjectLength(2), 80);
    // The texts are not read yet, so the long subject is the header's. Its first 25 characters end
    // in a blank, which is dropped, leaving 24.
    EXPECT_EQ(subjects(1), (std::vector<std::string>{"Upper case to", "A subject that is longer"}));
    // A plain QWK packet takes extended lines only where they continue the header's field.
    LetterList& mail = openArea(4);
    ASSERT_EQ(mail.count(), 2);
    // The text has to be read before the subject is checked, since reading is what finds the
    // extended line, removes it and completes the field.
    EXPECT_EQ(mail.header(1).text(), "c");
    EXPECT_EQ(mail.header(1).subject(), kLongSubject);
    EXPECT_TRUE(mail.header(1).isPrivate());
    EXPECT_TRUE(env_.mgr().driverSet()->hasOfflineConfig());

    letters_.reset();
    env_.mgr().close();
    // Without the personal area the conferences move up by one, so Main goes from area 2 to area
    // 1.
    env_.options().set(Opt::PersonalArea, "No");
    open("PLAIN.QWK");
    ASSERT_EQ(areas().count(), 4);
    EXPECT_EQ(areas().tag(1), "Main");
}

TEST_F(QwkTest, ConferenceNamesInUtf8AreUtf8AndOthersKeepTheConsoleSet) {
    QwkPacketBuilder p;
    p.bbsId("NAMES").user("Joe User");
    // The first name is well-formed UTF-8. In the second, 0x82 is a continuation byte without a
    // lead byte, so it cannot be UTF-8 and stays in the console set. The third is plain ASCII,
    // which tells nothing and stays there as well.
    p.conference(1, "Caf\xC3\xA9 \xD0\x96").conference(2, "Caf\x82").conference(3, "Main");
    makePacket(p, "NAMES.QWK");
    open("NAMES.QWK");
    const int utf8 = areaOfConference(1), ibm = areaOfConference(2), ascii = areaOfConference(3);
    EXPECT_EQ(areas().textEncoding(utf8), TextEncoding::utf8(false));
    EXPECT_EQ(areas().description(utf8), "Caf\xC3\xA9 \xD0\x96");
    EXPECT_EQ(areas().textEncoding(ibm), TextEncoding::console(false));
    EXPECT_EQ(areas().textEncoding(ascii), TextEncoding::console(false));
}

TEST_F(QwkTest, PersonalAreaFromTheHeaderWalkWhenAsked) {
    QwkPacketBuilder p;
    // No index files are written, personal.ndx included, so the letters come from the header walk.
    // By default that gives no personal area; with the option set to "Yes" the walk collects the
    // letters to the user, again without regard to letter case.
    p.user("Joe User").indexes(false, false).conference(1, "One");
    p.letter({.conference = 1, .to = "joe user", .subject = "Mine", .text = "x"});
    p.letter({.conference = 1, .to = "Other", .subject = "Theirs", .text = "y"});
    makePacket(p);
    open();
    ASSERT_EQ(areas().count(), 2);  // no personal.ndx: no personal area
    env_.options().set(Opt::PersonalArea, "Yes");
    reopen();
    ASSERT_EQ(areas().count(), 3);
    EXPECT_EQ(subjects(1), std::vector<std::string>{"Mine"});
    EXPECT_EQ(subjects(2), (std::vector<std::string>{"Mine", "Theirs"}));
}

TEST_F(QwkTest, SoftReturnsAreStrippedWhenAsked) {
    QwkPacketBuilder p;
    p.conference(0, "Main").letter({.text = "soft\x8Dwrap\n\x8D"});
    makePacket(p);
    open();
    // The text ends in 0x8D and not in a line end, so nothing is trimmed here. With the option on,
    // the 0x8D bytes go first and the line end is then the last byte and is dropped; in the other
    // order "softwrap" would keep it.
    EXPECT_EQ(openArea(1).text(), "soft\x8Dwrap\n\x8D");
    env_.options().set(Opt::StripSoftCR, "Yes");
    reopen();
    EXPECT_EQ(openArea(1).text(), "softwrap");
}

TEST_F(QwkTest, BulletinsNamedInControlDat) {
    QwkPacketBuilder p;
    p.conference(0, "Main").bulletins("WELCOME", "NEWS", "GOODBYE");
    // NEWS is named in control.dat but is not in the packet, so it is left out. BLT-0.1 and
    // NEWFILES.DAT are listed by their own names although control.dat does not mention them, and
    // they come after the named ones.
    makePacket(p, "TESTQWK.QWK",
               {{"WELCOME", "hi"}, {"GOODBYE", "bye"}, {"BLT-0.1", "b"}, {"NEWFILES.DAT", "n"}});
    open();
    EXPECT_EQ(env_.mgr().bulletins(),
              (std::vector<std::string>{"WELCOME", "GOODBYE", "BLT-0.1", "NEWFILES.DAT"}));
}

// The messages.dat of one conference 0 letter with BLOCKS in its block-count field, followed by
// TAIL.
std::string damagedMessages(const std::string& blocks, const std::string& tail) {
    QwkPacketBuilder p;
    p.conference(0, "Main").letter({.subject = "Damaged", .text = "text"});
    std::string data = p.messagesDat();
    // The header follows the 128-byte banner and has its block count at offset 116, six characters
    // wide. BLOCKS must have exactly six characters, or the rest of the file would be shifted.
    data.replace(128 + 116, 6, blocks);
    return data + tail;
}

TEST_F(QwkTest, DamagedMessageFilesOpenWithoutLoopingOrReadingPastTheEnd) {
    QwkPacketBuilder good;
    good.conference(0, "Main").letter({.subject = "Good", .text = "fine"});
    // Without its banner block this is one complete letter, ready to be appended behind a damaged
    // one to see whether the walk finds its way to it.
    std::string second = good.messagesDat().substr(128);
    struct Case {
        const char* why;
        std::string messages;
        std::vector<std::string> subjects;
        std::string firstText;
    } cases[] = {
        {"block count 0", damagedMessages("0     ", second), {"Damaged", "Good"}, ""},
        {"block count past the end", damagedMessages("999999", ""), {"Damaged"}, "text"},
        {"non-digit block count", damagedMessages("xx    ", second), {"Good"}, "fine"},
        {"half a block at the end", good.messagesDat() + std::string(60, 'z'), {"Good"}, "fine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QwkPacketBuilder p;
        // The packet has no index files, so the walk has to read the damaged bytes. The builder's
        // own MESSAGES.DAT is overwritten below, after write().
        p.conference(0, "Main").indexes(false, false);
        fs::path build = env_.dir() / "damaged";
        fs::remove_all(build);
        p.write(build);
        env_.dir().write("damaged/MESSAGES.DAT", c.messages);
        // Every case uses the same packet name, so the zip of the case before is removed first and
        // none of its members can be left in the new one.
        fs::remove(env_.dir() / "packet" / "DAMAGED.QWK");
        zipFolder(build, "DAMAGED.QWK");
        open("DAMAGED.QWK");
        EXPECT_EQ(subjects(1), c.subjects);
        EXPECT_EQ(openArea(1).text(), c.firstText);
        letters_.reset();
        env_.mgr().close();
    }
}

TEST_F(QwkTest, LettersOfUnlistedConferencesAreLeftOut) {
    QwkPacketBuilder p;
    p.user("Joe User").conference(1, "One");
    p.letter({.conference = 1, .to = "Joe User", .subject = "Listed", .text = "a"});
    p.letter({.conference = 77, .to = "Joe User", .subject = "Unlisted", .text = "b"});
    makePacket(p);
    // personal.ndx lists the letter of conference 77, which stays a letter of the personal
    // area; the header walk has no conference to give it and leaves it out.
    struct Case {
        const char* ignoreNdx;
        std::vector<std::string> personal;
    } cases[] = {{"No", {"Listed", "Unlisted"}}, {"Yes", {"Listed"}}};
    // The packet is zipped once and opened twice; the option is set while it is closed and counts
    // from the next open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ignoreNdx);
        env_.options().set(Opt::IgnoreNDX, c.ignoreNdx);
        open();
        ASSERT_EQ(areas().count(), 3);
        EXPECT_EQ(subjects(2), std::vector<std::string>{"Listed"});
        EXPECT_EQ(subjects(1), c.personal);
        EXPECT_EQ(openArea(1).header(0).globalArea(), 2);
        if (c.personal.size() == 2) {
            // There is no area for conference 77, so this letter reports the personal area itself,
            // area 1, as its own. Its text is still readable.
            EXPECT_EQ(openArea(1).header(1).globalArea(), 1);
            EXPECT_EQ(openArea(1).header(1).text(), "b");
        }
        letters_.reset();
        env_.mgr().close();
    }
}

TEST_F(QwkTest, DamagedControlFilesGiveTheOpenText) {
    QwkPacketBuilder p;
    p.conference(0, "Main").letter({.text = "a"});
    std::string control = p.controlDat();
    // After ten line ends LINE11 is the offset of the conference count, the eleventh line.
    // "Truncated" stops right before it, and the other two put a bad number there.
    std::size_t line11 = 0;
    for (int i = 0; i < 10; ++i) line11 = control.find('\n', line11) + 1;
    // 4294967296 is two to the power of 32. Cut to 32 bits it would be 0, an acceptable count, so
    // it checks that the size is tested on the whole number.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated", control.substr(0, line11)},
        {"negative count", control.substr(0, line11) + "-1\r\n0\r\nMain\r\n"},
        {"huge count", control.substr(0, line11) + "4294967296\r\n0\r\nMain\r\n"},
    };
    for (const auto& [why, text] : cases) {
        SCOPED_TRACE(why);
        makePacket(p, "TESTQWK.QWK", {{"CONTROL.DAT", text}});
        EXPECT_EQ(openFailure(), "Could not open control.dat file.");
    }
}

TEST_F(QwkTest, HostileBbsIdIsNotUsedAsAFileName) {
    QwkPacketBuilder p;
    p.bbsId("../../x").conference(0, "Main").letter({.text = "a"});
    makePacket(p, "SAFE.QWK");
    open("SAFE.QWK");
    // An id with slashes and dots is no plain name, so the base name comes from the packet file,
    // SAFE.QWK. The reply packet takes its name from the same place and so lands in the reply
    // folder.
    EXPECT_EQ(env_.mgr().driverSet()->mainDriver()->baseName(), "SAFE");
    addReply(1, "All", "Hi", "text\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    EXPECT_TRUE(fs::exists(env_.dir() / "reply" / "SAFE.REP"));
    EXPECT_FALSE(fs::exists(env_.dir() / "X.REP"));
}

TEST_F(QwkTest, ReadStatusesAreKeptInThePacket) {
    makePacket(samplePacket());
    open();
    LetterList& chat = openArea(5);
    chat.header(2).markRead();
    chat.header(1).setMarked(true);
    // The statuses go into the packet itself as a member named TESTQWK.xti. unzip -Z1 lists the
    // member names, one on a line, which shows that the file was added before the packet is opened
    // again.
    EXPECT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    EXPECT_NE(test::runProcess("unzip -Z1 " +
                               test::shellQuote((env_.dir() / "packet" / "TESTQWK.QWK").string()))
                  .output.find("TESTQWK.xti"),
              std::string::npos);
    reopen();
    LetterList& again = openArea(5);
    EXPECT_TRUE(again.header(2).isRead());
    EXPECT_FALSE(again.header(0).isRead());
    // The status word can hold other bits as well, so the marked bit is compared alone.
    EXPECT_EQ(again.header(1).statusWord() & STATUS_MARKED, STATUS_MARKED);
}

std::string fixtureDir(const std::string& name) {
    return std::string(TESSA_FIXTURES) + "/qwk/" + name;
}

TEST_F(QwkTest, UqwkMailListedOnlyInThePersonalIndexReads) {
    zipFolder(fixtureDir("uqwk-personal-only"), "UQWKTEST.QWK");
    open("UQWKTEST.QWK");
    ASSERT_EQ(areas().count(), 4);
    EXPECT_EQ(areas().tag(2), "perceval.test");
    // The mail is listed in the personal index and in no index of its own conference, yet Email
    // must count its ten letters, the same ten the personal area shows.
    EXPECT_EQ(areas().letterCount(2), 2);
    EXPECT_EQ(areas().tag(3), "Email");
    EXPECT_EQ(areas().letterCount(3), 10);
    EXPECT_EQ(areas().letterCount(1), 10);
    LetterList& news = openArea(2);
    // This letter's header yields neither a date nor a number. They read as empty and 0, and the
    // letter must open all the same. Its subject is cut at the 25 characters of the field.
    EXPECT_EQ(news.header(0).date(), "");
    EXPECT_EQ(news.header(0).msgNumber(), 0);
    EXPECT_EQ(news.header(0).subject(), "Github wiki vs Mozilla wi");
    EXPECT_TRUE(news.header(0).text().starts_with("Path: buffer1.nntp.dca1.giganews.com!"));
    LetterList& personal = openArea(1);
    EXPECT_EQ(personal.header(0).globalArea(), 3);
    EXPECT_EQ(personal.header(9).index(), 9);
    EXPECT_TRUE(personal.header(0).text().starts_with("From p5ml@yahoogroups.com"));
    EXPECT_FALSE(env_.mgr().driverSet()->hasOfflineConfig());  // door.id without CONTROLTYPE
}

// A QWK letter: its text's kludge line (none when empty) and the bytes of the sample in it.
struct QwkScriptRow {
    test::ScriptSample sample;
    const char* chrs;
    const char* charset;  // of the stored bytes: a MIME name, or "" for UTF-8
    long conference;      // 2 is an Internet conference
    TextEncoding expected;
};

// The rows for conference 1 must stay above those for conference 2: the test reads the conferences
// in that order and goes through the rows with one running counter. LATIN-1 is expected as the
// console encoding with its Latin-1 flag set, not as a charset of its own. The last two rows have
// no kludge, and the Internet conference makes their UTF-8 count.
const QwkScriptRow kQwkScriptRows[] = {
    {test::kCyrillic, "UTF-8 4", "", 1, TextEncoding::utf8(false)},
    {test::kGreek, "UTF-8 4", "", 1, TextEncoding::utf8(false)},
    {test::kCjk, "UTF-8 4", "", 1, TextEncoding::utf8(false)},
    {test::kEmoji, "UTF-8 4", "", 1, TextEncoding::utf8(false)},
    {test::kCombining, "UTF-8 4", "", 1, TextEncoding::utf8(false)},
    {test::kLatin1, "UTF-8 4", "", 1, TextEncoding::utf8(false)},
    {test::kCyrillic, "CP866 2", "CP866", 1, TextEncoding::other("CP866", false)},
    {test::kGreek, "ISO-8859-7 2", "ISO-8859-7", 1, TextEncoding::other("ISO-8859-7", false)},
    {test::kLatin1, "LATIN-1 2", "ISO-8859-1", 1, TextEncoding::console(true)},
    {test::kCjk, "", "", 2, TextEncoding::utf8(true)},
    {test::kEmoji, "", "", 2, TextEncoding::utf8(true)},
};

TEST_F(QwkTest, LettersInEveryScriptKeepTheirBytesAndNameTheirEncoding) {
    QwkPacketBuilder p;
    p.qwke().conference(1, "Chat").conference(2, "comp.test", "aU").conference(3, "Plain");
    for (const QwkScriptRow& row : kQwkScriptRows) {
        test::QwkTestLetter l;
        l.conference = row.conference;
        // An empty charset means the sample's UTF-8 goes in unchanged; otherwise it is converted
        // first, so the stored bytes agree with what the kludge line says.
        const std::string bytes =
            *row.charset ? test::inCharset(row.sample.utf8, row.charset) : row.sample.utf8;
        l.text = (*row.chrs ? std::string("@CHRS: ") + row.chrs + "\n" : "") + "Text: " + bytes;
        p.letter(l);
    }
    // Undeclared UTF-8 outside an Internet conference, and an unknown kludge: the console set.
    for (const char* chrs : {"", "@CHRS: KLINGON 2\n"}) {
        test::QwkTestLetter l;
        l.conference = 3;
        l.text = std::string(chrs) + "Text: " + test::kCjk.utf8;
        p.letter(l);
    }
    makePacket(p);
    open();
    std::size_t row = 0;
    for (int conference = 1; conference <= 2; ++conference) {
        LetterList& list = openArea(areaOfConference(conference));
        for (int i = 0; i < list.count(); ++i, ++row) {
            // The guard comes before the table is indexed, so a letter too many ends the test and
            // does not read behind the last row.
            ASSERT_LT(row, std::size(kQwkScriptRows));
            const QwkScriptRow& r = kQwkScriptRows[row];
            SCOPED_TRACE(std::string(r.sample.name) + " " + r.chrs);
            LetterHeader& h = list.header(i);
            // The text is read before its encoding is asked for, because the kludge line that
            // names it stands in the text.
            const std::string text = h.text();
            EXPECT_EQ(h.textEncoding(), r.expected);
            EXPECT_NE(test::decodedText(h, text).find(std::string("Text: ") + r.sample.utf8),
                      std::string::npos)
                << text;
        }
    }
    // The counter must end at the size of the table; otherwise a letter that was lost on the way
    // would go unnoticed.
    EXPECT_EQ(row, std::size(kQwkScriptRows));
    LetterList& plain = openArea(areaOfConference(3));
    ASSERT_EQ(plain.count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The call is made for its effect alone: the kludge line is looked at while the text is
        // read, and the encoding is checked after that.
        plain.header(i).text();
        EXPECT_EQ(plain.header(i).textEncoding(), TextEncoding::console(false));
    }
}

// HEADERS.DAT gives the fields in full and says the text is UTF-8.
TEST_F(QwkTest, HeadersDatUtf8LettersInEveryScript) {
    QwkPacketBuilder p;
    p.qwke().conference(1, "Chat");
    std::string headers;
    std::size_t i = 0;
    for (const test::ScriptSample& sample : test::kAllScripts) {
        test::QwkTestLetter l;
        l.conference = 1;
        l.from = "Sender";
        l.subject = "Subject";
        l.text = std::string("Text: ") + sample.utf8;
        p.letter(l);
        // A section is tied to its letter by the offset of the letter's header block in
        // messages.dat, so the letter is added to the builder before its offset is asked for. The
        // header block says "Sender" and "Subject"; the checks below want the names from the
        // section instead.
        headers += qwk::headersSection(p.headerOffset(i++),
                                       {"Utf8: true", std::string("Sender: ") + sample.utf8,
                                        std::string("Subject: ") + sample.utf8},
                                       true);
    }
    makePacket(p, "TESTQWK.QWK", {{"HEADERS.DAT", headers}});
    open();
    LetterList& list = openArea(areaOfConference(1));
    ASSERT_EQ(list.count(), static_cast<int>(std::size(test::kAllScripts)));
    for (int n = 0; n < list.count(); ++n) {
        const test::ScriptSample& sample = test::kAllScripts[n];
        SCOPED_TRACE(sample.name);
        LetterHeader& h = list.header(n);
        EXPECT_EQ(h.from(), sample.utf8);
        EXPECT_EQ(h.subject(), sample.utf8);
        EXPECT_EQ(h.fieldEncoding().kind, TextEncoding::Kind::Utf8);
        const std::string text = h.text();
        EXPECT_EQ(h.textEncoding(), TextEncoding::utf8(true));
        EXPECT_EQ(test::decodedText(h, text), std::string("Text: ") + sample.utf8);
    }
}

TEST_F(QwkTest, EnigmaPacketWithUnannouncedExtendedLinesReads) {
    // ENiGMA writes the long fields twice: in headers.dat and as lines at the top of the text
    // (without toreader.ext). Either alone gives the full fields once the text is read.
    fs::path plain = env_.dir() / "enigma-plain";
    fs::create_directory(plain);
    // The copy leaves out headers.dat, so in this packet the extended lines in the text are the
    // one source for the full fields.
    for (const auto& entry : fs::directory_iterator(fixtureDir("enigma-qwke-lines")))
        if (entry.path().filename() != "headers.dat")
            fs::copy_file(entry.path(), plain / entry.path().filename());
    zipFolder(plain, "ENIGPLN.QWK");
    zipFolder(fixtureDir("enigma-qwke-lines"), "ENIGTEST.QWK");
    struct Case {
        const char* packet;
        const char* listedFrom;  // before the text is read
        bool latin1;             // headers.dat says the text is UTF-8
    } cases[] = {{"ENIGPLN.QWK", "A Person With A Very Long", false},
                 {"ENIGTEST.QWK", "A Person With A Very Long Name Indeed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet);
        open(c.packet);
        EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "QWK");
        ASSERT_EQ(areas().count(), 5);
        EXPECT_EQ(areas().tag(2), "Local - General Chat");
        // Conference number 0 is the last one in control.dat and therefore the last area; the
        // areas are not sorted by number.
        EXPECT_EQ(areas().areaNumberText(4), "0");
        EXPECT_EQ(areas().letterCount(4), 1);
        EXPECT_EQ(options().get(Opt::SysopName), std::string("Sys Op"));
        LetterList& discussion = openArea(3);
        ASSERT_EQ(discussion.count(), 2);
        LetterHeader& h = discussion.header(0);
        // Checked before the text is read: without headers.dat the sender is cut to 25 characters,
        // with it the name is already whole. After text() below, both packets must give the same
        // name.
        EXPECT_EQ(h.from(), c.listedFrom);
        const std::string& text = h.text();
        // Taking out the extended lines must leave the kludge lines that begin with 0x01 at the
        // top of the text.
        EXPECT_TRUE(text.starts_with("\x01MSGID: <17.")) << text;
        EXPECT_EQ(h.from(), "A Person With A Very Long Name Indeed");
        EXPECT_EQ(h.subject(), "A subject line that is clearly longer than twenty-five characters");
        EXPECT_EQ(h.latin1(), c.latin1);
        // The text keeps its UTF-8; headers.dat alone says it is UTF-8.
        EXPECT_NE(text.find("Caf\u00e9 na\u00efve \u2014"), std::string::npos);
        EXPECT_EQ(h.textEncoding().kind,
                  c.latin1 ? TextEncoding::Kind::Utf8 : TextEncoding::Kind::Console);
        if (c.latin1) {
            EXPECT_NE(test::decodedText(h, text).find("Caf\u00e9 na\u00efve \u2014"),
                      std::string::npos);
        }
        LetterList& priv = openArea(4);
        EXPECT_TRUE(priv.header(0).isPrivate());
        EXPECT_EQ(priv.header(0).text(),
                  "\x01MSGID: <5.6f1c2a3b-0000-4000-8000-000000000004@enigma-test>\n"
                  "\x01TZ: 1000\nThis is private mail to you.");
        EXPECT_EQ(openArea(1).count(), 1);
        letters_.reset();
        env_.mgr().close();
    }
}

TEST_F(QwkTest, GeneratorWithoutConferenceNumberLinesReads) {
    zipFolder(fixtureDir("qwkgen-names-only"), "MULTICNF.QWK");
    open("MULTICNF.QWK");
    ASSERT_EQ(areas().count(), 3);
    // control.dat has names but no numbers here, so the conferences get 0 and 1 in their order,
    // and the letters of messages.dat are matched to those numbers.
    EXPECT_EQ(areas().tag(1), "Main Board");
    EXPECT_EQ(areas().tag(2), "General Discussion");
    EXPECT_EQ(subjects(2), (std::vector<std::string>{"Hello", "Re: Hello"}));
    EXPECT_EQ(openArea(2).text(),
              "Hi Demo User!\nThis is conference 1.\nTesting multi-conf parsing.");
}

TEST_F(QwkTest, RealReplyPacketReads) {
    QwkPacketBuilder p;
    p.bbsId("VERT").conference(1001, "General").conference(1002, "Sync");
    makePacket(p, "VERT.QWK");
    // The reply packet has to be in the reply folder before the packet is opened, since opening is
    // what reads it into area 0.
    fs::copy_file(fixtureDir("magicka-reply") + "/VERT.REP", env_.dir() / "reply" / "VERT.REP");
    open("VERT.QWK");
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 3);
    LetterHeader& second = replies.header(1);
    // The header block cuts at 24 characters; HEADERS.DAT has the whole fields.
    EXPECT_EQ(second.to(), "Someone With A Rather Long Name Indeed");
    EXPECT_EQ(second.subject(),
              "A subject line that is clearly longer than twenty-five characters");
    EXPECT_EQ(second.from(), "Andy Tester");
    EXPECT_EQ(second.globalArea(), 1);
    EXPECT_EQ(second.text(), "Long header fields force extended lines.\nCaf\x82 na\x8Bve.");
    EXPECT_EQ(replies.header(2).globalArea(), 2);

    // Stored again without its first reply and with a new one, every reply keeps its HEADERS.DAT
    // section, now under the offset of its header block in the new file.
    letters_.reset();
    // Replies are counted from 1 here, while header() counts from 0, so this removes the letter
    // that was header(0).
    areas().deleteReply(1);
    addReply(1, "All", "New one", "new\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    const fs::path rep = env_.dir() / "reply" / "VERT.REP";
    std::optional<std::vector<qwk::ReplyRecord>> written =
        qwk::parseReplyFile(zipMember(rep, "VERT.MSG"));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 3u);
    char third[16];
    // Sections are headed by the offset in hexadecimal. The first reply starts right behind the
    // 128-byte banner, at 80; where the second starts depends on the length of the first, so it is
    // taken from the parsed file.
    std::snprintf(third, sizeof third, "[%llx]\n",
                  static_cast<unsigned long long>((*written)[1].headerOffset));
    EXPECT_EQ((*written)[0].headerOffset, 0x80u);
    // Two sections for three replies: the deleted one has lost its section, and "New one" has
    // short fields and gets none.
    EXPECT_EQ(zipMember(rep, "HEADERS.DAT"),
              "[80]\nMessage-ID: <2.general@magtest>\nIn-Reply-To: <99.general@vert>\n"
              "Subject: A subject line that is clearly longer than twenty-five characters\n"
              "To: Someone With A Rather Long Name Indeed\nSender: Andy Tester\n\n" +
                  std::string(third) + "Subject: Second conference\nTo: All\nSender: Sys Op\n\n");
    reopen("VERT.QWK");
    LetterList& again = openArea(0);
    ASSERT_EQ(again.count(), 3);
    EXPECT_EQ(again.header(0).to(), "Someone With A Rather Long Name Indeed");
    EXPECT_EQ(again.header(0).subject(),
              "A subject line that is clearly longer than twenty-five characters");
    EXPECT_EQ(again.header(0).text(),
              "Long header fields force extended lines.\nCaf\x82 na\x8Bve.");
    EXPECT_EQ(again.header(2).subject(), "New one");
}

// Hosts open the reply file by the exact name "<BBSID>.MSG" inside "<BBSID>.REP".
TEST_F(QwkTest, ReplyPacketsHaveTheUpperCaseNamesHostsOpen) {
    QwkPacketBuilder p;
    p.bbsId("myBbs").conference(0, "Main").letter({.text = "a"});
    makePacket(p, "MYBBS.QWK");
    // A packet of an earlier version, in lower case throughout.
    qwk::ReplyFields old;
    old.to = "All";
    old.from = "Joe User";
    old.subject = "Written before";
    old.date = "01-07-26 12:30";
    // The old packet is put together by hand, a banner block followed by one reply, because the
    // current code would write it under upper-case names.
    env_.dir().write("oldreply/mybbs.msg",
                     qwk::replyBanner("myBbs") + qwk::replyBlocks(old, "old text\n"));
    // Option -j stores the bare file name without a folder, so the member is named mybbs.msg.
    test::ProcessResult r = test::runProcess(
        "cd " + test::shellQuote((env_.dir() / "oldreply").string()) + " && zip -q -j " +
        test::shellQuote((env_.dir() / "reply" / "mybbs.rep").string()) + " mybbs.msg");
    ASSERT_EQ(r.status, 0) << r.output;

    open("MYBBS.QWK");
    EXPECT_EQ(env_.mgr().archiver().infReplyExtension("myBbs.inf"), "REP");
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).text(), "old text");
    letters_.reset();
    addReply(1, "All", "Written now", "new text\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    // The folder must hold one file afterwards. Where file names differ by letter case, mybbs.rep
    // could otherwise remain beside MYBBS.REP and leave two reply packets for the same board.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(env_.dir() / "reply"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"MYBBS.REP"});
    const fs::path rep = env_.dir() / "reply" / "MYBBS.REP";
    EXPECT_EQ(test::runProcess("unzip -Z1 " + test::shellQuote(rep.string())).output,
              "MYBBS.MSG\n");
    // The upper case is for file names alone. The banner block still gives the id as control.dat
    // spells it.
    EXPECT_EQ(zipMember(rep, "MYBBS.MSG").substr(0, 6), "myBbs ");
    reopen("MYBBS.QWK");
    EXPECT_EQ(subjects(0), (std::vector<std::string>{"Written before", "Written now"}));
}

// Fields too long for the header block travel in full in lines at the top of a plain QWK reply,
// and reading the packet back gives the full fields and the text without those lines.
TEST_F(QwkTest, PlainQwkRepliesCarryLongFieldsInExtendedLines) {
    QwkPacketBuilder p;
    p.bbsId("PLAIN").user("Joe User").conference(0, "Main").conference(1, "Email");
    p.letter({.text = "a"});
    makePacket(p, "PLAIN.QWK");
    open("PLAIN.QWK");
    const std::string address = "someone.with.a.long.name@example.org.uk";  // 39 characters
    const std::string longFrom = "Joe User Of The Very Long Name";
    struct Case {
        const char* why;
        std::string from, to, subject;
        std::string lines;  // at the top of the written text, line ends as 0xE3
    } cases[] = {
        {"short fields", "Joe User", "All", "Short", ""},
        {"long address", "Joe User", address, "Mail", "To: " + address + "\xE3\xE3"},
        {"long sender and subject", longFrom, "All", kLongSubject,
         "From: " + longFrom + "\xE3Subject: " + kLongSubject + "\xE3\xE3"},
        {"exactly 25 characters fit", "Joe User", std::string(25, 't'), std::string(25, 's'), ""},
    };
    for (const Case& c : cases) {
        // The fixture's addReply() has a fixed sender, so the area list is called directly here.
        // The 5 is the length of "Body\n".
        std::string file = env_.writeWorkFile("reply" + std::to_string(++replies_), "Body\n");
        areas().addReply(2, c.from, c.to, c.subject, 0, 0, nullptr, std::nullopt, std::nullopt,
                         file, 5);
    }
    ASSERT_TRUE(areas().storeReplyPacket());
    std::optional<std::vector<qwk::ReplyRecord>> written =
        qwk::parseReplyFile(zipMember(env_.dir() / "reply" / "PLAIN.REP", "PLAIN.MSG"));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), std::size(cases));
    std::string msg = zipMember(env_.dir() / "reply" / "PLAIN.REP", "PLAIN.MSG");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.why);
        const std::uint64_t header = (*written)[i].headerOffset;
        // The header fields hold the first 25 characters (read back without trailing blanks).
        auto field = [](const std::string& value) {
            std::string cut = value.substr(0, 25);
            return cut.substr(0, cut.find_last_not_of(' ') + 1);
        };
        EXPECT_EQ((*written)[i].to, field(c.to));
        EXPECT_EQ((*written)[i].from, field(c.from));
        EXPECT_EQ((*written)[i].subject, field(c.subject));
        // The text starts one block behind its header. Comparing from its first byte shows both
        // that the extended lines stand at the top and that the two short cases have none.
        EXPECT_EQ(msg.substr(header + 128, c.lines.size() + 5), c.lines + "Body\xE3");
    }
    reopen("PLAIN.QWK");
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.why);
        LetterHeader& h = replies.header(static_cast<int>(i));
        // The text is read first, as the long fields are completed from the lines that reading
        // removes.
        EXPECT_EQ(h.text(), "Body");
        EXPECT_EQ(h.to(), c.to);
        EXPECT_EQ(h.from(), c.from);
        EXPECT_EQ(h.subject(), c.subject);
    }
}

TEST_F(QwkTest, QwkeRepliesAreWrittenPackedAndReadBack) {
    makePacket(samplePacket());
    open();
    const std::string longTo = "A Recipient Name Of Thirty Chr";
    NetAddress fido;
    fido.set("2:250/7");
    NetAddress mail;
    mail.set("someone@example.org");
    // Areas 5, 4 and 3 are the Chat, Fidonet and Internet conferences of the sample, so there is
    // one reply for each way of addressing: a long name, a node address and an e-mail address.
    addReply(5, longTo, "Re: short", "Hello there\n");
    addReply(4, "Far Node", "Netmail reply", "Fido text\n", &fido);
    // This text has no line end of its own, and one is expected after it in the file. With the 25
    // bytes of the address lines it takes 154 bytes, so it runs over into a second block.
    addReply(3, "Someone", "By mail", std::string(128, 'm'), &mail);
    ASSERT_TRUE(areas().storeReplyPacket());
    const fs::path rep = env_.dir() / "reply" / "TESTQWK.REP";
    std::string msg = zipMember(rep, "TESTQWK.MSG");
    ASSERT_EQ(msg.size() % 128, 0u);
    EXPECT_EQ(msg.substr(0, 8), "TESTQWK ");
    // Block 0 is the banner and block 1 the first header, with To at offset 21. The text starts at
    // 256 with the full name in a line of 35 bytes: "To: ", 30 characters and the 0xE3 line end.
    EXPECT_EQ(msg.substr(128 + 21, 25), longTo.substr(0, 25));
    EXPECT_EQ(msg.substr(256, 35), "To: " + longTo + "\xE3");
    std::size_t second = msg.find("Netmail reply");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(msg.substr(msg.find("@2:250/7"), 8), "@2:250/7");
    EXPECT_NE(msg.find("INTERNET"), std::string::npos);
    EXPECT_NE(msg.find("To: someone@example.org\xE3\xE3" + std::string(128, 'm') + "\xE3"),
              std::string::npos);

    reopen();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 3);
    EXPECT_EQ(replies.header(0).to(), longTo);
    EXPECT_EQ(replies.header(0).globalArea(), 5);
    EXPECT_EQ(replies.header(0).text(), "Hello there");
    EXPECT_EQ(replies.header(1).subject(), "Netmail reply");
    EXPECT_EQ(replies.header(1).address().format(false).value_or(""), "2:250/7");
    EXPECT_EQ(replies.header(1).text(), "Fido text");
    // The header keeps INTERNET as its To after reading back; the real recipient is in the
    // address, taken from the "To:" line.
    EXPECT_EQ(replies.header(2).to(), "INTERNET");
    EXPECT_EQ(replies.header(2).address().format(true).value_or(""), "someone@example.org");
    EXPECT_EQ(replies.header(2).text(), std::string(128, 'm'));
    EXPECT_TRUE(replies.header(2).latin1());

    // Deleting every reply removes the packet.
    letters_.reset();
    // Going from the last reply to the first keeps the remaining numbers valid, whatever a
    // deletion does to those behind it.
    for (int n = 3; n >= 1; --n) areas().deleteReply(n);
    ASSERT_TRUE(areas().storeReplyPacket());
    EXPECT_FALSE(fs::exists(rep));
}

// A host whose HEADERS.DAT marks letters UTF-8 takes UTF-8 replies: they are marked so in the
// reply packet's HEADERS.DAT, with the fields whole, and read back as written. A packet without
// the mark keeps the console set.
TEST_F(QwkTest, UtfEightHostsGetUtfEightRepliesMarkedInHeadersDat) {
    // "Grüße — ✓ ж 日本"
    const std::string world =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x94 \xE2\x9C\x93 \xD0\xB6 "
        "\xE6\x97\xA5\xE6\x9C\xAC";
    // The two passes differ in the value of the "Utf8:" line alone, so the answer of takesUtf8()
    // has to come from it and not from the section being there.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        QwkPacketBuilder p;
        p.bbsId("TESTQWK").qwke().conference(1, "Chat");
        test::QwkTestLetter l;
        l.conference = 1;
        l.text = "Hello\n";
        p.letter(l);
        const std::string headers =
            qwk::headersSection(p.headerOffset(0), {marked ? "Utf8: true" : "Utf8: false"}, true);
        makePacket(p, "TESTQWK.QWK", {{"HEADERS.DAT", headers}});
        open();
        const int chat = areaOfConference(1);
        ReplyDriver* reply = env_.mgr().driverSet()->replyDriver();
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(reply->takesUtf8(chat), marked);
        if (!marked) {
            // A restart at the end of either branch gives the next pass an environment without the
            // state of this one.
            env_.restart();
            continue;
        }
        const std::string text = world + "\n";
        const std::string file = env_.writeWorkFile("reply-utf8", text);
        // The last argument says that the text and fields are UTF-8. The fixture's addReply() does
        // not pass it, so the area list is called directly.
        areas().addReply(chat, "J\xC3\xB6rg", "All", "Re: " + world, 0, 0, nullptr, std::nullopt,
                         std::nullopt, file, static_cast<int>(text.size()), true);
        ASSERT_TRUE(areas().storeReplyPacket());
        const fs::path rep = env_.dir() / "reply" / "TESTQWK.REP";
        EXPECT_EQ(zipMember(rep, "HEADERS.DAT"),
                  "[80]\nUtf8: true\nSender: J\xC3\xB6rg\nTo: All\nSubject: Re: " + world + "\n\n");
        // Line ends in the text are written as 0xE3 for UTF-8 replies too, while the characters go
        // out byte for byte.
        EXPECT_NE(zipMember(rep, "TESTQWK.MSG").find(world + "\xE3"), std::string::npos);

        reopen();
        LetterList& replies = openArea(0);
        ASSERT_EQ(replies.count(), 1);
        EXPECT_EQ(replies.header(0).subject(), "Re: " + world);
        EXPECT_EQ(replies.header(0).from(), "J\xC3\xB6rg");
        EXPECT_EQ(replies.header(0).text(), world);
        EXPECT_EQ(replies.header(0).textEncoding().kind, TextEncoding::Kind::Utf8);
        letters_.reset();
        // The reply is deleted and the store repeated, which removes the reply packet, so that
        // nothing of it is left for the next pass.
        areas().deleteReply(1);
        ASSERT_TRUE(areas().storeReplyPacket());
        env_.restart();
    }
}

TEST_F(QwkTest, QwkeOfflineConfigurationTravelsInTodoorExt) {
    makePacket(samplePacket());
    open();
    areas().setCurrent(6);  // "Not Subscribed"
    areas().toggleAdd(false);
    areas().setCurrent(5);  // "Chat", active
    areas().toggleDrop(false);
    areas().setCurrent(2);  // active: adding it asks for nothing
    areas().toggleAdd(false);
    ASSERT_TRUE(areas().storeReplyPacket());
    const fs::path rep = env_.dir() / "reply" / "TESTQWK.REP";
    // The lines follow the order of the areas, not that of the requests: conference 3 comes first
    // although 4 was toggled first. Area 2 is active already and gets no line.
    EXPECT_EQ(zipMember(rep, "TODOOR.EXT"), "AREA 3 D\r\nAREA 4 a\r\n");
    reopen();
    EXPECT_TRUE(areas().header(6).isAdded());
    EXPECT_TRUE(areas().header(5).isDropped());
    EXPECT_FALSE(areas().header(2).hasFlag(AREA_ADD | AREA_DROP));
    EXPECT_EQ(areas().header(0).letterCount(), 0);
}

TEST_F(QwkTest, QwkControlLettersAreWrittenOnceAndReadBackAsMarks) {
    QwkPacketBuilder p;
    p.bbsId("PLAIN").user("Joe User");
    p.conference(0, "Main").conference(5, "Empty");
    p.letter({.conference = 0, .subject = "Hello", .text = "a"});
    makePacket(
        p, "PLAIN.QWK",
        {{"DOOR.ID", "CONTROLNAME = DOORBOT\r\nCONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n"}});
    open("PLAIN.QWK");
    areas().setCurrent(2);  // "Empty", not active
    areas().toggleAdd(false);
    areas().setCurrent(1);  // "Main", active
    areas().toggleDrop(false);
    // In contrast to QWKE, the requests become letters to the control name, with ADD or DROP as
    // the subject. They count as replies in area 0.
    ASSERT_TRUE(areas().storeReplyPacket());
    ASSERT_TRUE(areas().storeReplyPacket());  // a second save sends nothing twice
    EXPECT_EQ(areas().header(0).letterCount(), 2);
    std::string msg = zipMember(env_.dir() / "reply" / "PLAIN.REP", "PLAIN.MSG");
    // One banner block and two headers: the control letters have no text block. Conference 0 comes
    // first with its DROP, although the ADD for conference 5 was asked for earlier.
    ASSERT_EQ(msg.size(), 3u * 128);
    EXPECT_EQ(msg.substr(128 + 21, 7), "DOORBOT");
    EXPECT_EQ(msg.substr(128 + 46, 8), "Joe User");
    EXPECT_EQ(msg.substr(128 + 71, 5), "DROP ");
    // The conference number is two bytes at offset 123, low byte first, so 5 is "\5\0". The length
    // is given because a string made from the literal alone would end at its first zero byte.
    EXPECT_EQ(msg.substr(128 + 123, 2), std::string("\0\0", 2));
    EXPECT_EQ(msg.substr(256 + 71, 4), "ADD ");
    EXPECT_EQ(msg.substr(256 + 123, 2), std::string("\5\0", 2));
    reopen("PLAIN.QWK");
    EXPECT_TRUE(areas().header(2).isAdded());
    EXPECT_TRUE(areas().header(1).isDropped());
    EXPECT_EQ(areas().header(0).letterCount(), 2);
}

TEST_F(QwkTest, RepliesCanBeEditedFromTheReplyInformation) {
    makePacket(samplePacket());
    open();
    addReply(5, "All", "Stored", "kept\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    letters_.reset();
    env_.mgr().close();
    // Without the packet the reply can be reached through the .inf file alone, which was left by
    // the earlier open and has to carry the conferences.
    fs::remove(env_.dir() / "packet" / "TESTQWK.QWK");
    ASSERT_TRUE(fs::exists(env_.dir() / "inf" / "TESTQWK.inf"));
    ASSERT_TRUE(env_.mgr().openReplyInfo("TESTQWK.inf")) << env_.mgr().errorText();
    EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "QWKE");
    ASSERT_EQ(areas().count(), 6);  // no personal area without the packet
    EXPECT_EQ(areas().letterCount(4), 0);
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    // The personal area is missing, so Chat is area 4 now and not 5, and the stored reply has to
    // be matched to it anew.
    EXPECT_EQ(replies.header(0).globalArea(), 4);
    EXPECT_EQ(replies.header(0).text(), "kept");
}

TEST_F(QwkTest, DamagedReplyPacketKeepsTheOpenFromReplacingIt) {
    QwkPacketBuilder p;
    p.bbsId("BROKEN").conference(0, "Main");
    makePacket(p, "BROKEN.QWK");
    // The banner block is whole, but the 60 bytes after it are too few for a header. The open has
    // to fail and leave the file where it is; otherwise a later save could put a new packet in the
    // place of replies that were never read.
    env_.dir().write("replybuild/BROKEN.MSG", std::string(128, ' ') + std::string(60, 'x'));
    test::ProcessResult r = test::runProcess(
        "cd " + test::shellQuote((env_.dir() / "replybuild").string()) + " && zip -q -j " +
        test::shellQuote((env_.dir() / "reply" / "BROKEN.rep").string()) + " BROKEN.MSG");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(openFailure("BROKEN.QWK"), "Could not get reply.");
    EXPECT_TRUE(fs::exists(env_.dir() / "reply" / "BROKEN.rep"));
    EXPECT_TRUE(fs::is_empty(env_.path("upwork")));
}

}  // namespace
}  // namespace tessa

namespace tessa {
namespace {

// Stops the scan of messages.dat at its first report when STOP; counts its reports.
class ScanSink : public ProgressSink {
  public:
    explicit ScanSink(bool stop) : stop_(stop) {}
    bool begin(const std::string& what, std::uint64_t total, ProgressUnit, bool) override {
        // One sink gets the reports of different operations. Those with another title are let
        // through, so a stop can come from the scan alone and the counters hold nothing else.
        scanning_ = what == "Reading messages.dat";
        if (scanning_) scanTotal = total;
        return true;
    }
    bool step(std::uint64_t done, std::uint64_t letters) override {
        if (!scanning_) return true;
        ++scanSteps;
        lastDone = done;
        lastLetters = letters;
        // Returning false is the request to stop. The counters are set before it, so the report
        // that caused the stop is counted too.
        return !stop_;
    }
    void end() override { scanning_ = false; }
    int scanSteps = 0;
    std::uint64_t scanTotal = 0, lastDone = 0, lastLetters = 0;

  private:
    bool stop_;
    bool scanning_ = false;
};

// Three letters of twelve megabytes: the scan without indexes reports as it passes them.
QwkPacketBuilder largePacket() {
    QwkPacketBuilder p;
    // The index files are left out because the scan to be measured is the walk over messages.dat
    // that takes their place.
    p.bbsId("TESTQWK").user("Joe User").conference(0, "Main Board").indexes(false, false);
    std::string text;
    while (text.size() < (12u << 20)) text += "A line of a very long letter.\n";
    for (int i = 1; i <= 3; ++i) p.letter({.conference = 0, .number = i, .text = text});
    return p;
}

TEST_F(QwkTest, AScanOfMessagesDatReportsAndStopsWhenAsked) {
    makePacket(largePacket());
    ScanSink stopping(true);
    env_.mgr().setProgressSink(&stopping);
    // A stopped open counts as a failed one, with its own error text. There is exactly one report,
    // since nothing more may come after the request to stop, and no area list is left behind.
    EXPECT_EQ(openFailure(), ERR_STOPPED);
    EXPECT_EQ(stopping.scanSteps, 1);
    EXPECT_EQ(env_.mgr().areaList(), nullptr);

    ScanSink patient(false);
    env_.mgr().setProgressSink(&patient);
    open();
    // The sinks are local to the test while the manager belongs to the fixture and lives longer,
    // so the pointer is cleared before they go.
    env_.mgr().setProgressSink(nullptr);
    EXPECT_EQ(areas().letterCount(1), 3);
    EXPECT_GE(patient.scanSteps, 1);
    // The total is the size of messages.dat in bytes: three texts of at least 12 MiB each plus
    // banner and headers, so more than 36 MiB. The last report comes before the end of the file
    // and so stays below it.
    EXPECT_GT(patient.scanTotal, 36u << 20);
    EXPECT_LT(patient.lastDone, patient.scanTotal);
    EXPECT_GE(patient.lastLetters, 1u);
}

}  // namespace
}  // namespace tessa
