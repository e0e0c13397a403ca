// Blue Wave packets through the MailManager: areas, letters and texts of a packet zipped with
// the real zip, statuses kept in the packet, replies and offline configuration written, packed
// and read back, reply information, and damaged or hostile packets.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "drivers/bluewave/bluewave.h"
#include "drivers/bluewave/bluewave_records.h"
#include "drivers/bluewave/bluewave_reply_records.h"

#include "tests/drivers/script_samples.h"
#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/mail_environment.h"
#include "tests/support/packet_test.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::BlueWavePacketBuilder;
using test::BlueWavePacketFiles;

// Each test writes packet files into a folder, zips them into the packet directory and opens the
// archive through the mail manager, with this table as the known formats. Replies leave through
// storeReplyPacket and come back when the packet is opened again; reply packets made by hand enter
// the same way from replybuild. Areas are addressed by global number: 0 holds the replies, 1 the
// personal letters when that option is on, and the packet's own areas follow, so they move down by
// one without it.
const FormatEntry kFormats[] = {
    {"Blue Wave", bluewave::recognize, bluewave::makeDrivers, DRV_PERSONAL_STATUS | DRV_QP},
};

class BlueWaveTest : public test::PacketTest {
  protected:
    BlueWaveTest() : PacketTest("TESTBW.SU0", kFormats) {
        // Tests write into these folders and zip them whole, so they have to exist before the
        // first file is written.
        for (const char* sub : {"build", "replybuild"}) fs::create_directory(dir_ / sub);
        // Set before any packet is opened, as the option decides the area numbers; a test that
        // wants it off sets it again ahead of open().
        env_.options().set(Opt::PersonalArea, "Yes");
    }

    // Zips every file of the folder FROM of the home into TARGET.
    void zipFolder(const std::string& from, const fs::path& target) {
        test::zipFolder(dir_ / from, target);
    }

    // Writes the packet files of BUILDER (with the bulletin files) and zips them into the
    // packet directory as NAME.
    void makePacket(const BlueWavePacketBuilder& builder, const std::string& name = "TESTBW.SU0") {
        // Emptied first, since the whole folder is zipped and files of an earlier packet would end
        // up in the new one.
        fs::remove_all(dir_ / "build");
        fs::create_directory(dir_ / "build");
        builder.writeTo(dir_ / "build");
        dir_.write("build/BULLETIN.TXT", "Welcome bulletin\r\n");
        dir_.write("build/NEWFILES.TXT", "New files\r\n");
        // An archive already there under this name is not removed here; a test that makes the same
        // name repeatedly removes it between rounds.
        zipFolder("build", dir_ / "packet" / name);
    }

    // The names of the members of the zip file PATH.
    std::string zipMembers(const fs::path& path) {
        // unzip -Z1 prints one member name per line, so a search for a name with a newline behind
        // it matches only where a member name ends.
        return test::runProcess("unzip -Z1 " + test::shellQuote(path.string())).output;
    }

    // A reference into the environment of the base class, which is built earlier and destroyed
    // later than this member. The constructor body above can already use it.
    const test::TempDir& dir_ = env_.dir();
};

using test::AreaRow;

// Rows stand in global order. The last two numbers are the letters of an area and those among them
// addressed to the user: GENERAL has 3 and 1, NETMAIL 1 and 1, and the personal area gathers these
// two, giving 2 and 2.
const AreaRow kSampleAreas[] = {
    {"REPLY", "REPLY", "Letters written by you", "Blue Wave Replies", 0x12, 0, 0},
    {"PERS", "PERSONAL", "Letters addressed to you", "Blue Wave Personal", 0x91, 2, 2},
    {"1", "NETMAIL", "Fidonet Netmail", "Blue Wave", AREA_ACTIVE | AREA_NETMAIL, 1, 1},
    {"2", "GENERAL", "General Chat", "Blue Wave", AREA_ACTIVE, 3, 1},
    {"3", "COMP.LANG.C", "comp.lang.c", "Blue Wave", AREA_ACTIVE | AREA_INTERNET | AREA_LATIN1, 1,
     0},
    {"4", "ANNOUNCE", "Read Only Announcements", "Blue Wave", AREA_ACTIVE | AREA_READONLY, 1, 0},
    {"5", "EMPTY", "Nothing Here", "Blue Wave", AREA_READONLY, 0, 0},
};

// An expected letter, found by the global number of its area and its index there from 0. Area 1 of
// the packet is therefore 2 here, because the replies and the personal area come before it.
struct LetterRow {
    int area;  // global
    int index;
    const char* from;
    const char* to;
    const char* subject;
    int msgNumber;
    int replyTo;
    int attributes;
    const char* address;  // "" when none
    bool latin1;
    const char* text;
};

// The first text is split behind \x01 because a hex escape takes in every hex digit that follows,
// and the F of FMPT is one. Its FMPT 3 agrees with the point in 2:250/7.3, and the address of the
// third row is the one in its origin line.
const LetterRow kSampleLetters[] = {
    {2, 0, "Ann Other", "Joe User", "Netmail for you", 10, 0, 0x101, "2:250/7.3", false,
     "Hi Joe,\nprivate words.\n\x01"
     "FMPT 3"},
    {3, 0, "Sam Sysop", "All", "Welcome", 100, 0, 0, "", false,
     "Welcome to the board.\nSecond line \xb0\xb1\xb2 box \xc9\xcd\xbb."},
    {3, 1, "Joe User", "Sam Sysop", "Re: Welcome", 101, 100, 0, "2:250/8.4", false,
     "Thanks!\n\n--- Some Door\n * Origin: Far Away (2:250/8.4)"},
    {3, 2, "Bob", "JOEY", "For the alias", 102, 0, 0, "", false, "Hello alias."},
    {4, 0, "someone@example.org", "All", "Pointers", 5, 0, 0, "", true, "Caf\xe9 text in Latin-1."},
    {5, 0, "Sam Sysop", "All", "Rules", 1, 0, 0, "", false, "Be nice."},
};

