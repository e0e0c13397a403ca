// Hippo packets through the MailManager: areas and letters of a data file zipped with the real
// zip, statuses kept in the packet, replies with joins and resignations written, packed and
// read back, reply information, and damaged reply packets.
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

#include "tests/drivers/script_samples.h"
#include "tests/support/archive_builder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/hippo_packet_builder.h"
#include "tests/support/mail_environment.h"
#include "tests/support/packet_test.h"
#include "tests/support/process.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Takes Hippo packets from a description to a zip, through the mail manager, and back. A test
// first places a packet with makePacket, then opens it and reads areas, headers and texts from the
// manager's lists. In the other direction addReply hands in letters, storeReplyPacket writes the
// reply zip, and replyFileOfPacket unpacks it so that its exact bytes can be compared. Several
// tests then reopen the packet to see what was stored, and others put hand-made reply zips in
// place before opening.
const std::string kPacket = "TESTHIP.ZIP";
const std::string kReplyPacket = "TESTHIP.hra";

// Most tests rely on the counts and the order given here. Five areas are described, while the
// letters name four: "netmail" must join "Netmail" in spite of its case, and "Fresh" is described
// nowhere, so it becomes an area only through its letter. Letter 16 names no area and turns up in
// none, not even in the personal one, although it is addressed to the user.
HippoPacketBuilder samplePacket() {
    HippoPacketBuilder p;
    p.areas = {
        {.name = "General"},
        {.name = "Netmail", .status = "Net,Mail"},
        {.name = "Email", .status = "inet,Mail"},
        {.name = "Rules", .status = "Must", .access = "Read,Member"},
        {.name = "Other", .access = "Read,Write"},
    };
    // Letter 10 holds lines that look like keywords, which must stay text, and blank lines at its
    // end, which are expected to be trimmed. Letter 13 gives its length explicitly, since a plain
    // literal would end at the NUL; the reader is expected to show that byte as a space.
    p.letters = {
        {.area = "General",
         .number = 10,
         .from = "Sam Sysop",
         .to = "All",
         .subject = "Welcome",
         .text = "Hello.\nCommand: Message\nArea: Netmail\n\n  \n"},
        {.area = "netmail",
         .status = "Private,Read",
         .number = 11,
         .reply = 10,
         .from = "Ann Other",
         .to = "test user",
         .subject = "!2:250/7 Hello",
         .text = "Private words."},
        {.area = "Netmail",
         .number = 12,
         .from = "Test User",
         .to = "Ann Other",
         .subject = "/250/8",
         .text = "Sent."},
        {.area = "Email",
         .number = 13,
         .from = "someone@example.org",
         .to = "Test User",
         .subject = "Mail",
         .text = std::string("Nul\0here", 8)},
        {.area = "Fresh",
         .number = 14,
         .from = "New",
         .to = "All",
         .subject = "Unlisted",
         .date = "1997",
         .text = "Where am I?"},
        {.area = "General",
         .number = 15,
         .from = "Echo Man",
         .to = "Test User",
         .subject = "To first",
         .text = "Early To line.",
         .toFirst = true},
        {.number = 16, .from = "Lost", .to = "Test User", .subject = "No area", .text = "x"},
    };
    return p;
}

class HippoTest : public test::PacketTest {
  protected:
    // Adds the personal area at index 1, behind the replies at 0, so the areas of the packet begin
    // at index 2.
    HippoTest() : PacketTest(kPacket) { env_.options().set(Opt::PersonalArea, "Yes"); }

    // The build directory is emptied first; otherwise files of an earlier call would slip into the
    // new zip.
    void makePacket(const HippoPacketBuilder& builder) {
        fs::path build = env_.path("build");
        fs::remove_all(build);
        fs::create_directories(build);
        builder.writeTo(build);
        zipFolder(build, env_.path("packet") / kPacket);
    }

    // The letter's text travels as a file, with its size in bytes beside the path. The tag must
    // belong to an area of the packet now open, because areaOf looks it up there. The static
    // counter gives each text a file name of its own, so a later reply does not overwrite the text
    // of an earlier one.
    void addReply(const std::string& tag, const std::string& to, const std::string& subject,
                  int replyTo, int attributes, const NetAddress* address, const std::string& text) {
        static int n = 0;
        std::string file = env_.dir().write("work/text." + std::to_string(++n), text).string();
        areas().addReply(areaOf(tag), "Test User", to, subject, replyTo, attributes, address,
                         std::nullopt, std::nullopt, file, static_cast<int>(text.size()));
    }

