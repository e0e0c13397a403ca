// SOUP packets through the MailManager: areas of every message-file form, letters, texts with
// their headers as kludge lines, MIME and Latin-1, the personal test, statuses kept in XTI,
// damaged and hostile packets, and the real packet of the samples.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/area_list.h"
#include "core/driver_set.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/progress.h"
#include "core/read_status.h"

#include "tests/drivers/script_samples.h"
#include "tests/support/mail_environment.h"
#include "tests/support/soup_packet_builder.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// The mbox separator form, "From " without a colon. In length-prefixed mail it stands inside the
// letter's bytes, so it turns up in the text as a header line.
const std::string kEnvelope = "From alice@example.com  Tue Jan  7 12:09:16 2003";

// News in an rnews batch, mail length-prefixed (each behind its mbox envelope line, as real
// hosts write it), a mailbox folder, length-prefixed news, and three index-only areas.
SoupPacketBuilder samplePacket() {
    // Many tests share this packet and rely on its order and counts, so a new area or letter
    // shifts the global area numbers and the personal totals they check.
    SoupPacketBuilder b;
    // The user's address stands in the From line of the second letter and in the body of the
    // third, and only the third may count as personal. The third also lacks a Message-ID and ends
    // in blanks and empty lines, which the text tests use.
    b.area("0000000", "comp.test", "un",
           {{{"From: Alice <alice@example.com>", "Newsgroups: comp.test,comp.other",
              "Subject: Hello", "Date: Mon, 1 Jan 2001 10:00:00 +0000", "Message-ID: <a1@x>"},
             "Hi all\n"},
            {{"From: Test User <me@example.org>", "Newsgroups: comp.test", "Subject: Re: Hello",
              "Message-ID: <a2@x>", "References: <a1@x>"},
             "Answer.\n"},
            {{"From: Bob <bob@example.com>", "Newsgroups: comp.test", "Followup-To: poster",
              "Subject: Caf=?ISO-8859-1?Q?=E9?=", "References: <a1@x>", "MIME-Version: 1.0",
              "Content-Type: text/plain; charset=ISO-8859-1",
              "Content-Transfer-Encoding: quoted-printable"},
             "Ask me@example.org at the caf=E9=\n tonight.  \n\n\n"}});
    // The first body contains a NUL byte, so its length of 4 is given explicitly; a plain literal
    // would stop after "a". The second letter has no To line, puts the name in parentheses and
    // carries undeclared Latin-1 bytes.
    b.area("0000001", "Email", "bn",
           {{{kEnvelope, "From: Alice <alice@example.com>", "To: Test User <me@example.org>",
              "Subject: Private", "Message-ID: <m1@x>", "Reply-To: alice-reply@example.com"},
             std::string("a\0b\n", 4)},
            {{"From: carl@example.com (Carl)",
              "Subject: Gr\xFC\xDF"
              "e",
              "Date: today"},
             "Sch\xF6n.\n"}});
    // Writes just the AREAS line; the message file is added by hand because it must begin with
    // text that belongs to no letter.
    b.areasLine("0000002\tFolder\tmn");
    b.file("0000002.MSG",
           "Text before any letter\n\nFrom x@y  Mon\nFrom: Dora <d@example.com>\n"
           "Subject: Boxed\n\nIn the box.\n");
    b.area("0000003", "de.test", "Bnn",
           {{{"From: Eve <eve@example.com>", "Newsgroups: de.test",
              "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?="},
             "Hallo\n"},
            {{"From: Uwe <uwe@example.com>", "Newsgroups: de.test", "Subject: utf",
              "Content-Type: text/plain; charset=UTF-8"},
             "Gr\xC3\xBC\xC3\x9F"
             "e\n"}});
    // The fields of an index line are parted by tabs: number, subject, sender, date, Message-ID
    // and references. The second line leaves the last two empty.
    b.indexArea("0000004", "idx.full", "icn",
                {"17\tIndexed subject\tCarol <carol@example.com>\tWed, 2 Jan 2002\t<i1@x>\t<i0@x>",
                 "18\tNo ids\tcarol@example.com\tThu\t\t"});
    b.indexArea("0000005", "idx.short", "iCn", {"5\tShort\tdave@example.com\tThu\t<i2@x>"});
    // The last letter of this area's form announces news, the middle one no index, so its line
    // must not become a letter although the file exists.
    b.indexArea("0000006", "idx.none", "inn", {"5\tNever\tx\ty"});
    b.file("INFO", "Welcome.\n");
    return b;
}