TEST_F(BlueWaveTest, OpensEveryAreaAndLetterOfAZippedPacket) {
    makePacket(test::sampleBlueWavePacket());
    open();
    EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "Blue Wave");
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), 5);
    // The reply area, the personal area and the five of the packet.
    ASSERT_EQ(env_.areas().count(), 7);
    test::expectAreas(env_.areas(), kSampleAreas, {35, 71});
    for (const LetterRow& row : kSampleLetters) {
        LetterList& list = openArea(row.area);
        SCOPED_TRACE(row.subject);
        // Stops the test at a list that is too short, before header() is asked for a letter that
        // does not exist.
        ASSERT_LT(row.index, list.count());
        LetterHeader& h = list.header(row.index);
        EXPECT_EQ(h.index(), row.index);
        EXPECT_EQ(h.from(), row.from);
        EXPECT_EQ(h.to(), row.to);
        EXPECT_EQ(h.subject(), row.subject);
        EXPECT_EQ(h.date(), "12 Mar 24  10:20:30");
        EXPECT_EQ(h.msgNumber(), row.msgNumber);
        EXPECT_EQ(h.replyTo(), row.replyTo);
        EXPECT_EQ(h.attributes(), row.attributes);
        // The text has to be read ahead of the address check below, which expects the corrected
        // address.
        EXPECT_EQ(h.text(), row.text);
        // The text may correct the sender's address (origin line, FMPT kludge).
        EXPECT_EQ(h.address().format(false).value_or(""), row.address);
        EXPECT_EQ(h.latin1(), row.latin1);
    }
    LetterList& personal = openArea(1);
    ASSERT_EQ(personal.count(), 2);
    EXPECT_EQ(personal.header(0).subject(), "Netmail for you");
    EXPECT_EQ(personal.header(0).globalArea(), 2);
    EXPECT_EQ(personal.header(1).subject(), "For the alias");
    // A letter in the personal area still knows where it came from: this one is index 1 here, but
    // index 2 of global area 3.
    EXPECT_EQ(personal.header(1).globalArea(), 3);
    EXPECT_EQ(personal.header(1).index(), 2);
    // The letter is written to JOEY while the alias is Joey, so case does not count in the
    // comparison.
    EXPECT_TRUE(personal.header(1).isPersonal());
    EXPECT_FALSE(openArea(3).header(0).isPersonal());

    EXPECT_STREQ(options().get(Opt::LoginName), "Joe User");
    EXPECT_STREQ(options().get(Opt::AliasName), "Joey");
    EXPECT_STREQ(options().get(Opt::SysopName), "Sam Sysop");
    EXPECT_STREQ(options().get(Opt::SystemName), "Test Board");
    EXPECT_STREQ(options().get(Opt::FixedCharset), "Y");
    EXPECT_EQ(env_.mgr().bulletins(), (std::vector<std::string>{"BULLETIN.TXT", "NEWFILES.TXT"}));
    EXPECT_TRUE(env_.mgr().driverSet()->hasOfflineConfig());
}

TEST_F(BlueWaveTest, LettersInEveryScriptKeepTheirBytesAndNameTheirEncoding) {
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    // The rows are split over an echo area and an Internet one, because the kind of the area has a
    // part in how a letter's bytes are shown.
    test::BlueWaveArea fido = test::blueWaveArea("6", "SCRIPTS", "Scripts");
    test::BlueWaveArea news = test::blueWaveArea("7", "NEWS.SCRIPTS", "Scripts in news", 0x21, 1);
    std::uint16_t number = 1;
    for (const test::FidoRow& row : test::kFidoRows) {
        test::BlueWaveLetter letter;
        letter.from = "Someone";
        letter.to = "All";
        letter.subject = row.sample.utf8;
        letter.msgNumber = number++;
        letter.text = test::fidoText(row, "\r");
        (row.internet ? news : fido).letters.push_back(letter);
    }
    // push_back stores a copy, so the areas may join the packet only after all their letters are
    // in.
    p.areas.push_back(fido);
    p.areas.push_back(news);
    makePacket(p);
    open();
    // The rows are walked in the order in which they were added, so one counter per area is enough
    // to find each letter. Only the counter of the area just used moves on.
    int fidoIndex = 0;
    int newsIndex = 0;
    for (const test::FidoRow& row : test::kFidoRows) {
        SCOPED_TRACE(std::string(row.sample.name) + " " + row.chrs);
        LetterList& list = openArea(areaOf(row.internet ? "NEWS.SCRIPTS" : "SCRIPTS"));
        // An Internet area's letters are shown in ISO-8859-1 where the terminal is not UTF-8.
        test::expectFidoLetter(list.header(row.internet ? newsIndex++ : fidoIndex++), row,
                               row.internet);
    }
}