    // Unpacks the stored reply zip into an emptied directory and returns the content of its
    // TESTHIP.hr, so a file left by an earlier call cannot pass for the new one.
    std::string replyFileOfPacket() {
        fs::path check = env_.path("check");
        fs::remove_all(check);
        fs::create_directories(check);
        // With -o and an empty standard input, unzip can neither ask a question nor wait for an
        // answer.
        ProcessResult r =
            runProcess("unzip -qq -o " + shellQuote((env_.path("reply") / kReplyPacket).string()) +
                       " -d " + shellQuote(check.string()) + " </dev/null");
        EXPECT_EQ(r.status, 0) << r.output;
        return env_.dir().read(check / "TESTHIP.hr");
    }
};

using test::AreaRow;

// Areas come in a fixed order: replies, personal, the five of the Info block, then the one found
// only in a letter. "Other" has no flags because its access words lack Member, and "Fresh" has
// none because nothing describes it. The last two numbers fit the letters of an area and those
// among them addressed to the user: General holds 10 and 15, and only 15 is to Test User, hence 2
// and 1.
TEST_F(HippoTest, AreasOfTheInfoBlockAndOfTheLetters) {
    makePacket(samplePacket());
    open();
    // Hippo areas have no numbers; their descriptions are their names.
    const AreaRow rows[] = {
        {nullptr, "REPLY", nullptr, "Hippo Replies", AREA_REPLY | AREA_LISTED, 0, 0},
        {nullptr, "PERSONAL", nullptr, "Hippo Personal", 0x91, 3, 3},
        {"", "General", "General", "Hippo", AREA_ACTIVE, 2, 1},
        {"", "Netmail", "Netmail", "Hippo", AREA_ACTIVE | AREA_NETMAIL | AREA_PRIVATE, 2, 1},
        {"", "Email", "Email", "Hippo", AREA_ACTIVE | AREA_NETMAIL | AREA_INTERNET | AREA_PRIVATE,
         1, 1},
        {"", "Rules", "Rules", "Hippo", AREA_ACTIVE | AREA_FIXED | AREA_READONLY, 0, 0},
        {"", "Other", "Other", "Hippo", 0, 0, 0},
        {"", "Fresh", "Fresh", "Hippo", 0, 1, 0},
    };
    ASSERT_EQ(areas().count(), 8);
    test::expectAreas(areas(), rows);
    EXPECT_EQ(env_.mgr().driverSet()->driverName(), std::string("Hippo"));
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), 3);
    EXPECT_TRUE(env_.mgr().driverSet()->hasOfflineConfig());
    EXPECT_STREQ(options().get(Opt::SystemName), "Hippo Test BBS");
    EXPECT_STREQ(options().get(Opt::SysopName), "Sam Sysop");
    EXPECT_STREQ(options().get(Opt::LoginName), "Test User");
}

// The index is the place in the area's own list, not the number from the packet: letter 15 stands
// at index 1 of General. A replyTo of 0 means that the letter answers none.
struct LetterRow {
    const char* tag;
    int index;
    const char* from;
    const char* to;
    const char* subject;
    const char* date;
    int msgNumber;
    int replyTo;
    int attributes;
    const char* address;  // Fidonet form or text; "" for none
    const char* text;
};