class SoupTest : public testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so a test may change these options without
    // touching the others. The archive commands use -j to drop directory names and the quiet
    // switches to keep the test output readable.
    SoupTest() {
        env_.options().set(Opt::PersonalArea, "Yes");
        env_.options().set(Opt::IsPersonal, "me@example.org");
        env_.options().set(Opt::zipUncompress, "unzip -o -j -qq");
        env_.options().set(Opt::zipCompress, "zip -j -q");
    }

    // An ASSERT needs a function returning void and leaves only this helper, not the calling test.
    // After a failed write the test goes on and then fails again in open().
    void makePacket(const SoupPacketBuilder& builder, const std::string& name = "news.zip") {
        ASSERT_TRUE(builder.writeZip(env_.path("packet") / name));
    }
    void open(const std::string& name = "news.zip") {
        ASSERT_TRUE(env_.mgr().openPacket(name)) << env_.mgr().errorText();
    }
    AreaList& areas() { return env_.areas(); }
    // Builds a list for the area and hands it to the caller, who owns it; the tests drop a list
    // and ask again to read an area anew.
    std::unique_ptr<LetterList> letters(int area) { return env_.letters(area); }

    MailEnvironment env_;
};

// Global areas of the sample packet: 0 replies, 1 personal, 2 the subscription pseudo-area.
constexpr int kNews = 3, kMail = 4, kFolder = 5, kBinaryNews = 6, kIndexFull = 7, kIndexShort = 8,
              kIndexNone = 9;

// Stops the first work it is told of that reads a message file.
class StopReading : public ProgressSink {
  public:
    // Always lets the work begin, since returning false here would stop it before anything was
    // read. It only notes whether the label names a message file, so that step() knows what to
    // stop.
    bool begin(const std::string& what, std::uint64_t, ProgressUnit, bool) override {
        reading_ = what.starts_with("Reading ");
        if (reading_) read.push_back(what);
        return true;
    }
    // False asks the running work to stop. Work with another label, such as unpacking, runs on, so
    // the open gets as far as the message file.
    bool step(std::uint64_t, std::uint64_t) override { return !reading_; }
    // Clears the mark so that the next work is not stopped because of the one before it.
    void end() override { reading_ = false; }
    std::vector<std::string> read;

  private:
    bool reading_ = false;
};

// 3000 letters of 3000 characters make a message file of about nine megabytes. The stop must end
// the whole open with ERR_STOPPED, leave no area list behind and still allow the same packet to be
// opened afterwards.
TEST_F(SoupTest, AnOpenStoppedWhileAMessageFileIsReadOpensNothing) {
    SoupPacketBuilder b;
    std::vector<SoupLetter> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({{"From: a@example.org", "Subject: s"}, std::string(3000, 'x')});
    b.area("0000001", "big.group", "un", many);
    makePacket(b);
    StopReading sink;
    env_.mgr().setProgressSink(&sink);
    EXPECT_FALSE(env_.mgr().openPacket("news.zip"));
    // The sink is a local object, so the manager must let go of it before the test ends; it would
    // also stop the second open below.
    env_.mgr().setProgressSink(nullptr);
    EXPECT_EQ(env_.mgr().errorText(), ERR_STOPPED);
    EXPECT_EQ(env_.mgr().areaList(), nullptr);
    // Exactly one read was begun, so the stopped open neither tried the file again nor went on to
    // another.
    EXPECT_EQ(sink.read, std::vector<std::string>{"Reading 0000001.MSG"});
    // The same manager opens the packet in full, which shows that the stopped attempt left nothing
    // behind that gets in the way.
    open();
    EXPECT_EQ(areas().letterCount(3), 3000);
}

TEST_F(SoupTest, AreasOfEveryFormWithPersonalAndSubscriptionAreas) {
    makePacket(samplePacket());
    open();
    EXPECT_STREQ(env_.mgr().driverSet()->driverName(), "SOUP");
    // With an empty IsPersonal option the same packet gives 60, so the personal area accounts for
    // the lowest bit.
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), 61);
    // Three areas of the program's own and the seven of the packet.
    ASSERT_EQ(areas().count(), 10);
    EXPECT_EQ(areas().areaNumberText(1), "PERS");
    EXPECT_EQ(areas().infoText(1), "SOUP Personal");
    EXPECT_EQ(areas().flags(1), 0x91);
    // The sum of the personal column below: one news letter, two mail letters and one from the
    // folder.
    EXPECT_EQ(areas().letterCount(1), 4);
    EXPECT_EQ(areas().description(2), "-> Toggle Here to Manually Enter a New Subscription <-");
    EXPECT_EQ(areas().flags(2), 0x441);
    EXPECT_EQ(areas().letterCount(2), 0);
    // One row for each packet area. The number shown counts packet areas from 1, so it is the
    // global index less 2. Mail and the folder share one set of flags and the news areas another,
    // whatever form their files have.
    struct Expected {
        int area;
        const char* number;
        const char* name;
        int flags;
        int letters;
        int personal;
    };
    const Expected expected[] = {
        {kNews, "1", "comp.test", 0x444, 3, 1},     {kMail, "2", "Email", 0x46C, 2, 2},
        {kFolder, "3", "Folder", 0x46C, 1, 1},      {kBinaryNews, "4", "de.test", 0x444, 2, 0},
        {kIndexFull, "5", "idx.full", 0x444, 2, 0}, {kIndexShort, "6", "idx.short", 0x444, 1, 0},
        {kIndexNone, "7", "idx.none", 0x444, 0, 0},
    };
    // The area without an index is still listed, with no letters; it is neither an error nor left
    // out.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(areas().areaNumberText(e.area), e.number);
        EXPECT_EQ(areas().tag(e.area), e.name);
        EXPECT_EQ(areas().description(e.area), e.name);
        EXPECT_EQ(areas().infoText(e.area), "SOUP");
        EXPECT_EQ(areas().flags(e.area), e.flags);
        EXPECT_EQ(areas().letterCount(e.area), e.letters);
        EXPECT_EQ(areas().personalCount(e.area), e.personal);
        EXPECT_EQ(areas().maxNameLength(e.area), 511);
        EXPECT_EQ(areas().maxSubjectLength(e.area), 99);
    }
    EXPECT_EQ(env_.mgr().bulletins(), std::vector<std::string>{"INFO"});
    EXPECT_STREQ(options().get(Opt::SystemName), "Usenet offline");
    EXPECT_STREQ(options().get(Opt::LoginName), "Test User");
}

