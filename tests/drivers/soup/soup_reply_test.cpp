// SOUP reply packets: a news follow-up and a mail reply written, zipped with the real zip and
// read back in a later run, the areas replies belong to, subscription commands, and hostile or
// failing reply packets.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/net_address.h"

#include "tests/support/mail_environment.h"
#include "tests/support/process.h"
#include "tests/support/soup_packet_builder.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Two news areas, a mail area and LIST; global areas 3, 4 and 5 behind the reply area, the
// personal area and the subscription pseudo-area.
constexpr int kNews = 3, kMail = 4, kOtherNews = 5;

// Areas get their global numbers in the order they are added here: comp.test becomes 3, Email 4
// and de.test 5. The constants above and the expected area numbers in the tests rest on that
// order, so a new area belongs at the end.
SoupPacketBuilder replyPacketBase() {
    SoupPacketBuilder b;
    b.area("0000000", "comp.test", "un",
           {{{"From: Alice <alice@example.com>", "Subject: Hello", "Message-ID: <a1@x>"}, "Hi\n"}});
    b.area("0000001", "Email", "bn",
           {{{"From: Alice <alice@example.com>", "Subject: Private", "Message-ID: <m1@x>"},
             "Psst\n"}});
    // This area has no messages. It serves as a second news area, so a reply can be seen to go
    // somewhere other than the first one.
    b.area("0000002", "de.test", "Bnn", {});
    // comp.test is listed although it is already an area, so it must not show up among the extra
    // subscriptions. That leaves alt.listed and alt.also, in this order, which the subscription
    // test relies on.
    b.file("LIST", "comp.test\tthe test group\nalt.listed\tlisted\nalt.also\tanother\n");
    return b;
}

// Fixture for one reply cycle: open() reads news.zip, replies are added and stored, env_.restart()
// starts a new run on the same directories, and a second open() finds the stored reply packet.
class SoupReplyTest : public testing::Test {
  protected:
    // The options must be set before the first open(). The packet check is an EXPECT because a
    // constructor cannot use the ASSERT macros, which return from the function they stand in.
    SoupReplyTest() {
        env_.options().set(Opt::PersonalArea, "Yes");
        env_.options().set(Opt::IsPersonal, "");
        env_.options().set(Opt::EmailAddress, "Test User <me@example.org>");
        env_.options().set(Opt::BareEmailAddress, "me@example.org");
        env_.options().set(Opt::MIMEBody, "quoted-printable");
        // unzip is told to overwrite without asking and to drop directory parts. A question on the
        // terminal would stall the test.
        env_.options().set(Opt::zipUncompress, "unzip -o -j -qq");
        env_.options().set(Opt::zipCompress, "zip -j -q");
        EXPECT_TRUE(replyPacketBase().writeZip(env_.path("packet") / "news.zip"));
    }

    // Returns void because ASSERT_TRUE needs a void function. The packet name also fixes the reply
    // packet's name, see replyPacket().
    void open() { ASSERT_TRUE(env_.mgr().openPacket("news.zip")) << env_.mgr().errorText(); }
    AreaList& areas() { return env_.areas(); }
    std::unique_ptr<LetterList> letters(int area) { return env_.letters(area); }
    // The reply packet has the same file name as the news packet but lies in the reply directory.
    // This is how opening news.zip again finds the replies stored for it.
    fs::path replyPacket() const { return env_.path("reply") / "news.zip"; }