// Shows how status words and subject prefixes end up in the header. Letter 11 is private and
// received through its words "Private,Read" and gets the Crash attribute from the "!" of its
// subject, which itself stays unchanged. Letter 13 comes from an Internet address, so that address
// is found in the address field and the sender's name is empty.
TEST_F(HippoTest, LettersHeadersAndTexts) {
    makePacket(samplePacket());
    open();
    const LetterRow rows[] = {
        {"General", 0, "Sam Sysop", "All", "Welcome", "15.03.1997 14:25:01", 10, 0, 0, "",
         "Hello.\nCommand: Message\nArea: Netmail"},
        {"General", 1, "Echo Man", "Test User", "To first", "15.03.1997 14:25:01", 15, 0, 0, "",
         "Early To line."},
        // Received netmail: the address in the subject with its Crash prefix.
        {"Netmail", 0, "Ann Other", "test user", "!2:250/7 Hello", "15.03.1997 14:25:01", 11, 10,
         ATTR_PRIVATE | ATTR_RECEIVED | ATTR_CRASH, "2:250/7", "Private words."},
        // Netmail not yet received carries the user's own address.
        {"Netmail", 1, "Test User", "Ann Other", "/250/8", "15.03.1997 14:25:01", 12, 0,
         ATTR_KILL_SENT, "2:240/5", "Sent."},
        {"Email", 0, "", "Test User", "Mail", "15.03.1997 14:25:01", 13, 0, 0,
         "someone@example.org", "Nul here"},
        {"Fresh", 0, "New", "All", "Unlisted", "1997", 14, 0, 0, "", "Where am I?"},
    };
    for (const LetterRow& row : rows) {
        SCOPED_TRACE(std::string(row.tag) + " " + std::to_string(row.index));
        LetterList& list = openArea(areaOf(row.tag));
        // Ends the test before header() is asked for a letter that the list does not hold.
        ASSERT_LT(row.index, list.count());
        LetterHeader& h = list.header(row.index);
        EXPECT_EQ(h.from(), row.from);
        EXPECT_EQ(h.to(), row.to);
        EXPECT_EQ(h.subject(), row.subject);
        EXPECT_EQ(h.date(), row.date);
        EXPECT_EQ(h.msgNumber(), row.msgNumber);
        EXPECT_EQ(h.replyTo(), row.replyTo);
        EXPECT_EQ(h.attributes(), row.attributes);
        // An address has either a text form or a Fidonet form. The text is tried first; if neither
        // exists the result is the empty string, which the rows use for no address.
        std::string address =
            h.address().text() ? h.address().text() : h.address().format(false).value_or("");
        EXPECT_EQ(address, row.address);
        EXPECT_EQ(h.text(), row.text);
    }
    // The personal area gathers letters from several areas, here Netmail, Email and General, in
    // the order 11, 13, 15. The text is read through this list too, since it has to find the same
    // letter as the list of its own area.
    LetterList& personal = openArea(1);
    ASSERT_EQ(personal.count(), 3);
    EXPECT_EQ(personal.header(0).msgNumber(), 11);
    EXPECT_EQ(personal.header(1).msgNumber(), 13);
    EXPECT_EQ(personal.header(2).msgNumber(), 15);
    EXPECT_EQ(personal.header(2).text(), "Early To line.");
}

TEST_F(HippoTest, LettersInEveryScriptKeepTheirBytesAndNameTheirEncoding) {
    HippoPacketBuilder p;
    p.areas = {{.name = "Fido"}, {.name = "News", .status = "inet"}};
    int number = 1;
    for (const test::FidoRow& row : test::kFidoRows) {
        // Rows are split over two areas because the Internet ones need an area with the "inet"
        // status; the Fidonet ones go to an area without it.
        p.letters.push_back({.area = row.internet ? "News" : "Fido",
                             .number = number++,
                             .from = "Someone",
                             .to = "All",
                             .subject = row.sample.utf8,
                             .text = test::fidoText(row, "\n")});
    }
    makePacket(p);
    open();
    // Each area counts its letters from 0, so two counters follow the table in the order in which
    // the letters were added. A single counter would pair rows with the wrong letters as soon as
    // both areas have some.
    int fido = 0;
    int news = 0;
    for (const test::FidoRow& row : test::kFidoRows) {
        SCOPED_TRACE(std::string(row.sample.name) + " " + row.chrs);
        LetterList& list = openArea(areaOf(row.internet ? "News" : "Fido"));
        test::expectFidoLetter(list.header(row.internet ? news++ : fido++), row, false);
    }
}

