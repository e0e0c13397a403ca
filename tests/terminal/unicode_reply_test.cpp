// Replies written on a UTF-8 terminal in the real tessa in tmux: an editor that writes
// "Grüße — ✓ ж 日本" into a QWK reply, which is stored in IBM PC bytes after the screen named the
// replaced characters; and into a mailbox reply, which keeps every character and shows them
// again in the next run; a Blue Wave reply labelled UTF-8 is edited again without its label; an
// old address book in IBM PC bytes comes back in UTF-8.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/mbox_builder.h"
#include "tests/support/process.h"
#include "tests/support/qwk_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

constexpr const char* kWorld =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x80\x94 \xE2\x9C\x93 \xD0\xB6 "
    "\xE6\x97\xA5\xE6\x9C\xAC";

class UnicodeReplyTest : public testing::Test {
  protected:
    // A session whose editor appends kWorld to the letter it is given.
    TmuxSession::Config config(const std::string& options) const {
        const fs::path editor = home_.dir().write(
            "editor.sh", "#!/bin/sh\nprintf '%s\\n' '" + std::string(kWorld) + "' >> \"$1\"\n");
        ::chmod(editor.c_str(), 0755);
        TmuxSession::Config c = home_.config("SkipTaglineBox: Yes\nQuote-O-Meter: 100\n" + options);
        c.environment.push_back({"EDITOR", editor.string()});
        c.environment.push_back({"VISUAL", editor.string()});
        return c;
    }

    test::TerminalHome home_;
};