// Checks the fallbacks between header lines. Without a Followup-To line the groups of Newsgroups
// are used. The references of a letter are its own References line followed by its Message-ID,
// ready for an answer to it, and a missing part is left out.
TEST_F(SoupTest, NewsLettersCarryGroupsReferencesAndDecodedTexts) {
    makePacket(samplePacket());
    open();
    auto news = letters(kNews);
    ASSERT_EQ(news->count(), 3);
    const LetterHeader& first = news->header(0);
    EXPECT_EQ(first.from(), "Alice");
    EXPECT_EQ(first.address().text(), std::string("alice@example.com"));
    EXPECT_EQ(first.to(), "");
    EXPECT_EQ(first.subject(), "Hello");
    EXPECT_EQ(first.date(), "Mon, 1 Jan 2001 10:00:00 +0000");
    EXPECT_EQ(first.msgNumber(), 1);
    EXPECT_FALSE(first.isPrivate());
    EXPECT_EQ(first.followupTo().value_or(""), "comp.test,comp.other");
    EXPECT_EQ(first.references().value_or(""), "<a1@x>");
    EXPECT_FALSE(first.isPersonal());
    // The referenced id comes first and the letter's own id last, so the chain stays in order from
    // oldest to newest.
    EXPECT_EQ(news->header(1).references().value_or(""), "<a1@x> <a2@x>");
    EXPECT_FALSE(news->header(1).isPersonal());  // the user's address is only in its From line

    // header() without an index and text() both refer to the current letter, so it has to be set
    // before either is used.
    news->setCurrent(2);
    const LetterHeader& third = news->header();
    // Personal because the body names the user's address; the header has no To line that could.
    EXPECT_TRUE(third.isPersonal());
    EXPECT_EQ(third.followupTo().value_or(""), "poster");
    EXPECT_EQ(third.references().value_or(""), "<a1@x>");  // no Message-ID of its own
    EXPECT_EQ(third.subject(), "Caf\u00e9");
    EXPECT_EQ(third.fieldEncoding().kind, TextEncoding::Kind::Utf8);
    const std::string text = news->text();
    // 29 characters are the 0x01, the 27 of the From line and the line feed. The header must be
    // the very start of the text, with nothing before it.
    EXPECT_EQ(text.substr(0, 29),
              "\x01"
              "From: Bob <bob@example.com>\n");
    // The transfer encoding line has to stay in the text, because the body is not decoded yet. A
    // line holding just 0x01 marks the end of the header.
    EXPECT_NE(text.find("\n\x01"
                        "Content-Transfer-Encoding: quoted-printable\n\x01\n"),
              std::string::npos);
    // The body comes as sent; the viewer decodes it part by part.
    EXPECT_TRUE(text.ends_with("\n\x01\nAsk me@example.org at the caf=E9=\n tonight."));
    EXPECT_TRUE(news->header().latin1());
}