    // Written in binary so the file has exactly text.size() bytes, the length the callers pass to
    // addReply() together with the returned path. A second call with the same name replaces the
    // file.
    std::string writeText(const std::string& name, const std::string& text) {
        fs::path path = env_.path("work") / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // The file NAME inside the reply packet, through the real unzip.
    std::string member(const std::string& name) const {
        // With -p unzip writes the bare file content to its output, so r.output can be compared
        // byte for byte. A name that is not in the packet gives a non-zero status and is reported
        // here.
        ProcessResult r =
            runProcess("unzip -p " + shellQuote(replyPacket().string()) + " " + shellQuote(name));
        EXPECT_EQ(r.status, 0) << name << ": " << r.output;
        return r.output;
    }
    // The names in the reply packet, sorted, one a line.
    std::string members() const {
        // The C locale sorts by byte value, so the expected lists do not depend on the language
        // settings of the machine.
        return runProcess("unzip -Z1 " + shellQuote(replyPacket().string()) + " | LC_ALL=C sort")
            .output;
    }
    // Zips FILES as the reply packet of the next run.
    void writeReplyPacket(const std::vector<std::pair<std::string, std::string>>& files) {
        // Has to run before open(), since that is when the reply packet is read. The names are
        // stored as given and need not agree with what REPLIES says, which some tests use on
        // purpose.
        SoupPacketBuilder b;
        for (const auto& [name, bytes] : files) b.file(name, bytes);
        ASSERT_TRUE(b.writeZip(replyPacket()));
        // The builder's AREAS has no business in a reply packet.
        ASSERT_EQ(runProcess("zip -q -d " + shellQuote(replyPacket().string()) + " AREAS").status,
                  0);
    }

    // The two replies differ in what decides their form. The news reply has a group list, no
    // address and the Latin-1 byte E9, so its text needs an encoding. The mail has an address,
    // ATTR_PRIVATE and plain ASCII text. The news reply is added first, so it is reply 1 and the
    // mail reply 2.
    void addNewsAndMailReplies() {
        std::string news = "Thanks, caf\xE9.\n";
        areas().addReply(kNews, "Test User <me@example.org>", "comp.test,comp.other", "Re: Hello",
                         1, 0, nullptr, std::string("comp.test,comp.other"), std::string("<a1@x>"),
                         writeText("n.001", news), static_cast<int>(news.size()));
        NetAddress to;
        to.set("alice@example.com");
        std::string mail = "Only for you.\n";
        areas().addReply(kMail, "Test User <me@example.org>", "Alice", "Re: Private", 1,
                         ATTR_PRIVATE, &to, std::nullopt, std::string("<m1@x>"),
                         writeText("m.001", mail), static_cast<int>(mail.size()));
    }

    MailEnvironment env_;
};

// Reads the file unchanged, NUL bytes included. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the first four bytes with the highest first: 00 00 01 02 gives 1 * 256 + 2 = 258. The cast
// to unsigned char keeps bytes from 80 up from turning negative. A shorter file yields the number
// formed by the bytes it has, and 0 when empty.
std::uint32_t lengthPrefix(const std::string& file) {
    std::uint32_t n = 0;
    for (int i = 0; i < 4 && i < static_cast<int>(file.size()); ++i)
        n = n << 8 | static_cast<unsigned char>(file[static_cast<std::size_t>(i)]);
    return n;
}

TEST_F(SoupReplyTest, FollowUpAndMailReplyArePackedAndReadBack) {
    open();
    addNewsAndMailReplies();
    ASSERT_TRUE(areas().storeReplyPacket());
    ASSERT_TRUE(fs::exists(replyPacket()));
    // Files are numbered in the order the replies were added, so the news reply is R0000000 and
    // the mail R0000001.
    EXPECT_EQ(members(), "R0000000.MSG\nR0000001.MSG\nREPLIES\n");
    EXPECT_EQ(member("REPLIES"), "R0000000\tnews\tBn\nR0000001\tmail\tbn\n");

    const std::string news = member("R0000000.MSG");
    // The prefix counts the message without its own four bytes: a file of 304 bytes starts with
    // 300. Comparing with the whole file size works because the file holds a single message.
    EXPECT_EQ(lengthPrefix(news), news.size() - 4);
    // The newline in front of each string ties it to the start of a line, so a match inside
    // another header does not count. The last string begins with the blank line that ends the
    // headers, and shows byte E9 written as =E9.
    for (const char* line :
         {"\nFrom: Test User <me@example.org>\n", "\nNewsgroups: comp.test,comp.other\n",
          "\nSubject: Re: Hello\n", "\nReferences: <a1@x>\n",
          "\nContent-Transfer-Encoding: quoted-printable\n",
          "\nX-Newsreader: ", "\n\nThanks, caf=E9.\n"})
        EXPECT_NE(news.find(line), std::string::npos) << line;
    // Message-ID comes directly after the length prefix. With no newline before it, it cannot be
    // looked for like the lines above.
    EXPECT_TRUE(news.substr(4).starts_with("Message-ID: <"));
    EXPECT_NE(news.find("@example.org>\n"), std::string::npos);

    const std::string mail = member("R0000001.MSG");
    EXPECT_EQ(lengthPrefix(mail), mail.size() - 4);
    // This text is plain ASCII, so it is labelled 7bit although MIMEBody asks for
    // quoted-printable.
    for (const char* line :
         {"\nTo: Alice <alice@example.com>\n", "\nIn-Reply-To: <m1@x>\n",
          "\nContent-Transfer-Encoding: 7bit\n", "\nX-Mailer: ", "\n\nOnly for you.\n"})
        EXPECT_NE(mail.find(line), std::string::npos) << line;

    // The restart drops what the first run held in memory, so the replies checked below can only
    // come from the packet on disk.
    env_.restart();
    open();
    auto replies = letters(0);
    ASSERT_EQ(replies->count(), 2);
    const LetterHeader& followUp = replies->header(0);
    EXPECT_EQ(followUp.from(), "Test User <me@example.org>");
    // The follow-up was added with the groups as its recipient too, but they come back through
    // followupTo() and to() stays empty.
    EXPECT_EQ(followUp.to(), "");
    EXPECT_EQ(followUp.subject(), "Re: Hello");
    EXPECT_EQ(followUp.followupTo().value_or(""), "comp.test,comp.other");
    EXPECT_EQ(followUp.references().value_or(""), "<a1@x>");
    EXPECT_EQ(followUp.globalArea(), kNews);
    EXPECT_FALSE(followUp.isPrivate());
    // The text was added with a newline at its end and comes back without it.
    EXPECT_EQ(replies->text(), "Thanks, caf\xE9.");
    // header() without an argument and text() work on the current letter, so the second reply has
    // to be made current first.
    replies->setCurrent(1);
    const LetterHeader& reply = replies->header();
    // The packet stores the name and address in a single To line. Reading splits them again into
    // to() and address().
    EXPECT_EQ(reply.to(), "Alice");
    EXPECT_EQ(reply.address().text(), std::string("alice@example.com"));
    EXPECT_TRUE(reply.isPrivate());
    EXPECT_EQ(reply.globalArea(), kMail);
    EXPECT_EQ(reply.references().value_or(""), "<m1@x>");
    EXPECT_EQ(replies->text(), "Only for you.");

    // Read back, the replies can be changed and stored again.
    areas().deleteReply(1);
    // deleteReply() counts from 1 while header() counts from 0, so the news reply is the one that
    // went. The mail moves up and is stored as R0000000 instead of R0000001.
    ASSERT_TRUE(areas().storeReplyPacket());
    EXPECT_EQ(member("REPLIES"), "R0000000\tmail\tbn\n");
    EXPECT_NE(member("R0000000.MSG").find("\nTo: Alice <alice@example.com>\n"), std::string::npos);
}

// Text written on a UTF-8 terminal: "Grüße — ✓ ж 日本".
constexpr const char* kWorldText =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x80\x94 \xE2\x9C\x93 \xD0\xB6 "
    "\xE6\x97\xA5\xE6\x9C\xAC";

// Each case runs a full cycle of adding, storing, restarting and reading, then removes its replies
// so that the next case starts without any.
TEST_F(SoupReplyTest, UtfEightRepliesAreLabelledAndReadBackAsWritten) {
    struct Case {
        const char* body;  // MIMEBody
        const char* transfer;
        const char* storedText;
    };
    // A null storedText means that the body goes into the packet unchanged, as 8bit transfer does.
    // The check below then looks for the original text.
    const Case cases[] = {
        {"quoted-printable", "quoted-printable",
         "Gr=C3=BC=C3=9Fe =E2=80=94 =E2=9C=93 =D0=B6 =E6=97=A5=E6=9C=AC\n"},
        {"8bit", "8bit", nullptr},
    };
    const std::string text = std::string(kWorldText) + "\n";
    const std::string subject = std::string("Re: ") + kWorldText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        env_.options().set(Opt::MIMEBody, c.body);
        open();
        NetAddress to;
        to.set("alice@example.com");
        // The last argument marks the text as UTF-8, which is what leads to the UTF-8 labels
        // checked below. The recipient is five Cyrillic letters in ten bytes, so the To line needs
        // encoding as well as the subject. The mail is added first here and becomes R0000000.
        areas().addReply(kMail, "Test User <me@example.org>",
                         "\xD0\x90\xD0\xBB\xD0\xB8\xD1\x81\xD0\xB0", subject, 1, ATTR_PRIVATE, &to,
                         std::nullopt, std::string("<m1@x>"), writeText("m.001", text),
                         static_cast<int>(text.size()), true);
        // The 7 is the length of the text with its newline. This reply is marked as UTF-8 as well,
        // although it has no byte that needs it.
        areas().addReply(kNews, "Test User <me@example.org>", "comp.test", "Re: Hello", 1, 0,
                         nullptr, std::string("comp.test"), std::string("<a1@x>"),
                         writeText("n.001", "Plain.\n"), 7, true);
        ASSERT_TRUE(areas().storeReplyPacket());
        const std::string mail = member("R0000000.MSG");
        // The headers use encoded words in both cases, also when the body is sent as 8bit. "Re: "
        // stays readable outside the encoded word, and the spaces inside it are written as
        // underscores.
        for (const std::string& line :
             {std::string("\nContent-Type: text/plain; charset=UTF-8\n"),
              std::string("\nContent-Transfer-Encoding: ") + c.transfer + "\n",
              std::string("\nSubject: Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_=E2=80=94_=E2=9C=93_=D0=B6_"
                          "=E6=97=A5=E6=9C=AC?=\n"),
              std::string("\nTo: =?UTF-8?Q?=D0=90=D0=BB=D0=B8=D1=81=D0=B0?= "
                          "<alice@example.com>\n"),
              "\n\n" + std::string(c.storedText ? c.storedText : text.c_str())})
            EXPECT_NE(mail.find(line), std::string::npos) << line << "\n" << mail;
        // Plain ASCII stays as replies always were.
        const std::string news = member("R0000001.MSG");
        // The label follows from the bytes of the text and not from the UTF-8 mark alone: with
        // nothing but ASCII the charset stays ISO-8859-1.
        EXPECT_NE(news.find("\nContent-Transfer-Encoding: 7bit\nContent-Type: text/plain; "
                            "charset=ISO-8859-1\n"),
                  std::string::npos)
            << news;

        env_.restart();
        open();
        auto replies = letters(0);
        ASSERT_EQ(replies->count(), 2);
        EXPECT_EQ(replies->text(), kWorldText);
        // The text alone would not show whether the charset label was understood, so the encoding
        // recorded in the header is checked too.
        EXPECT_EQ(replies->header().textEncoding().kind, TextEncoding::Kind::Utf8);
        EXPECT_EQ(replies->header().subject(), subject);
        EXPECT_EQ(replies->header().to(), "\xD0\x90\xD0\xBB\xD0\xB8\xD1\x81\xD0\xB0");
        replies.reset();
        // The higher number goes first. Deleting reply 1 first would make the other one reply 1,
        // and there would be no reply 2 left to delete.
        areas().deleteReply(2);
        areas().deleteReply(1);
        // Stores the now empty set of replies. If the old ones stayed on disk, the next case would
        // count four replies instead of two.
        ASSERT_TRUE(areas().storeReplyPacket());
        // The letter list goes before the mail manager it belongs to.
        replies.reset();
        env_.restart();
    }
}