TEST_F(BlueWaveTest, WithoutPersonalAreaAndWithOfflineConfigurationRefused) {
    env_.options().set(Opt::PersonalArea, "No");
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    // With this bit set the packet refuses offline configuration; the unchanged sample packet
    // allows it.
    p.controlFlags = 0x1;
    makePacket(p);
    open();
    // One area fewer than in the sample with a personal area: NETMAIL moves from 2 to 1 and
    // GENERAL from 3 to 2.
    ASSERT_EQ(env_.areas().count(), 6);
    EXPECT_EQ(env_.areas().tag(1), "NETMAIL");
    EXPECT_EQ(openArea(2).header(2).subject(), "For the alias");
    // The personal mark belongs to the letter and does not need a personal area to exist.
    EXPECT_TRUE(openArea(2).header(2).isPersonal());
    EXPECT_FALSE(env_.mgr().driverSet()->hasOfflineConfig());
}

TEST_F(BlueWaveTest, AreaTitlesInUtf8AreUtf8AndOthersKeepTheConsoleSet) {
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    p.areas.push_back(test::blueWaveArea("6", "KAFFEE", "Caf\xC3\xA9 \xC3\x96kologie"));
    // Byte 82 can only continue a UTF-8 character, never begin one, and C9 would need a
    // continuation byte where CD stands. The title therefore cannot be UTF-8.
    p.areas.push_back(test::blueWaveArea("7", "BOXES", "Caf\x82 \xC9\xCD\xBB"));
    makePacket(p);
    open();
    EXPECT_EQ(env_.areas().textEncoding(areaOf("KAFFEE")), TextEncoding::utf8(false));
    EXPECT_EQ(env_.areas().description(areaOf("KAFFEE")), "Caf\xC3\xA9 \xC3\x96kologie");
    EXPECT_EQ(env_.areas().textEncoding(areaOf("BOXES")), TextEncoding::console(false));
    // Plain ASCII is valid UTF-8 as well, yet this title keeps the console set: only characters
    // beyond ASCII make a title count as UTF-8.
    EXPECT_EQ(env_.areas().textEncoding(areaOf("GENERAL")), TextEncoding::console(false));
}

TEST_F(BlueWaveTest, ReadStatusesAreKeptInThePacket) {
    makePacket(test::sampleBlueWavePacket());
    open();
    LetterList& general = openArea(3);
    general.header(1).markRead();
    general.header(2).setMarked(true);
    EXPECT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    EXPECT_NE(zipMembers(dir_ / "packet" / "TESTBW.SU0").find("TESTBW.xti"), std::string::npos);
    reopen();
    LetterList& again = openArea(3);
    EXPECT_FALSE(again.header(0).isRead());
    EXPECT_TRUE(again.header(1).isRead());
    // This letter was marked but never read, so exactly two bits come back: the mark, and the
    // personal bit it has for being addressed to the alias.
    EXPECT_EQ(again.header(2).statusWord(), STATUS_PERSONAL | STATUS_MARKED);
    // A letter to the user that nobody touched carries the personal bit alone.
    EXPECT_EQ(openArea(2).header(0).statusWord(), STATUS_PERSONAL);
}