TEST_F(UnicodeReplyTest, QwkReplyNamesTheReplacedCharactersAndIsStoredInIbmPcBytes) {
    test::QwkPacketBuilder packet;
    packet.bbsId("WORLD").conference(0, "Main Board");
    test::QwkTestLetter letter;
    letter.subject = "Greetings";
    letter.text = "Hello there\n";
    packet.letter(letter);
    const fs::path unpacked = home_.dir() / "unpacked";
    packet.write(unpacked);
    home_.zipPacket(unpacked, "WORLD.QWK");

    TmuxSession s(config(""));
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("WORLD.QWK"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Greetings"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    s.sendKeys({"Enter"});
    // The characters the IBM PC set lacks, and what stands for them, before anything is stored.
    // (iconv has no transliteration for ж in the C.UTF-8 locale.)
    ASSERT_TRUE(
        s.waitFor("Replaced: \xE2\x80\x94 \xE2\x86\x92 --, \xE2\x9C\x93 \xE2\x86\x92 ?, "
                  "\xD0\xB6 \xE2\x86\x92 ?"));
    EXPECT_TRUE(s.waitFor("Store it so"));
    s.sendKeys({"s"});
    ASSERT_TRUE(s.waitFor("Subj: Greetings"));
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("Save new replies?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Packet           Date"));

    const fs::path rep = home_.home() / "tessa" / "up" / "WORLD.REP";
    ASSERT_TRUE(fs::exists(rep));
    const test::ProcessResult msg =
        test::runProcess("unzip -p " + test::shellQuote(rep.string()) + " WORLD.MSG");
    ASSERT_EQ(msg.status, 0) << msg.output;
    // QWK ends its lines with 0xE3; ü and ß are IBM PC 0x81 and 0xE1.
    EXPECT_NE(msg.output.find("Gr\x81\xE1"
                              "e -- ? ? ??\xE3"),
              std::string::npos)
        << msg.output;
    EXPECT_EQ(msg.output.find("\xE2\x80\x94"), std::string::npos);
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

TEST_F(UnicodeReplyTest, MailboxReplyReadsBackAsWrittenInTheNextRun) {
    test::MboxBuilder b;
    b.add("Ann Sender <ann@example.org>", "Hello", "Hello from the mailbox", "O", "  ");
    const fs::path box = home_.dir().write("mail/inbox", b.text());
    const std::string options =
        "UnixMail: " + box.string() + "\nEmailAddress: reader@example.org\n";
    auto openMailbox = [](TmuxSession& s) {
        ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
        s.sendKeys({"f"});
        ASSERT_TRUE(s.waitFor("Unix Mail File"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Message Areas"));
    };
    {
        TmuxSession s(config(options));
        openMailbox(s);
        s.sendKeys({"Down", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters in"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Hello"));
        s.sendKeys({"r"});
        ASSERT_TRUE(s.waitFor(" ? for addressbook "));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Hello"));
        EXPECT_EQ(s.screen().find("Replaced:"), std::string::npos) << s.screen();
        s.sendKeys({"q", "q", "q"});
        ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
        s.sendKeys({"n"});
        ASSERT_TRUE(s.waitFor("Save new replies?"));
        s.sendKeys({"y"});
        ASSERT_TRUE(s.waitFor("File or Database"));
        s.sendKeys({"q"});
        ASSERT_TRUE(test::quitFromServiceList(s));
    }
    const std::string stored = home_.dir().read(home_.home() / "tessa" / "up" / "mail.col");
    EXPECT_NE(stored.find("Content-Type: text/plain; charset=UTF-8\n"), std::string::npos)
        << stored;
    // Quoted-printable, as MIMEBody has it by default.
    EXPECT_NE(stored.find("\nGr=C3=BC=C3=9Fe =E2=80=94 =E2=9C=93 =D0=B6 =E6=97=A5=E6=9C=AC\n"),
              std::string::npos)
        << stored;
    {
        TmuxSession s(config(options));
        openMailbox(s);
        s.sendKeys({"Home", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters in"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: Re: Hello"));
        EXPECT_TRUE(s.waitFor(kWorld)) << s.screen();
    }
}

// The CHRS label a UTF-8 Blue Wave reply carries in its text is not shown to the editor when the
// stored reply is edited again, and the packet holds it once, before both edits.
TEST_F(UnicodeReplyTest, BlueWaveReplyIsEditedAgainWithoutItsCharsetLabel) {
    test::BlueWavePacketBuilder packet;
    test::BlueWaveArea general = test::blueWaveArea("1", "GENERAL", "General");
    general.letters = {{.from = "Sam",
                        .to = "All",
                        .subject = "Hi",
                        .text = "\001CHRS: UTF-8 4\rHello " + std::string(kWorld) + "\r"}};
    packet.areas = {general};
    const fs::path unpacked = home_.dir() / "unpacked";
    fs::create_directories(unpacked);
    packet.writeTo(unpacked);
    home_.zipPacket(unpacked, "TESTBW.SU0");
    // The editor keeps a copy of every file it is given, then appends its line.
    const fs::path seen = home_.dir() / "seen";
    const fs::path editor = home_.dir().write(
        "editor.sh", "#!/bin/sh\nprintf '=== edit\\n' >> " + test::shellQuote(seen.string()) +
                         "\ncat \"$1\" >> " + test::shellQuote(seen.string()) +
                         "\nprintf '%s\\n' '" + std::string(kWorld) + "' >> \"$1\"\n");
    ::chmod(editor.c_str(), 0755);
    TmuxSession::Config c = home_.config("SkipTaglineBox: Yes\nQuote-O-Meter: 100\n");
    c.environment.push_back({"EDITOR", editor.string()});
    c.environment.push_back({"VISUAL", editor.string()});

    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU0"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("General");
    s.sendKeys({"Enter", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in General"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Hi"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor(" ? for addressbook "));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Hi"));
    EXPECT_EQ(s.screen().find("Replaced:"), std::string::npos) << s.screen();
    s.sendKeys({"q", "q", "|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("written by you");
    s.sendKeys({"Enter", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters written by you"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Subj: Re: Hi"));
    s.sendKeys({"C-e"});
    // Both of the editor's lines are shown, and the label is not.
    ASSERT_TRUE(s.waitFor("Line:    1/"));
    ASSERT_TRUE(s.waitUntil(
        [](const std::string& screen) {
            const std::size_t first = screen.find(kWorld);
            return first != std::string::npos &&
                   screen.find(kWorld, first + 1) != std::string::npos;
        },
        "both edits shown"));
    EXPECT_EQ(s.screen().find("CHRS"), std::string::npos) << s.screen();
    s.sendKeys({"q", "q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("Save new replies?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Packet           Date"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));

    // The editor got the reply twice: the second time as the user left it, without the label.
    const std::string edits = home_.dir().read(seen);
    const std::size_t second = edits.find("=== edit\n", 1);
    ASSERT_NE(second, std::string::npos) << edits;
    EXPECT_EQ(edits.find("CHRS"), std::string::npos) << edits;
    EXPECT_EQ(edits.find('\001'), std::string::npos) << edits;
    EXPECT_NE(edits.find(kWorld, second), std::string::npos) << edits;

    const fs::path reply = home_.home() / "tessa" / "up" / "TESTBW.NEW";
    const test::ProcessResult texts =
        test::runProcess("unzip -p " + test::shellQuote(reply.string()) + " '*.[0-9]*'");
    ASSERT_EQ(texts.status, 0) << texts.output;
    const std::string label = "\001CHRS: UTF-8 4\r\n";
    EXPECT_EQ(texts.output.find(label), 0u) << texts.output;
    EXPECT_EQ(texts.output.find("CHRS", label.size()), std::string::npos) << texts.output;
    const std::size_t first = texts.output.find(kWorld);
    ASSERT_NE(first, std::string::npos) << texts.output;
    EXPECT_NE(texts.output.find(kWorld, first + 1), std::string::npos) << texts.output;
}

// An address book written before in IBM PC bytes is shown and written back in UTF-8, so that it
// reads right with cat on this terminal.
TEST_F(UnicodeReplyTest, AddressBookInIbmPcBytesComesBackInUtfEight) {
    fs::create_directories(home_.home() / "tessa");
    home_.dir().write("home/tessa/address.bk", "J\x94rg M\x81ller\n2:240/1\n\n");
    TmuxSession s(config(""));
    ASSERT_TRUE(s.waitFor("Services available"));
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor(": Enter new address"));
    EXPECT_TRUE(s.waitFor("J\xC3\xB6rg M\xC3\xBCller"));
    s.sendKeys({"e"});
    s.sendText("Zo\xC3\xAB \xCE\xA9");
    s.sendKeys({"Enter"});
    s.sendText("2:250/7");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("2:250/7"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_EQ(home_.dir().read("home/tessa/address.bk"),
              "J\xC3\xB6rg M\xC3\xBCller\n2:240/1\n\nZo\xC3\xAB \xCE\xA9\n2:250/7\n\n");
}

}  // namespace
}  // namespace tessa