// Without the Info block areas are known only from their letters. Rules and Other have none and
// disappear, which takes the eight areas of the full packet down to six. The netmail, Internet and
// private flags are gone as well, since they came from the descriptions.
TEST_F(HippoTest, WithoutAnInfoBlockEveryAreaIsActive) {
    HippoPacketBuilder p = samplePacket();
    p.withInfo = false;
    makePacket(p);
    env_.options().set(Opt::ConsoleCharset, "latin-1");
    open();
    ASSERT_EQ(areas().count(), 6);  // reply, personal, General, netmail, Email, Fresh
    // Starts at 2 to pass over the reply and personal areas. The Latin-1 flag is expected because
    // the console charset was set to latin-1 before opening.
    for (int i = 2; i < areas().count(); ++i)
        EXPECT_EQ(areas().flags(i), AREA_ACTIVE | AREA_LATIN1) << areas().tag(i);
    EXPECT_TRUE(env_.mgr().isLatin1());
    EXPECT_STREQ(options().get(Opt::SystemName), "");
}

// Marks one letter, saves, and looks for the status file among the members of the zip before
// reopening, so that the status is shown to be kept in the packet itself and not merely in memory.
TEST_F(HippoTest, ReadStatusesAreKeptInThePacket) {
    makePacket(samplePacket());
    open();
    openArea(areaOf("General")).header(0).markRead();
    EXPECT_EQ(env_.mgr().saveReadStatus(), SAVE_STORED);
    ProcessResult members =
        runProcess("unzip -Z1 " + shellQuote((env_.path("packet") / kPacket).string()));
    EXPECT_NE(members.output.find("TESTHIP.xti"), std::string::npos) << members.output;
    reopen();
    LetterList& again = openArea(areaOf("General"));
    EXPECT_TRUE(again.header(0).isRead());
    // The comparison is exact: letter 15 is personal and still unread, so the mark on its
    // neighbour has not spread to it.
    EXPECT_EQ(again.header(1).statusWord(), STATUS_PERSONAL);
}

// Covers both directions: first the exact bytes of the written file, then what the reader makes of
// them. The three replies differ in kind: an echo answer, a private letter to an Internet address,
// and netmail to a Fidonet address with nothing but a line end as text.
TEST_F(HippoTest, RepliesJoinsAndResignationsSurviveTheRoundTrip) {
    makePacket(samplePacket());
    open();
    addReply("General", "Sam Sysop", "Re: Welcome", 10, 0, nullptr, "Thanks.\nBye.");
    NetAddress mail;
    mail.set("someone@example.org");
    addReply("Email", "Someone", "Mail", 0, ATTR_PRIVATE, &mail, "Hi.\n");
    NetAddress fido;
    fido.set("2:250/7");
    addReply("Netmail", "Ann Other", "Net", 0, 0, &fido, "\n");
    // Joining and resigning act on the current area, so each toggle needs its setCurrent before
    // it. Other is inactive and can be joined; Rules is active and can be resigned from.
    areas().setCurrent(areaOf("Other"));
    areas().toggleAdd(false);
    areas().setCurrent(areaOf("Rules"));
    areas().toggleDrop(false);
    ASSERT_TRUE(areas().storeReplyPacket());

    // Subscriptions come first, resignations before joins, then the posts in the order they were
    // entered. Reply, Status and Destination appear only where they have a value. Lines counts a
    // last line without a line end too: "Thanks.\nBye." gives 2, and a lone "\n" gives 1.
    EXPECT_EQ(replyFileOfPacket(),
              "Command: Resign\r\nArea: Rules\r\nLines: 0\r\n"
              "Command: Join\r\nArea: Other\r\nLines: 0\r\n"
              "Command: Post\r\nArea: General\r\nReply: 10\r\nSubject: Re: Welcome\r\n"
              "To: Sam Sysop\r\nLines: 2\r\nThanks.\r\nBye.\r\n"
              "Command: Post\r\nArea: Email\r\nStatus: Private\r\nSubject: Mail\r\n"
              "To: Someone\r\nDestination: someone@example.org\r\nLines: 1\r\nHi.\r\n"
              "Command: Post\r\nArea: Netmail\r\nSubject: Net\r\nTo: Ann Other\r\n"
              "Destination: 2:250/7\r\nLines: 1\r\n\r\n");
    // The working files of packing must be gone once the reply packet has been stored.
    EXPECT_TRUE(fs::is_empty(env_.path("work/upwork")));

    reopen();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 3);
    LetterHeader& echo = replies.header(0);
    // The post block has no line for the sender, so the name entered with the reply does not come
    // back.
    EXPECT_EQ(echo.from(), "");
    EXPECT_EQ(echo.to(), "Sam Sysop");
    EXPECT_EQ(echo.subject(), "Re: Welcome");
    EXPECT_EQ(echo.replyTo(), 10);
    EXPECT_EQ(echo.area(), areaOf("General"));
    EXPECT_EQ(echo.text(), "Thanks.\nBye.");
    LetterHeader& email = replies.header(1);
    EXPECT_TRUE(email.isPrivate());
    EXPECT_EQ(email.area(), areaOf("Email"));
    EXPECT_STREQ(email.address().text(), "someone@example.org");
    // The line end that closes the last line is not part of the text read back: "Hi.\n" returns as
    // "Hi.", and the lone "\n" of the third reply as an empty text.
    EXPECT_EQ(email.text(), "Hi.");
    EXPECT_EQ(replies.header(2).address().format(false).value_or(""), "2:250/7");
    EXPECT_EQ(replies.header(2).text(), "");
    EXPECT_TRUE(areas().hasFlag(AREA_ADD, areaOf("Other")));
    EXPECT_TRUE(areas().hasFlag(AREA_DROP, areaOf("Rules")));
    EXPECT_FALSE(areas().hasFlag(AREA_ADD | AREA_DROP, areaOf("General")));
}