TEST_F(BlueWaveTest, RepliesNetmailAndSubscriptionsSurviveTheRoundTrip) {
    makePacket(test::sampleBlueWavePacket());
    open();
    int general = areaOf("GENERAL"), netmail = areaOf("NETMAIL");
    // 100 is the number of the letter answered, and 17 is the size of the work file in bytes: 12
    // for the first line and 5 for the second, line ends included.
    env_.areas().addReply(general, "Joe User", "Sam Sysop", "Re: Welcome", 100, 0, nullptr,
                          std::nullopt, std::nullopt,
                          env_.writeWorkFile("2.001", "Thanks Sam.\nBye.\n"), 17);
    NetAddress to;
    to.set("2:250/7.3");
    // Netmail needs a destination, where the echo reply above passes a null pointer. The received
    // attribute is put in so that the check after reopening can show it is gone.
    env_.areas().addReply(netmail, "Joe User", "Ann Other", "Private answer", 10,
                          ATTR_PRIVATE | ATTR_CRASH | ATTR_RECEIVED, &to, std::nullopt,
                          std::nullopt, env_.writeWorkFile("1.001", "Only for you.\n"), 14);
    // Both toggles work on the current area, so each needs its setCurrent first. ANNOUNCE is
    // active and can be dropped; EMPTY is not and can be added.
    env_.areas().setCurrent(areaOf("ANNOUNCE"));
    env_.areas().toggleDrop(false);
    env_.areas().setCurrent(areaOf("EMPTY"));
    env_.areas().toggleAdd(false);
    ASSERT_TRUE(env_.areas().storeReplyPacket());

    // Doors look for the packet and its indexes under their upper-case names.
    const fs::path packet = dir_ / "reply" / "TESTBW.NEW";
    ASSERT_EQ(test::runProcess("ls " + test::shellQuote((dir_ / "reply").string())).output,
              "TESTBW.NEW\n");
    // Sorting takes the order of the archive out of the comparison, and the C locale puts digits
    // ahead of capitals whatever the machine's language settings are.
    EXPECT_EQ(
        test::runProcess("unzip -Z1 " + test::shellQuote(packet.string()) + " | LC_ALL=C sort")
            .output,
        "1.001\n2.001\nTESTBW.NET\nTESTBW.OLC\nTESTBW.PDQ\nTESTBW.UPI\nTESTBW.UPL\n");
    // Storing the packet leaves no work file behind.
    EXPECT_TRUE(fs::is_empty(env_.path("upwork")));

    // The stored texts have CR LF line ends; the OLC subscribes exactly the kept areas.
    fs::create_directory(dir_ / "check");
    ASSERT_EQ(test::runProcess("unzip -qq -o " + test::shellQuote(packet.string()) + " -d " +
                               test::shellQuote((dir_ / "check").string()))
                  .status,
              0);
    EXPECT_EQ(dir_.read(dir_ / "check" / "2.001"), "Thanks Sam.\r\nBye.\r\n");
    std::string olc = dir_.read(dir_ / "check" / "TESTBW.OLC");
    // ANNOUNCE is absent because it was dropped, and EMPTY is present because it was added. The
    // sections follow the order of the areas, so the whole file can be compared as one string.
    EXPECT_EQ(olc, bluewave::olcGlobalSection() + bluewave::olcAreaSection("NETMAIL") +
                       bluewave::olcAreaSection("GENERAL") +
                       bluewave::olcAreaSection("COMP.LANG.C") + bluewave::olcAreaSection("EMPTY"));
    std::string pdq = dir_.read(dir_ / "check" / "TESTBW.PDQ");
    // 678 bytes and 21 more for each of the four subscribed areas make 762, so one area too many
    // or too few shows in the size.
    ASSERT_EQ(pdq.size(), 678u + 4 * 21);
    EXPECT_EQ(pdq.substr(0, 8), "KEYWORD1");
    // The explicit length 7 keeps the zero byte in the expected string; without it the string
    // would end at the sixth letter and the terminator would not be checked.
    EXPECT_EQ(pdq.substr(654, 7), std::string("secret\0", 7));
    EXPECT_EQ(pdq[675], 2);
    EXPECT_EQ(pdq[676], 0x14);
    std::string net = dir_.read(dir_ / "check" / "TESTBW.NET");
    // This index has no header, so its size tells that one record is in it: the netmail reply,
    // without the echo reply.
    ASSERT_EQ(net.size(), 232u);
    EXPECT_EQ(static_cast<unsigned char>(net[168]), 2);  // the user's node
    EXPECT_EQ(static_cast<unsigned char>(net[172]), 1);  // the user's net

    reopen();
    ASSERT_EQ(env_.areas().letterCount(0), 2);
    LetterList& replies = openArea(0);
    // Replies come back in the order in which they were added, the echo reply first.
    LetterHeader& echo = replies.header(0);
    EXPECT_EQ(echo.from(), "Joe User");
    EXPECT_EQ(echo.to(), "Sam Sysop");
    EXPECT_EQ(echo.subject(), "Re: Welcome");
    EXPECT_EQ(echo.replyTo(), 100);
    EXPECT_EQ(echo.area(), general);
    EXPECT_FALSE(echo.isPrivate());
    // The line end that closes the text is not part of what is read back, and CR LF has become a
    // plain newline again.
    EXPECT_EQ(echo.text(), "Thanks Sam.\nBye.");
    LetterHeader& mail = replies.header(1);
    EXPECT_EQ(mail.to(), "Ann Other");
    EXPECT_EQ(mail.area(), netmail);
    EXPECT_EQ(mail.replyTo(), 10);
    EXPECT_TRUE(mail.isPrivate());
    EXPECT_EQ(mail.attributes(), ATTR_PRIVATE | ATTR_CRASH);  // "Rcvd" is not a reply's
    EXPECT_EQ(mail.address().format(false).value_or(""), "2:250/7.3");
    EXPECT_EQ(mail.text(), "Only for you.");
    // Both flags are worked out from the configuration in the reply packet: ANNOUNCE is active but
    // has no section there, and EMPTY has a section but is not active.
    EXPECT_TRUE(env_.areas().hasFlag(AREA_DROP, areaOf("ANNOUNCE")));
    EXPECT_TRUE(env_.areas().hasFlag(AREA_ADD, areaOf("EMPTY")));
    EXPECT_FALSE(env_.areas().hasFlag(AREA_DROP | AREA_ADD, areaOf("GENERAL")));
}

TEST_F(BlueWaveTest, InternetMailReplyKeepsItsAddress) {
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    p.areas.push_back(test::blueWaveArea("6", "EMAIL", "Internet E-mail", 0x31, 1));
    makePacket(p);
    open();
    int email = areaOf("EMAIL");
    // The area is both netmail and Internet, and as with COMP.LANG.C the Latin-1 flag goes
    // together with the Internet one.
    EXPECT_EQ(env_.areas().flags(email), AREA_ACTIVE | AREA_NETMAIL | AREA_INTERNET | AREA_LATIN1);
    NetAddress to;
    to.set("someone@example.org");
    env_.areas().addReply(email, "Joe User", "Someone", "Mail", 0, 0, &to, std::nullopt,
                          std::nullopt, env_.writeWorkFile("6.001", "Caf\xe9\n"), 5);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    reopen();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).area(), email);
    EXPECT_TRUE(replies.header(0).latin1());
    // An Internet address has no zone, net and node to format, so it is compared as the text it
    // was set from.
    EXPECT_STREQ(replies.header(0).address().text(), "someone@example.org");
    // The byte E9 must pass through storing and reading without being converted to another
    // character set.
    EXPECT_EQ(replies.header(0).text(), "Caf\xe9");
}