// A letter in a mail area is private and has no follow-up groups. The second letter never names
// the user's address, yet the area counts both letters as personal.
TEST_F(SoupTest, MailLettersArePrivateWithTheHeaderAsKludgeLines) {
    makePacket(samplePacket());
    open();
    auto mail = letters(kMail);
    ASSERT_EQ(mail->count(), 2);
    const LetterHeader& first = mail->header(0);
    EXPECT_EQ(first.from(), "Alice");
    EXPECT_EQ(first.to(), "Test User");
    EXPECT_EQ(first.subject(), "Private");
    EXPECT_TRUE(first.isPrivate());
    EXPECT_TRUE(first.isPersonal());
    EXPECT_EQ(first.replyAddress().value_or(""), "alice-reply@example.com");
    // Without a References line the chain starts with the letter's own id.
    EXPECT_EQ(first.references().value_or(""), "<m1@x>");
    EXPECT_FALSE(first.followupTo());
    // The envelope line is part of the header; a NUL byte shows as a blank.
    EXPECT_EQ(mail->text(), "\x01" + kEnvelope +
                                "\n\x01"
                                "From: Alice <alice@example.com>\n"
                                "\x01"
                                "To: Test User <me@example.org>\n"
                                "\x01"
                                "Subject: Private\n"
                                "\x01"
                                "Message-ID: <m1@x>\n"
                                "\x01"
                                "Reply-To: alice-reply@example.com\n"
                                "\x01\na b");
    mail->setCurrent(1);
    // In the form "address (name)" the name comes from the parentheses and the address from the
    // text before them.
    EXPECT_EQ(mail->header().from(), "Carl");
    EXPECT_EQ(mail->header().address().text(), std::string("carl@example.com"));
    // Raw bytes without a declared charset are not converted, so the field keeps FC and DF, and
    // latin1() tells how to show them.
    EXPECT_EQ(mail->header().subject(),
              "Gr\xFC\xDF"
              "e");
    EXPECT_TRUE(mail->header().latin1());
    EXPECT_TRUE(mail->text().ends_with("\x01\nSch\xF6n."));

    auto folder = letters(kFolder);
    ASSERT_EQ(folder->count(), 1);
    EXPECT_EQ(folder->header(0).subject(), "Boxed");
    // In a mailbox file the "From " line merely parts the letters and is not in the text, unlike
    // the envelope line inside length-prefixed mail. The text before the first such line is gone
    // too.
    EXPECT_EQ(folder->text(),
              "\x01"
              "From: Dora <d@example.com>\n\x01"
              "Subject: Boxed\n\x01\nIn the box.");

    auto binaryNews = letters(kBinaryNews);
    ASSERT_EQ(binaryNews->count(), 2);
    // An encoded word is decoded to UTF-8 whatever charset it names, here ISO-8859-1.
    EXPECT_EQ(binaryNews->header(0).subject(), "Gr\u00fc\u00dfe");
    // A text declared UTF-8 keeps its bytes and says it is UTF-8.
    binaryNews->setCurrent(1);
    EXPECT_TRUE(binaryNews->text().ends_with("\x01\nGr\u00fc\u00dfe"));
    EXPECT_EQ(binaryNews->header().textEncoding().kind, TextEncoding::Kind::Utf8);
}

// Each row is stored once as news and once as mail, so both kinds of area go through the same
// checks. The texts keep the bytes of their charset, and the header names the encoding; the fields
// come back as UTF-8.
TEST_F(SoupTest, LettersInEveryScriptKeepTheirBytesAndNameTheirEncoding) {
    std::vector<SoupLetter> news;
    std::vector<SoupLetter> mail;
    for (const test::InternetRow& row : test::kInternetRows) {
        std::vector<std::string> headers = test::internetHeaders(row);
        news.push_back({headers, test::internetBody(row) + "\n"});
        mail.push_back({headers, test::internetBody(row) + "\n"});
    }
    SoupPacketBuilder b;
    b.area("0000000", "scripts.test", "Bnn", news);
    b.area("0000001", "Email", "bn", mail);
    makePacket(b);
    open();
    // Behind the reply and personal areas, in packet order.
    for (int area : {3, 4}) {
        EXPECT_EQ(areas().tag(area), area == 3 ? "scripts.test" : "Email");
        auto list = letters(area);
        // The rows are matched to letters by position, so a lost or added letter has to stop the
        // test before the loop compares the wrong pairs.
        ASSERT_EQ(list->count(), static_cast<int>(std::size(test::kInternetRows)));
        for (int i = 0; i < list->count(); ++i) {
            SCOPED_TRACE(std::string(test::kInternetRows[i].sample.name) + " in " +
                         test::kInternetRows[i].charset);
            // The check reads text and fields through the list's current letter, so this has to
            // come before header().
            list->setCurrent(i);
            test::expectInternetLetter(list->header(), test::kInternetRows[i]);
        }
    }
}