// The first store succeeds; the second has to write more than 20000 bytes under a limit of 8000
// and must report failure. So many equal characters would pack into very little, so the limit is
// met by the unpacked text. Afterwards the packet must still hold just the first reply, which
// means that the old file may not be touched before the new one is complete.
TEST_F(HippoTest, AFullDiskKeepsThePreviousReplyPacket) {
    makePacket(samplePacket());
    open();
    addReply("General", "All", "First", 0, 0, nullptr, "Short.\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    addReply("General", "All", "Second", 0, 0, nullptr, std::string(20000, 'x') + "\n");
    EXPECT_EQ(withFileSizeLimit(8000, [this] { return areas().storeReplyPacket() ? 1 : 0; }), 0);
    EXPECT_EQ(replyFileOfPacket(),
              "Command: Post\r\nArea: General\r\nSubject: First\r\nTo: All\r\nLines: 1\r\n"
              "Short.\r\n");
}

// Replies stay editable after the packet itself is gone. The reply information file keeps the
// areas with their flags, and the reply zip supplies the letters.
TEST_F(HippoTest, RepliesCanBeEditedFromTheReplyInformation) {
    makePacket(samplePacket());
    open();
    addReply("Other", "All", "Hello", 0, 0, nullptr, "Hi all.\n");
    ASSERT_TRUE(areas().storeReplyPacket());
    // Dropped before the restart, so that it does not outlive the session it was opened in.
    letters_.reset();
    env_.restart();
    ASSERT_TRUE(fs::exists(env_.path("inf") / "TESTHIP.inf"));
    // With the packet removed, the areas checked below can come only from the reply information.
    fs::remove(env_.path("packet") / kPacket);

    ASSERT_TRUE(env_.mgr().openReplyInfo("TESTHIP.inf")) << env_.mgr().errorText();
    // The areas come back with the flags the packet gave them; no personal area.
    const std::pair<const char*, int> rows[] = {
        {"General", AREA_ACTIVE},
        {"Netmail", AREA_ACTIVE | AREA_NETMAIL | AREA_PRIVATE},
        {"Email", AREA_ACTIVE | AREA_NETMAIL | AREA_INTERNET | AREA_PRIVATE},
        {"Rules", AREA_ACTIVE | AREA_FIXED | AREA_READONLY},
        {"Other", 0},
        {"Fresh", 0},
    };
    ASSERT_EQ(areas().count(), 7);
    // With no personal area the packet's areas begin at index 1, hence the i + 1. Other is row 4
    // and so area 5, the number the reply must carry below.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(areas().tag(i + 1), rows[i].first);
        EXPECT_EQ(areas().flags(i + 1), rows[i].second) << rows[i].first;
        EXPECT_EQ(areas().letterCount(i + 1), 0);
    }
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).area(), 5);
    EXPECT_EQ(replies.header(0).text(), "Hi all.");
}