TEST_F(BlueWaveTest, RepliesCanBeEditedFromTheReplyInformation) {
    makePacket(test::sampleBlueWavePacket());
    open();
    env_.areas().addReply(areaOf("GENERAL"), "Joe User", "All", "Hello", 0, 0, nullptr,
                          std::nullopt, std::nullopt, env_.writeWorkFile("2.001", "Hi all.\n"), 8);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    // The letter list is let go before the manager closes the packet it belongs to. Tests here
    // that close by hand all keep this order.
    letters_.reset();
    env_.mgr().close();
    ASSERT_TRUE(fs::exists(dir_ / "inf" / "TESTBW.inf"));
    // With the packet gone, the areas can only come from the reply information, and the replies
    // from the reply packet.
    fs::remove(dir_ / "packet" / "TESTBW.SU0");

    ASSERT_TRUE(env_.mgr().openReplyInfo("TESTBW.inf")) << env_.mgr().errorText();
    EXPECT_EQ(env_.areas().tag(1), "NETMAIL");  // no personal area
    // GENERAL is number 2 here as there is no personal area. It is known by its tag and settings,
    // but its letters went with the packet.
    EXPECT_EQ(env_.areas().letterCount(2), 0);
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).subject(), "Hello");
    EXPECT_EQ(replies.header(0).area(), 2);
    EXPECT_EQ(replies.header(0).text(), "Hi all.");
}

TEST_F(BlueWaveTest, OlderReplyIndexesAreReadAndWrittenAgainWithAllThree) {
    makePacket(test::sampleBlueWavePacket());
    bluewave::ReplyRecord echo;
    echo.from = "Joe User";
    echo.to = "All";
    echo.subject = "Old echo";
    echo.flags = bluewave::UPL_PRIVATE;
    echo.time = 1700000000;
    echo.fileName = "OLD1.TXT";
    // Written in lower case although the packet's area is GENERAL; the reply must still find its
    // area.
    echo.echoTag = "general";
    bluewave::ReplyRecord mail = echo;
    mail.subject = "Old netmail";
    // This replaces the private flag that came along with the copy of the echo reply; the two
    // flags are not combined.
    mail.flags = bluewave::UPL_IS_NETMAIL;
    mail.destZone = 2;
    mail.destNet = 250;
    mail.destNode = 7;
    mail.fileName = "OLD2.TXT";
    mail.echoTag = "NETMAIL";
    dir_.write("replybuild/TESTBW.UPI", bluewave::upiHeader() + bluewave::encodeUpiRecord(echo));
    dir_.write("replybuild/TESTBW.NET", bluewave::encodeNetRecord(mail, 1, 2, "x"));
    // The record names OLD1.TXT while the file is in lower case, so the text is found only if case
    // is ignored.
    dir_.write("replybuild/old1.txt", "echo text\r\n");
    dir_.write("replybuild/OLD2.TXT", "mail text\r\n");
    dir_.write("replybuild/TESTBW.REQ", "FILES.ZIP");  // a file request made elsewhere
    zipFolder("replybuild", dir_ / "reply" / "TESTBW.NEW");
    open();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 2);
    // The reply from the .NET index comes ahead of the one from the .UPI index, although the
    // latter was written first above.
    EXPECT_EQ(replies.header(0).subject(), "Old netmail");
    EXPECT_EQ(replies.header(0).area(), areaOf("NETMAIL"));
    EXPECT_EQ(replies.header(0).text(), "mail text");
    EXPECT_EQ(replies.header(1).subject(), "Old echo");
    EXPECT_EQ(replies.header(1).area(), areaOf("GENERAL"));
    EXPECT_TRUE(replies.header(1).isPrivate());
    EXPECT_EQ(replies.header(1).text(), "echo text");
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    // The packet found under its upper-case name is replaced, not joined by a second one.
    EXPECT_FALSE(fs::exists(dir_ / "reply" / "TESTBW.new"));
    std::string members = zipMembers(dir_ / "reply" / "TESTBW.NEW");
    // The .UPL index is new, as the packet came with only the other two. The text files carry the
    // names from their records, and the file request, which belongs to no reply, is carried over.
    for (const char* name :
         {"TESTBW.UPL", "TESTBW.UPI", "TESTBW.NET", "OLD1.TXT", "OLD2.TXT", "TESTBW.REQ"})
        EXPECT_NE(members.find(name), std::string::npos) << name << " in " << members;
}