// These areas have no message file, so fields come from the tab-parted line and the text is a
// fixed notice. The follow-up group is the name of the area, since an index line has no
// Newsgroups.
TEST_F(SoupTest, IndexOnlyLettersComeFromTheirIndexLines) {
    makePacket(samplePacket());
    open();
    auto full = letters(kIndexFull);
    ASSERT_EQ(full->count(), 2);
    EXPECT_EQ(full->header(0).subject(), "Indexed subject");
    EXPECT_EQ(full->header(0).from(), "Carol");
    EXPECT_EQ(full->header(0).address().text(), std::string("carol@example.com"));
    EXPECT_EQ(full->header(0).date(), "Wed, 2 Jan 2002");
    EXPECT_EQ(full->header(0).followupTo().value_or(""), "idx.full");
    // The line gives the id before the references, but the result has the references first, as for
    // letters with a real header.
    EXPECT_EQ(full->header(0).references().value_or(""), "<i0@x> <i1@x>");
    // The sender is a bare address, which leaves the name empty instead of repeating the address
    // there.
    EXPECT_EQ(full->header(1).from(), "");
    // Both id fields are empty, which must give no value rather than an empty string.
    EXPECT_FALSE(full->header(1).references());
    EXPECT_EQ(full->text(), "(no body available)");
    auto brief = letters(kIndexShort);
    ASSERT_EQ(brief->count(), 1);
    EXPECT_FALSE(brief->header(0).references());  // 'C' indexes carry no ids
    EXPECT_EQ(brief->text(), "(no body available)");
}

// Personal letters are gathered area by area and, within an area, in file order: one from the
// news, two from mail, one from the folder.
TEST_F(SoupTest, PersonalAreaGathersLettersInPacketOrder) {
    makePacket(samplePacket());
    open();
    auto personal = letters(1);
    ASSERT_EQ(personal->count(), 4);
    // The encoded word of the first is UTF-8 now; the raw bytes of the third stay Latin-1.
    const char* subjects[] = {"Caf\u00e9", "Private",
                              "Gr\xFC\xDF"
                              "e",
                              "Boxed"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(personal->header(i).subject(), subjects[i]) << i;
    // The letters are those of their own areas, where their statuses live.
    EXPECT_EQ(personal->header(0).globalArea(), kNews);
    // The third letter of the news area comes first here; its own index is kept, so a status set
    // through this list reaches the right letter.
    EXPECT_EQ(personal->header(0).index(), 2);
}

// The letter list lets the pages of a message file go behind it; a file of several megabytes
// must still read whole, in any order, and again when the list is read a second time.
TEST_F(SoupTest, LargeMessageFileReadsWholeAfterItsPagesAreLet) {
    // With 2000 filler characters in each letter the message file is about six megabytes.
    const int count = 3000;
    std::vector<SoupLetter> messages;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The number in the subject and text and the changing filler letter make each letter
        // recognisable, so a text read from a wrong offset does not match.
        messages.push_back({{"From: u" + n + "@example.org", "Subject: subject " + n},
                            "line of letter " + n + "\n" + std::string(2000, 'a' + i % 26)});
    }
    SoupPacketBuilder b;
    b.area("0000000", "big.group", "Bn", messages);
    makePacket(b);
    open();
    // Finds the area by name instead of relying on how many areas the program puts in front; -1
    // stays when it is missing, and the check below stops the test.
    int area = -1;
    for (int a = 0; a < areas().count(); ++a)
        if (areas().description(a) == "big.group") area = a;
    ASSERT_GE(area, 0);
    // The second pass builds a new list over the same open packet, so the letters have to be found
    // again after the first list has gone through the file.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        auto list = letters(area);
        ASSERT_EQ(list->count(), count);
        // Jumps from the end to the start and back again, which a reader that only moves forward
        // would not survive.
        for (int i : {count - 1, 0, count / 2, 1, count - 2}) {
            EXPECT_NE(list->header(i).text().find("line of letter " + std::to_string(i) + "\n" +
                                                  std::string(2000, 'a' + i % 26)),
                      std::string::npos);
        }
        // Goes through the whole file in order. ASSERT ends the test at the first wrong letter
        // instead of reporting thousands.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(list->header(i).subject(), "subject " + std::to_string(i));
    }
}

// An empty address must match nothing; taken as a search text, it would be found in every letter.
TEST_F(SoupTest, WithoutIsPersonalNoLetterIsPersonal) {
    env_.options().set(Opt::IsPersonal, "");
    makePacket(samplePacket());
    open();
    EXPECT_EQ(env_.mgr().driverSet()->capabilities(), 60);
    // The personal area keeps its place and is merely empty, so the numbers of the packet's areas
    // do not change with the option.
    EXPECT_EQ(areas().letterCount(1), 0);
    EXPECT_EQ(areas().personalCount(kMail), 0);
    // The supported statuses are those of the current area, so the area is chosen first. The test
    // that stores statuses sees 0xF07 with the address set, which differs from this value by the
    // 0x004 bit.
    areas().setCurrent(kMail);
    EXPECT_EQ(areas().supportedStatus(), 0xF03);
}