TEST_F(SoupReplyTest, RepliesCanBeEditedFromTheReplyInformation) {
    open();
    addNewsAndMailReplies();
    ASSERT_TRUE(areas().storeReplyPacket());
    env_.restart();
    // news.inf was written when the packet was opened in the first run. It is enough to work on
    // replies when the news packet itself is not opened.
    ASSERT_TRUE(env_.mgr().openReplyInfo("news.inf")) << env_.mgr().errorText();
    // Without the packet every area is there, with no letters and no personal area.
    ASSERT_EQ(areas().count(), 5);
    EXPECT_EQ(areas().description(2), "comp.test");
    EXPECT_EQ(areas().letterCount(2), 0);
    auto replies = letters(0);
    ASSERT_EQ(replies->count(), 2);
    // Without the personal area the areas after it move down by one: comp.test is 2 instead of
    // kNews, and Email is 3 instead of kMail.
    EXPECT_EQ(replies->header(0).globalArea(), 2);
    EXPECT_EQ(replies->header(1).globalArea(), 3);
}

// Opening a packet must store one empty file for each area, .MSG for even numbers and .IDX for odd
// ones, plus AREAS and LIST with their content: 402 files for the 400 areas.
TEST_F(SoupReplyTest, TheReplyInformationHoldsEveryAreaEmptyBesideTheControlFiles) {
    SoupPacketBuilder b;
    std::map<std::string, std::string> expected;
    for (int n = 0; n < 400; ++n) {
        char prefix[16];
        // Seven digits with leading zeros, so 42 gives 0000042. The number is the area's file
        // prefix and also the key of the expected file.
        std::snprintf(prefix, sizeof prefix, "%07d", n);
        const std::string group = "group." + std::to_string(n);
        if (n % 2 == 0) {
            b.area(prefix, group, "un", {{{"From: a@example.com", "Subject: s"}, "Hi\n"}});
            expected[prefix + std::string(".MSG")] = "";
        } else {
            b.indexArea(prefix, group, "inn", {"5\tsubject\tfrom\tdate"});
            expected[prefix + std::string(".IDX")] = "";
        }
    }
    b.file("LIST", "group.0\tthe first\n");
    // README is left out of the expected files on purpose, so the comparison fails if it gets
    // stored.
    b.file("README", "not kept");
    const fs::path built = env_.path("built");
    // The unpacked copy exists to get at the AREAS file the builder makes, which the stored one
    // must match byte for byte.
    b.write(built);
    expected["AREAS"] = fileBytes(built / "AREAS");
    expected["LIST"] = "group.0\tthe first\n";
    ASSERT_TRUE(b.writeZip(env_.path("packet") / "many.zip"));
    ASSERT_TRUE(env_.mgr().openPacket("many.zip")) << env_.mgr().errorText();

    const fs::path check = env_.path("check");
    fs::create_directories(check);
    // The collection starts after a header of INF_HEADER_SIZE bytes, so extraction has to begin at
    // that offset.
    ASSERT_TRUE(env_.mgr().archiver().extractCollection((env_.path("inf") / "many.inf").string(),
                                                        INF_HEADER_SIZE, check.string(), false));
    std::map<std::string, std::string> stored;
    for (const auto& entry : fs::directory_iterator(check))
        stored[entry.path().filename().string()] = fileBytes(entry.path());
    // Comparing whole maps catches missing files, extra files and wrong content in one step.
    EXPECT_EQ(stored, expected);
    // Building the reply information must not leave its working files behind.
    EXPECT_TRUE(fs::is_empty(env_.path("infwork")));
}