TEST_F(BlueWaveTest, LowerCaseReplyPacketIsReadAndReplacedUnderTheDoorsName) {
    // A packet whose files are named in lower case, and a reply packet written that way.
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    // Only the names of the packet's files change to lower case; the reply packet is still
    // expected as TESTBW.NEW.
    p.fileBase = "testbw";
    p.packetId = "";
    makePacket(p);
    bluewave::ReplyRecord echo;
    echo.from = "Joe User";
    echo.to = "All";
    echo.subject = "Earlier reply";
    echo.fileName = "old1.txt";
    echo.echoTag = "GENERAL";
    dir_.write("replybuild/testbw.upl",
               bluewave::uplHeader("Joe User", "") + bluewave::encodeUplRecord(echo));
    dir_.write("replybuild/old1.txt", "earlier text\r\n");
    zipFolder("replybuild", dir_ / "reply" / "testbw.new");
    open();
    ASSERT_EQ(env_.areas().letterCount(0), 1);
    EXPECT_EQ(openArea(0).header(0).text(), "earlier text");
    // Two work files whose names differ only in case stay two files in the packet.
    env_.areas().addReply(areaOf("GENERAL"), "Joe User", "All", "First", 0, 0, nullptr,
                          std::nullopt, std::nullopt, env_.writeWorkFile("a.001", "one\n"), 4);
    env_.areas().addReply(areaOf("GENERAL"), "Joe User", "All", "Second", 0, 0, nullptr,
                          std::nullopt, std::nullopt, env_.writeWorkFile("A.001", "two\n"), 4);
    ASSERT_TRUE(env_.areas().storeReplyPacket());

    // A single entry shows that testbw.new was replaced and did not stay beside the new packet.
    EXPECT_EQ(test::runProcess("ls " + test::shellQuote((dir_ / "reply").string())).output,
              "TESTBW.NEW\n");
    std::string members = zipMembers(dir_ / "reply" / "TESTBW.NEW");
    for (const char* name : {"TESTBW.UPL\n", "TESTBW.UPI\n", "OLD1.TXT\n", "A.001\n"})
        EXPECT_NE(members.find(name), std::string::npos) << name << " in " << members;
    // The text of the earlier reply was renamed, not stored a second time under its old name.
    EXPECT_EQ(members.find("old1.txt"), std::string::npos) << members;
    reopen();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 3);
    EXPECT_EQ(replies.header(0).text(), "earlier text");
    // Had both work files been stored as A.001, one text would have overwritten the other and the
    // same words would appear twice here.
    EXPECT_EQ(replies.header(1).text(), "one");
    EXPECT_EQ(replies.header(2).text(), "two");
}

TEST_F(BlueWaveTest, OfflineConfigurationOfAnEarlierReplyPacket) {
    makePacket(test::sampleBlueWavePacket());
    // The lists name the areas that must carry the add or the drop flag; an area in neither list
    // must have neither flag. In the first case GENERAL is active and listed, so nothing changes
    // for it, EMPTY is listed but not active and is added, and the three active areas without a
    // section are dropped.
    struct Case {
        const char* why;
        std::string olc;
        std::vector<std::string> added, dropped;
    } cases[] = {
        {"lower-case yes with two areas",
         "[Global Mail Host Configuration]\r\nAreaChanges = yes\r\n\r\n[general]\r\nScan = "
         "ALL\r\n\r\n[EMPTY]\r\nScan = ALL\r\n",
         {"EMPTY"},
         {"NETMAIL", "COMP.LANG.C", "ANNOUNCE"}},
        {"no AreaChanges line", "[GENERAL]\r\nScan = ALL\r\n", {}, {}},
    };
    // The second case lists GENERAL alone, yet drops nothing: without the AreaChanges line the
    // sections do not count as a change of subscriptions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(dir_ / "replybuild");
        fs::create_directory(dir_ / "replybuild");
        fs::remove(dir_ / "reply" / "TESTBW.new");
        dir_.write("replybuild/TESTBW.upl", bluewave::uplHeader("Joe User", ""));
        dir_.write("replybuild/TESTBW.olc", c.olc);
        zipFolder("replybuild", dir_ / "reply" / "TESTBW.new");
        open();
        // Starts behind the reply area and the personal area, which are not the packet's and
        // cannot be subscribed.
        for (int i = 2; i < env_.areas().count(); ++i) {
            const std::string& tag = env_.areas().tag(i);
            bool added = std::find(c.added.begin(), c.added.end(), tag) != c.added.end();
            bool dropped = std::find(c.dropped.begin(), c.dropped.end(), tag) != c.dropped.end();
            EXPECT_EQ(env_.areas().hasFlag(AREA_ADD, i), added) << tag;
            EXPECT_EQ(env_.areas().hasFlag(AREA_DROP, i), dropped) << tag;
        }
        letters_.reset();
        env_.mgr().close();
    }
}

TEST_F(BlueWaveTest, ReplyTextNamesMustStayInsideUpwork) {
    makePacket(test::sampleBlueWavePacket());
    // Stands outside the work directory and must come through every round with its content
    // unchanged.
    dir_.write("victim", "keep me");
    // A way up, an absolute path, a subdirectory, the parent directory itself and a name with a
    // leading dot: each of them must be refused.
    for (const char* name : {"../victim", "/etc/passwd", "sub/x", "..", ".hidden"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_ / "replybuild");
        fs::create_directory(dir_ / "replybuild");
        bluewave::ReplyRecord r;
        r.from = "Joe User";
        r.to = "All";
        r.subject = "Hostile";
        r.echoTag = "GENERAL";
        r.fileName = name;
        dir_.write("replybuild/TESTBW.upl",
                   bluewave::uplHeader("Joe User", "") + bluewave::encodeUplRecord(r));
        zipFolder("replybuild", dir_ / "reply" / "TESTBW.new");
        // One bad name fails the opening of the whole packet; the reply is not silently skipped.
        EXPECT_FALSE(env_.mgr().openPacket("TESTBW.SU0"));
        EXPECT_EQ(env_.mgr().errorText(), "Could not get reply.");
        EXPECT_EQ(dir_.read(dir_ / "victim"), "keep me");
        EXPECT_TRUE(fs::is_empty(env_.path("upwork")));
        // The refused reply packet stays where it is, so the user's replies are not lost with the
        // failure. The test removes it itself to start the next round with a new archive.
        EXPECT_TRUE(fs::exists(dir_ / "reply" / "TESTBW.new"));
        fs::remove(dir_ / "reply" / "TESTBW.new");
    }
}