TEST_F(SoupTest, ReadStatusesAreKeptInTheXtiFileOfThePacket) {
    makePacket(samplePacket());
    open();
    {
        // The list lives in a block of its own, so it is destroyed before the statuses are saved.
        auto mail = letters(kMail);
        mail->setCurrent(1);
        mail->markRead();
        EXPECT_EQ(areas().supportedStatus(), 0xF07);
    }
    ASSERT_EQ(env_.mgr().saveReadStatus(), SaveOutcome::Stored);
    // Starts anew, so that what is read below can only come from what was stored and not from
    // memory.
    env_.restart();
    open();
    // The file turns up among the unpacked files of the second open, so it was put into the packet
    // itself.
    EXPECT_TRUE(fs::exists(env_.path("work/downwork") / "XTI"));
    auto mail = letters(kMail);
    // Just the second letter was marked; the first staying unread shows that the status went to
    // the right position.
    EXPECT_FALSE(mail->header(0).isRead());
    EXPECT_TRUE(mail->header(1).isRead());
    EXPECT_TRUE(mail->header(1).isPersonal());
    auto news = letters(kNews);
    // The personal mark survives in an area where nothing was read, and being personal does not
    // make a letter read.
    EXPECT_FALSE(news->header(2).isRead());
    EXPECT_TRUE(news->header(2).isPersonal());
}

// Lower-case names occur when a host or an unpacker changes them. The packet is opened as a
// directory here, since the renaming needs plain files, and both AREAS and the message file it
// names have to be found.
TEST_F(SoupTest, NamesAreFoundIgnoringCase) {
    SoupPacketBuilder b;
    b.area("0000000", "comp.test", "un", {{{"Subject: one"}, "x\n"}});
    fs::path dir = env_.path("lower");
    b.write(dir);
    fs::rename(dir / "AREAS", dir / "areas");
    fs::rename(dir / "0000000.MSG", dir / "0000000.msg");
    ASSERT_TRUE(env_.mgr().openFile(dir.string(), false)) << env_.mgr().errorText();
    EXPECT_EQ(areas().letterCount(3), 1);
}