TEST_F(SoupReplyTest, RepliesBelongToTheirFirstGroupOrTheFirstAreaOfTheirKind) {
    auto news = [](const std::string& groups) {
        return SoupLetter{{"From: me@example.org", "Newsgroups: " + groups, "Subject: s"}, "t\n"};
    };
    const SoupLetter mail{{"From: me@example.org", "To: x@example.com", "Subject: m"}, "t\n"};
    // The last prefix is written r0000002 while its file is R0000002.MSG, so the file has to be
    // found whatever the case of its name. R0000000.MSG holds two messages, which makes four
    // replies from three lines of REPLIES.
    writeReplyPacket({
        {"REPLIES", "R0000000\tnews\tBn\nR0000001\tnews\tun\nr0000002\tmail\tmn\n"},
        {"R0000000.MSG",
         SoupPacketBuilder::messageFile('B', {news("de.test,comp.test"), news("comp.a,comp.b")})},
        {"R0000001.MSG", SoupPacketBuilder::messageFile('u', {news("COMP.TEST")})},
        {"R0000002.MSG", SoupPacketBuilder::messageFile('m', {mail})},
    });
    open();
    auto replies = letters(0);
    ASSERT_EQ(replies->count(), 4);
    // de.test is named before comp.test, and the first group decides.
    EXPECT_EQ(replies->header(0).globalArea(), kOtherNews);
    // No comp.a: the first news area, which is the subscription pseudo-area.
    EXPECT_EQ(replies->header(1).globalArea(), 2);
    EXPECT_EQ(replies->header(2).globalArea(), kNews);  // names compare ignoring case
    // Mail has no group to go by, so it goes to the first mail area.
    EXPECT_EQ(replies->header(3).globalArea(), kMail);
    EXPECT_EQ(replies->header(3).address().text(), std::string("x@example.com"));
}