TEST_F(BlueWaveTest, UnreadableReplyPacketIsReported) {
    makePacket(test::sampleBlueWavePacket());
    // The archive can be unpacked but holds no reply index, which gives another error text than a
    // bad file name inside an index.
    dir_.write("replybuild/readme.txt", "no index here");
    zipFolder("replybuild", dir_ / "reply" / "TESTBW.new");
    EXPECT_FALSE(env_.mgr().openPacket("TESTBW.SU0"));
    EXPECT_EQ(env_.mgr().errorText(), "Could not open reply file.");
    EXPECT_TRUE(fs::is_empty(env_.path("upwork")));
}

// The damage is done to the built files in memory, before they are written and zipped. It is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct DamagedPacket {
    const char* why;
    void (*damage)(BlueWavePacketFiles&);
    const char* error;
};

TEST_F(BlueWaveTest, DamagedPacketsGiveTheirTexts) {
    // Two files are cut short; the third keeps its size and has one byte changed, so that a length
    // stored inside it points past its end.
    const DamagedPacket cases[] = {
        {"INF header cut", [](BlueWavePacketFiles& f) { f.inf.resize(600); },
         "Could not read inf file."},
        {"FTI cut", [](BlueWavePacketFiles& f) { f.fti.resize(f.fti.size() / 2); },
         "Could not read fti file."},
        {"header length beyond the INF",
         [](BlueWavePacketFiles& f) { f.inf[977] = static_cast<char>(0x90); },
         "Could not read area information."},
    };
    for (const DamagedPacket& c : cases) {
        // Built anew for each case, so that the damage of one does not carry over into the next.
        BlueWavePacketFiles f = test::sampleBlueWavePacket().build();
        c.damage(f);
        fs::remove_all(dir_ / "build");
        fs::create_directory(dir_ / "build");
        dir_.write("build/TESTBW.INF", f.inf);
        dir_.write("build/TESTBW.MIX", f.mix);
        dir_.write("build/TESTBW.FTI", f.fti);
        dir_.write("build/TESTBW.DAT", f.dat);
        fs::remove(dir_ / "packet" / "BAD.SU0");
        zipFolder("build", dir_ / "packet" / "BAD.SU0");
        EXPECT_FALSE(env_.mgr().openPacket("BAD.SU0")) << c.why;
        EXPECT_EQ(env_.mgr().errorText(), c.error) << c.why;
    }
    // The INF file is not in this list because the format is recognized by it; without it no Blue
    // Wave driver would be there to report the missing file.
    for (const char* missing : {"TESTBW.FTI", "TESTBW.MIX", "TESTBW.DAT"}) {
        makePacket(test::sampleBlueWavePacket(), "MISSING.SU0");
        ASSERT_EQ(test::runProcess("zip -q -d " +
                                   test::shellQuote((dir_ / "packet" / "MISSING.SU0").string()) +
                                   " " + missing)
                      .status,
                  0);
        EXPECT_FALSE(env_.mgr().openPacket("MISSING.SU0")) << missing;
        // The error text names the file by its extension in lower case without the dot: TESTBW.FTI
        // gives "Could not open fti file."
        std::string extension = fs::path(missing).extension().string().substr(1);
        for (char& ch : extension) ch = static_cast<char>(std::tolower(ch));
        EXPECT_EQ(env_.mgr().errorText(), "Could not open " + extension + " file.") << missing;
        fs::remove(dir_ / "packet" / "MISSING.SU0");
    }
}

TEST_F(BlueWaveTest, TextOffsetsAndLengthsOutsideTheDatFile) {
    BlueWavePacketBuilder p = test::sampleBlueWavePacket();
    // areas[1] is the second area of the packet, GENERAL, which is opened below under its global
    // number 3.
    p.areas[1].letters[0].textOffset = 1u << 30;     // beyond the file
    // Added to an offset in 32 bits, this length wraps around: with an offset of 16 the sum is 0,
    // which would look like an end inside the file.
    p.areas[1].letters[1].textLength = 0xFFFFFFF0u;  // runs past the end
    p.areas[1].letters[2].leadingBlank = true;
    p.areas[1].letters[2].blankCounted = false;  // the last byte is outside the length
    p.areas[1].letters[2].text = "last byte counts";
    makePacket(p);
    open();
    LetterList& general = openArea(3);
    // A bad offset costs only this text, which reads as empty; the packet still opens and its
    // other letters can be read.
    EXPECT_EQ(general.header(0).text(), "");
    // Only the beginning is compared, since the text now runs on into whatever follows it in the
    // file.
    EXPECT_EQ(general.header(1).text().substr(0, 7), "Thanks!");
    // The stored length ends one byte early, before the last s, and the reader must deliver that
    // letter too.
    EXPECT_EQ(general.header(2).text(), "last byte counts");
    EXPECT_EQ(openArea(4).header(0).text(), "Caf\xe9 text in Latin-1.");
}

// The identifier stored in the packet and the base name expected from it. One that is no plain
// file name gives way to the name of the packet's files, as ../../x does.
struct BaseCase {
    const char* id;
    const char* base;
};