// The encoding is chosen for each name on its own: bytes that form valid UTF-8 sequences beyond
// ASCII make it UTF-8, while FC DF does not and is read as Latin-1. A pure ASCII name would suit
// both and counts as Latin-1. The bytes of the name are not changed.
TEST_F(SoupTest, AreaNamesInUtf8AreUtf8AndOthersIsoLatin1) {
    SoupPacketBuilder b;
    b.area("0000000",
           "de.gr\xC3\xBC\xC3\x9F"
           "e",
           "un", {{{"Subject: one"}, "x\n"}});
    b.area("0000001",
           "de.gr\xFC\xDF"
           "e",
           "un", {{{"Subject: two"}, "y\n"}});
    b.area("0000002", "comp.test", "un", {{{"Subject: three"}, "z\n"}});
    fs::path dir = env_.path("names");
    b.write(dir);
    ASSERT_TRUE(env_.mgr().openFile(dir.string(), false)) << env_.mgr().errorText();
    ASSERT_EQ(areas().count(), 6);
    EXPECT_EQ(areas().textEncoding(3), TextEncoding::utf8(true));
    EXPECT_EQ(areas().description(3),
              "de.gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(areas().textEncoding(4), TextEncoding::console(true));
    EXPECT_EQ(areas().textEncoding(5), TextEncoding::console(true));
}

// Opens 3000 areas at once and checks that name lookup neither mixes up files nor depends on their
// case.
TEST_F(SoupTest, EveryAreaOfAManyAreaPacketFindsItsOwnMessageFile) {
    constexpr int kAreas = 3000;
    SoupPacketBuilder b;
    for (int n = 0; n < kAreas; ++n) {
        // The letter counts run 1, 2, 3 and start again, so an area that got its neighbour's file
        // shows a wrong count.
        std::vector<SoupLetter> letters(static_cast<std::size_t>(n % 3 + 1),
                                        {{"Subject: in group " + std::to_string(n)}, "x\n"});
        b.area("g" + std::to_string(n), "group." + std::to_string(n), "Bnn", letters);
    }
    // Both spellings of one name: the one AREAS spells wins over the other.
    b.area("Twice", "twice.exact", "Bnn", {{{"Subject: exact"}, "x\n"}});
    // Holds two letters where the exact spelling holds one, so the count at the end tells which of
    // the two files was used.
    b.file("twice.msg",
           SoupPacketBuilder::messageFile('B', {{{"Subject: a"}, "x\n"}, {{"Subject: b"}, "y\n"}}));
    fs::path dir = env_.path("many");
    b.write(dir);
    // Every third file as a host that writes lower-case names has it.
    for (int n = 0; n < kAreas; n += 3) {
        const std::string name = "g" + std::to_string(n);
        fs::rename(dir / (name + ".MSG"), dir / (name + ".msg"));
    }
    ASSERT_TRUE(env_.mgr().openFile(dir.string(), false)) << env_.mgr().errorText();
    // Replies, the personal area and the subscription pseudo-area come first.
    ASSERT_EQ(areas().count(), 3 + kAreas + 1);
    for (int n = 0; n < kAreas; ++n) {
        // ASSERT keeps one shifted area from being reported for the thousands behind it.
        ASSERT_EQ(areas().description(3 + n), "group." + std::to_string(n));
        ASSERT_EQ(areas().letterCount(3 + n), n % 3 + 1) << n;
    }
    // The last area follows the 3000 others and has the one letter of the file spelled as in
    // AREAS.
    EXPECT_EQ(areas().letterCount(3 + kAreas), 1);
}

TEST_F(SoupTest, CommandsWithoutSubscriptionsLeaveOutThePseudoArea) {
    SoupPacketBuilder b;
    b.area("0000000", "comp.test", "un", {{{"Subject: one"}, "x\n"}});
    // Lists posting and mail but nothing for subscriptions, so the pseudo-area is left out and the
    // packet's first area moves from 3 to 2. The host name given here is shown as the sysop.
    b.file("COMMANDS", "hostname news.example.net\nsupported post mail\n");
    makePacket(b);
    open();
    ASSERT_EQ(areas().count(), 3);  // replies, personal, comp.test
    EXPECT_EQ(areas().description(2), "comp.test");
    EXPECT_FALSE(env_.mgr().driverSet()->hasOfflineConfig());
    EXPECT_STREQ(options().get(Opt::SysopName), "news.example.net");
}

// Two further lines name the same file, one of them with another form. Both are dropped without an
// error, since otherwise the same letters would appear in several areas.
TEST_F(SoupTest, AMessageFileNamedTwiceBelongsToTheFirstArea) {
    SoupPacketBuilder b;
    b.area("0000000", "comp.test", "un", {{{"Subject: one"}, "x\n"}});
    b.areasLine("0000000\tcomp.again\tun");
    b.areasLine("0000000\tcomp.and.again\tBnn");
    b.area("0000001", "comp.next", "un", {{{"Subject: two"}, "y\n"}});
    makePacket(b);
    open();
    ASSERT_EQ(areas().count(), 5);
    EXPECT_EQ(areas().description(3), "comp.test");
    EXPECT_EQ(areas().description(4), "comp.next");
    // Dropped lines take no number, so the next area is 2 and not 4.
    EXPECT_EQ(areas().areaNumberText(4), "2");
}

// The last field becomes part of the test's name, and GoogleTest accepts only letters, digits and
// underscores there.
struct BadAreasCase {
    const char* areasLine;
    const char* error;
    const char* why;
};

// An index-only area asks for an .IDX file and the others for .MSG. A name that leads out of the
// packet gives the same text as a missing file, whether or not the file exists. In the error text
// the name is cut after 20 characters, so the alphabet ends at "t".
const BadAreasCase kBadAreas[] = {
    {"0000009\tmissing\tun", "Could not find 0000009.MSG file.", "missing_message_file"},
    {"0000009\tmissing\ticn", "Could not find 0000009.IDX file.", "missing_index_file"},
    {"../outside\tescape\tun", "Could not find ../outside.MSG file.", "parent_directory_refused"},
    {"/etc/passwd\tabsolute\tbn", "Could not find /etc/passwd.MSG file.", "absolute_path_refused"},
    {"abcdefghijklmnopqrstuvwxyz\tlong\tun", "Could not find abcdefghijklmnopqrst.MSG file.",
     "prefix_cut_to_twenty_in_the_text"},
};

// Inherits the options and helpers of SoupTest and adds the table row as parameter.
class SoupBadAreasTest : public SoupTest, public testing::WithParamInterface<BadAreasCase> {};

// The first area is sound, so the test also shows that one bad line fails the whole open instead
// of being left out.
TEST_P(SoupBadAreasTest, OpenFailsWithAClearText) {
    SoupPacketBuilder b;
    b.area("0000000", "comp.test", "un", {{{"Subject: one"}, "x\n"}});
    b.areasLine(GetParam().areasLine);
    fs::path dir = env_.path("bad");
    b.write(dir);
    // A file outside that the hostile line names exists, but is never read.
    env_.dir().write("outside.MSG", std::string("\0\0\0\1x", 5));
    // The file written above holds a well-formed letter, a length of 1 and one byte, so a failure
    // here comes from the name and not from its contents.
    EXPECT_FALSE(env_.mgr().openFile(dir.string(), false));
    EXPECT_EQ(env_.mgr().errorText(), GetParam().error);
}

// Names each test after its row, so a failure report tells the case without counting rows.
INSTANTIATE_TEST_SUITE_P(Lines, SoupBadAreasTest, testing::ValuesIn(kBadAreas),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// Each area has a different kind of damage, and the open has to succeed for the packet as a whole.
TEST_F(SoupTest, DamagedMessageFilesKeepTheLettersBeforeTheDamage) {
    SoupPacketBuilder b;
    // The bytes are kept to write the length prefix by hand. The prefix is four bytes, highest
    // first, with three zeros in front, so it is right only while the letter is shorter than 256
    // bytes. The second prefix, 7F FF FF FF, claims 2147483647 bytes.
    const std::string letter = SoupLetter{{"Subject: whole"}, "body\n"}.bytes();
    b.areasLine("0000000\tEmail\tbn");
    // A whole letter, then a length far beyond the file over a short rest.
    b.file("0000000.MSG", std::string("\0\0\0", 3) + static_cast<char>(letter.size()) + letter +
                              "\x7F\xFF\xFF\xFFSubject: cut\n\nshort");
    // In this form a letter starts at a line beginning with "From ". The words inside the first
    // line do not count, so the area opens with no letters.
    b.areasLine("0000001\tbox\tmn");
    b.file("0000001.MSG", "no From line at all\nSubject: lost\n\ntext\n");
    // A header line of four megabytes, and one of megabytes of continuation lines.
    std::string huge = "Subject: " + std::string(4u << 20, 's');
    std::string folded = "X-Long: a";
    // Each pass adds 16 characters, which makes a single folded header line of about 3.2
    // megabytes.
    for (int i = 0; i < 200000; ++i) folded += "\n\tcontinued line";
    b.area("0000002", "huge.group", "Bnn",
           {{{"From: Big <big@example.com>", huge, folded}, "small body\n"},
            {{"Subject: after"}, "still here\n"}});
    fs::path dir = env_.path("damaged");
    b.write(dir);
    ASSERT_TRUE(env_.mgr().openFile(dir.string(), false)) << env_.mgr().errorText();
    auto mail = letters(3);
    ASSERT_EQ(mail->count(), 2);
    EXPECT_EQ(mail->header(0).subject(), "whole");
    // The cut letter is kept with the bytes that are there, header and text, because its length is
    // limited to the rest of the file.
    EXPECT_EQ(mail->header(1).subject(), "cut");
    mail->setCurrent(1);
    EXPECT_TRUE(mail->text().ends_with("\x01\nshort"));
    EXPECT_EQ(letters(4)->count(), 0);
    auto big = letters(5);
    ASSERT_EQ(big->count(), 2);
    EXPECT_EQ(big->header(0).from(), "Big");
    // The subject of four megabytes is cut to the limit for names, while the sender before it and
    // the body behind the folded line are still found.
    EXPECT_LE(big->header(0).subject().size(), LETTER_NAME_MAX);
    EXPECT_TRUE(big->text().ends_with("\x01\nsmall body"));
    // The letter behind the huge one is reached by the length prefix, so the size of a header must
    // not upset the walk.
    EXPECT_EQ(big->header(1).subject(), "after");
}

TEST_F(SoupTest, TheRealPacketOfTheSamplesOpens) {
    fs::path dir = env_.path("uqwk");
    fs::copy(fs::path(TESSA_FIXTURES) / "soup" / "uqwk", dir);
    // The copies take over the permissions of the samples, which may be read-only; they are made
    // writable so that the file can be removed and the directory worked on.
    for (const auto& entry : fs::directory_iterator(dir))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
    // The note lies beside the samples and is no part of the packet, so it goes before the open.
    fs::remove(dir / "README");
    ASSERT_TRUE(env_.mgr().openFile(dir.string(), false)) << env_.mgr().errorText();
    ASSERT_EQ(areas().count(), 5);  // replies, personal, subscriptions, two areas
    EXPECT_EQ(areas().description(3), "perceval.test");
    EXPECT_TRUE(areas().header(3).isNewsgroup());
    EXPECT_EQ(areas().letterCount(3), 2);
    EXPECT_EQ(areas().description(4), "Email");
    // The mail area is recognised by its flag and the news area by isNewsgroup(), so the kinds
    // come from the real AREAS file and not from the names.
    EXPECT_TRUE(areas().hasFlag(AREA_NETMAIL, 4));
    EXPECT_EQ(areas().letterCount(4), 10);
    auto mail = letters(4);
    for (int i = 0; i < mail->count(); ++i) {
        SCOPED_TRACE(i);
        // Every message starts with its envelope line, which stays a hidden header line.
        mail->setCurrent(i);
        // Looks for an empty result instead of fixed values: each of the ten letters must give a
        // subject and a sender, although its header starts with a line that has no colon after
        // "From".
        EXPECT_FALSE(mail->header().subject().empty());
        EXPECT_FALSE(mail->header().from().empty());
        EXPECT_TRUE(
            mail->text().starts_with("\x01"
                                     "From "));
    }
    auto news = letters(3);
    EXPECT_EQ(news->header(0).subject(), "Github wiki vs Mozilla wiki");
    // The follow-up goes to the group named in the letter, which differs from the name of the area
    // it lies in.
    EXPECT_EQ(news->header(0).followupTo().value_or(""), "example.dev.project-link");
    EXPECT_EQ(news->header(1).subject(), "Re: Github wiki vs Mozilla wiki");
}

}  // namespace
}  // namespace tessa::test