// Reads a reply file as another program might write it: an area name in lower case, no subject, no
// addressee, an unknown area and an unknown command. None of this may fail the packet.
TEST_F(HippoTest, ReplyBlocksOfAHostTakeDefaultsAndTheLastSubscriptionWord) {
    makePacket(samplePacket());
    fs::path build = env_.path("replybuild");
    fs::create_directories(build);
    std::string file = hippoPostBlock({.area = "general", .text = "One line"});
    // The same areas named again and again must neither overflow nor pile up.
    for (int i = 0; i < 50; ++i) {
        // Each round joins Other and then resigns from it, so resigning is its last word. Rules is
        // joined in every round and resigned from once after the loop. Together that makes 200
        // area names for only two known areas.
        file += hippoSubscriptionBlock("Join", {"Other", "Rules", "Unknown"});
        file += hippoSubscriptionBlock("Resign", {"Other"});
    }
    file += hippoSubscriptionBlock("Resign", {"Rules"});
    // The unknown block claims one line, so "Command: Post" is taken as its text. Read as a
    // command, it would start a post without an area, and that would fail the whole packet.
    file += "Command: Nothing\r\nLines: 1\r\nCommand: Post\r\n";
    // The ending is in capitals here and in small letters in the other tests; both must be found.
    env_.dir().write("replybuild/TESTHIP.HR", file);
    zipFolder(build, env_.path("reply") / kReplyPacket);
    open();
    LetterList& replies = openArea(0);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.header(0).subject(), "<none>");
    EXPECT_EQ(replies.header(0).to(), "ALL");
    EXPECT_EQ(replies.header(0).area(), areaOf("General"));
    EXPECT_EQ(replies.header(0).text(), "One line");
    // The last word about each area counts.
    EXPECT_EQ(areas().flags(areaOf("Other")) & (AREA_ADD | AREA_DROP), AREA_DROP);
    EXPECT_TRUE(areas().hasFlag(AREA_DROP, areaOf("Rules")));
}

// The two members carry a relative and an absolute path. Both posts must still be read, which
// gives the count of 2, while nothing may appear at the places those paths name. From work/upwork,
// two steps up lead to the root of the test environment, so escaped.hr is looked for there and one
// level below.
TEST_F(HippoTest, AReplyFileNamedWithAPathStaysInTheWorkDirectory) {
    makePacket(samplePacket());
    std::string post = hippoPostBlock({.area = "General", .subject = "Climb", .text = "Up"});
    env_.dir().write("reply/" + kReplyPacket,
                     zipArchive({{"../../escaped.hr", post}, {"/tmp/absolute.hr", post}}));
    open();
    EXPECT_EQ(openArea(0).count(), 2);
    EXPECT_FALSE(fs::exists(env_.path("escaped.hr")));
    EXPECT_FALSE(fs::exists(env_.path("work/escaped.hr")));
    EXPECT_FALSE(fs::exists("/tmp/absolute.hr"));
}

// One post without an area makes opening the whole packet fail, not just that letter. The unpacked
// files must be cleared away even on this path, while the reply packet stays on disk, so the
// user's replies are not lost.
TEST_F(HippoTest, APostWithoutAreaFailsTheReplyPacket) {
    makePacket(samplePacket());
    fs::path build = env_.path("replybuild");
    fs::create_directories(build);
    env_.dir().write("replybuild/TESTHIP.hr",
                     hippoPostBlock({.subject = "Where?", .text = "Lost"}));
    env_.dir().write("replybuild/notes.txt", "kept out of the work directory\n");
    zipFolder(build, env_.path("reply") / kReplyPacket);
    EXPECT_FALSE(env_.mgr().openPacket(kPacket));
    EXPECT_EQ(env_.mgr().errorText(), "Could not get reply.");
    EXPECT_TRUE(fs::is_empty(env_.path("work/upwork")));
    EXPECT_TRUE(fs::exists(env_.path("reply") / kReplyPacket));
}

}  // namespace
}  // namespace tessa::test