TEST_F(BlueWaveTest, PacketIdentifierNamesStatusFileAndReplyPacket) {
    const BaseCase cases[] = {{"OTHER", "OTHER"}, {"../../x", "TESTBW"}, {"", "TESTBW"}};
    // Counts the direct entries of the home directory, so that a file written there by mistake
    // shows up in the comparison after the last round.
    auto homeEntries = [&] {
        return std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator());
    };
    const auto entriesBefore = homeEntries();
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.id);
        BlueWavePacketBuilder p = test::sampleBlueWavePacket();
        p.packetId = c.id;
        // makePacket would otherwise zip into the archive of the round before, which already holds
        // a status file.
        fs::remove(dir_ / "packet" / "TESTBW.SU0");
        makePacket(p);
        open();
        EXPECT_EQ(env_.mgr().driverSet()->mainDriver()->baseName(), c.base);
        EXPECT_EQ(env_.mgr().driverSet()->replyDriver()->baseName(), "");
        env_.areas().addReply(areaOf("GENERAL"), "Joe User", "All", "Hi", 0, 0, nullptr,
                              std::nullopt, std::nullopt, env_.writeWorkFile("2.001", "x\n"), 2);
        ASSERT_TRUE(env_.areas().storeReplyPacket());
        EXPECT_TRUE(fs::exists(dir_ / "reply" / (std::string(c.base) + ".NEW")));
        EXPECT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
        // The status file follows the identifier although the archive keeps its own name:
        // OTHER.xti lies inside TESTBW.SU0.
        EXPECT_NE(zipMembers(dir_ / "packet" / "TESTBW.SU0").find(std::string(c.base) + ".xti"),
                  std::string::npos);
        letters_.reset();
        env_.mgr().close();
        // Two cases share the base name TESTBW, so a reply packet left here would be read by the
        // next round.
        fs::remove(dir_ / "reply" / (std::string(c.base) + ".NEW"));
    }
    EXPECT_EQ(homeEntries(), entriesBefore);
}

TEST_F(BlueWaveTest, RealDoorPacketReadsAsItsDoorWroteIt) {
    // The files keep their own base name, MAGTEST, so neither the archive nor its members match
    // the names used by the builder.
    for (const char* ext : {"INF", "MIX", "FTI", "DAT"})
        fs::copy_file(std::string(TESSA_FIXTURES) + "/bluewave/magicka/MAGTEST." + ext,
                      dir_ / "build" / (std::string("MAGTEST.") + ext));
    zipFolder("build", dir_ / "packet" / "MAGTEST.000");
    open("MAGTEST.000");
    ASSERT_EQ(env_.areas().count(), 6);
    EXPECT_EQ(env_.areas().tag(1), "PERSONAL");
    EXPECT_EQ(env_.areas().letterCount(1), 2);
    EXPECT_EQ(env_.areas().description(4), "fsxNet General Discussion Area With A Long Title");
    EXPECT_TRUE(env_.areas().hasFlag(AREA_READONLY, 5));
    LetterList& mail = openArea(2);
    // The date looks different from the sample's "12 Mar 24  10:20:30" because it is shown as the
    // packet holds it and is not brought into one format.
    EXPECT_EQ(mail.header(0).date(), "07-Jan-2026 12:00");
    EXPECT_EQ(mail.header(0).text(), "Hello Andy,\nThis is private e-mail on the board.");
    LetterList& general = openArea(3);
    EXPECT_EQ(general.header(0).text(),
              "This is a local message.\nSecond line.\n\n--- Magicka BBS");
    EXPECT_EQ(general.header(1).text(), "> This is a local message.\n\nThanks!");
    LetterList& echo = openArea(4);
    EXPECT_EQ(echo.header(0).from(), "Remote User");
    EXPECT_EQ(echo.header(0).text(),
              "\x01MSGID: 21:1/101 0badcafe\nA letter in an echo area, addressed to the user.\n\n"
              "--- Mystic BBS\n * Origin: Elsewhere (21:1/101)");
    EXPECT_EQ(echo.header(0).address().format(false).value_or(""), "21:1/101");
    // The name breaks off inside a word after 35 characters, as the packet holds it.
    EXPECT_EQ(echo.header(1).from(), "Someone With A Rather Long Name Ind");
    EXPECT_EQ(echo.header(1).text(), "Long header fields.\nCaf\x82 na\x8bve.");
    // This text has no origin line, so the address can only come from the letter's record in the
    // packet.
    EXPECT_EQ(echo.header(1).address().format(false).value_or(""), "21:1/102");
}

TEST(BlueWaveRecognition, AnInfFileInAnyCase) {
    // The extension decides: neither a name that merely begins with inf nor the bare word without
    // a dot is enough.
    const std::pair<const char*, bool> cases[] = {
        {"MAGTEST.INF", true}, {"packet.inf", true}, {"info.txt", false}, {"inf", false}};
    // The working directory is noted here and set again at the end, so that later tests start from
    // the same place whatever the listings do to it.
    const fs::path start = fs::current_path();
    const Options options;
    for (const auto& [name, found] : cases) {
        // A new folder for each case keeps the file under test the only one in the listing.
        test::TempDir dir;
        dir.write(name, "x");
        DirList listing(dir.path().string());
        EXPECT_EQ(bluewave::recognize(listing, options), found) << name;
    }
    fs::current_path(start);
}

}  // namespace
}  // namespace tessa