// A REPLIES file that must make opening fail. The text in why becomes part of the test's name, so
// it may hold only letters, digits and underscores and must differ between cases.
struct HostileCase {
    const char* replies;
    const char* why;
};

const HostileCase kHostile[] = {
    {"../victim\tnews\tBn\n", "parent_directory"},
    {"R0000007\tnews\tBn\n", "message_file_missing"},
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class SoupHostileReplyTest : public SoupReplyTest,
                             public testing::WithParamInterface<HostileCase> {};

TEST_P(SoupHostileReplyTest, OpenFailsAndNothingOutsideIsTouched) {
    // The file a hostile prefix names lies beside upwork.
    const std::string victim = SoupPacketBuilder::messageFile(
        'B', {{{"From: a@b.c", "Newsgroups: comp.test", "Subject: not mine"}, "x\n"}});
    // Seen from work/upwork, the prefix ../victim leads to this file. It is a well-formed message,
    // so it could be read as a reply if the path were followed.
    std::ofstream(env_.path("work") / "victim.MSG", std::ios::binary) << victim;
    // R0000000.MSG is in the packet but neither case refers to it, so the failure comes from the
    // line in REPLIES and not from an empty packet.
    writeReplyPacket({{"REPLIES", GetParam().replies}, {"R0000000.MSG", victim}});
    EXPECT_FALSE(env_.mgr().openPacket("news.zip"));
    EXPECT_EQ(env_.mgr().errorText(), "Could not get reply.");
    EXPECT_TRUE(fs::exists(env_.path("work") / "victim.MSG"));
    // After the failure the unpacked files must be gone from upwork, while the reply packet itself
    // has to stay.
    EXPECT_TRUE(fs::is_empty(env_.path("work/upwork")));
    EXPECT_TRUE(fs::exists(replyPacket()));
}

INSTANTIATE_TEST_SUITE_P(Packets, SoupHostileReplyTest, testing::ValuesIn(kHostile),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

TEST_F(SoupReplyTest, SubscriptionCommandsAreWrittenAndReadBack) {
    open();
    areas().setCurrent(kNews);
    areas().toggleDrop(true);
    MailManager& mgr = env_.mgr();
    // A name adds a new entry, switched on or off by the second argument. Typed entries come
    // before those of LIST, so alt.listed has index 2 and alt.also index 3.
    mgr.setExtraSubscription(0, true, "alt.new.group");
    mgr.setExtraSubscription(0, false, "alt.not.this");
    int count = -1;
    // Passing -1 asks for the number of entries: it comes back in the argument and the result is
    // empty.
    EXPECT_FALSE(mgr.extraSubscription(count));
    ASSERT_EQ(count, 4);  // two typed in, two of LIST (comp.test is an area)
    // The argument works both ways: it goes in as the index and comes out as the state, 1 for
    // subscribed and 0 for not. It must be set again before another call.
    int entry = 2;
    EXPECT_EQ(mgr.extraSubscription(entry).value_or(""), "alt.listed");
    EXPECT_EQ(entry, 0);
    // A null name keeps the entry's name and changes its state alone. Entry 3 is switched on and
    // off again, so it must leave no line in COMMANDS.
    mgr.setExtraSubscription(2, true, nullptr);
    mgr.setExtraSubscription(3, true, nullptr);
    mgr.setExtraSubscription(3, false, nullptr);
    entry = 2;
    mgr.extraSubscription(entry);
    EXPECT_EQ(entry, 1);
    // The pseudo-area records the change without being written itself.
    EXPECT_TRUE(areas().hasFlag(AREA_DROP, 2));

    ASSERT_TRUE(areas().storeReplyPacket());
    // There are no replies, so the packet has no REPLIES file.
    EXPECT_EQ(members(), "COMMANDS\n");
    EXPECT_EQ(member("COMMANDS"),
              "unsubscribe comp.test\nsubscribe alt.new.group\nsubscribe alt.listed\n");

    env_.restart();
    open();
    MailManager& later = env_.mgr();
    EXPECT_TRUE(areas().hasFlag(AREA_DROP, kNews));
    EXPECT_FALSE(areas().hasFlag(AREA_DROP, kMail));
    count = -1;
    later.extraSubscription(count);
    // alt.not.this was switched off and so not written, which leaves three entries in the new run:
    // the one from COMMANDS and the two of LIST.
    ASSERT_EQ(count, 3);
    const std::pair<const char*, int> expected[] = {
        {"alt.new.group", 1}, {"alt.listed", 1}, {"alt.also", 0}};
    for (int i = 0; i < 3; ++i) {
        // A copy is passed because the call replaces the index with the state, which would upset
        // the loop.
        int n = i;
        EXPECT_EQ(later.extraSubscription(n).value_or(""), expected[i].first);
        EXPECT_EQ(n, expected[i].second) << i;
    }
}

TEST_F(SoupReplyTest, WithoutAnAddressTheOldReplyPacketIsKept) {
    open();
    addNewsAndMailReplies();
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string before = env_.dir().read(replyPacket());
    // The stored packet was made while the address was set. Without it the next store has to fail
    // before it replaces that packet.
    env_.options().set(Opt::BareEmailAddress, nullptr);
    std::string text = "more\n";
    // A further reply makes the new content differ from the old, so an overwritten packet would
    // show in the comparison below.
    areas().addReply(kNews, "Test User", "comp.test", "Third", 0, 0, nullptr, std::nullopt,
                     std::nullopt, writeText("n.002", text), static_cast<int>(text.size()));
    EXPECT_FALSE(areas().storeReplyPacket());
    EXPECT_EQ(env_.dir().read(replyPacket()), before);
    // The failed store must also clear away what it had begun in upwork.
    EXPECT_TRUE(fs::is_empty(env_.path("work/upwork")));
}

TEST_F(SoupReplyTest, AMissingTextFileFailsTheStoreAndKeepsThePacket) {
    open();
    addNewsAndMailReplies();
    ASSERT_TRUE(areas().storeReplyPacket());
    const std::string before = env_.dir().read(replyPacket());
    // The path is asked of the area list, so the test does not depend on where the text of a reply
    // is kept.
    fs::remove(areas().replyTextFile(1, -1));
    EXPECT_FALSE(areas().storeReplyPacket());
    EXPECT_EQ(env_.dir().read(replyPacket()), before);
}

}  // namespace
}  // namespace tessa::test
