// MIME letters in the real tessa in tmux: the multipart samples of a real door's SOUP packet
// and a list archive show their text and list their attachments; the parts window saves an
// attachment byte for byte and hands one to the viewer the user's mailcap names; a reply to
// an HTML-only letter quotes its rendered text.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;

// Polls CONDITION until it holds or 15 seconds have passed.
template <class Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

fs::path fixture(const std::string& path) {
    return fs::path(TESSA_FIXTURES) / path;
}

// The fixture letter NAME of tests/fixtures/mime as an mbox letter.
std::string mboxLetter(const test::TempDir& dir, const std::string& name) {
    return "From sender@example.org Mon Mar  2 09:15:00 2026\n" +
           dir.read(fixture("mime/" + name + "/letter.eml")) + "\n";
}

class MimeScreenTest : public testing::Test {
  protected:
    // A mailbox of the fixture letters NAMES, read with OPTIONS.
    TmuxSession::Config mailbox(std::initializer_list<const char*> names,
                                const std::string& options = "") {
        std::string text;
        for (const char* name : names) text += mboxLetter(home_.dir(), name);
        box_ = home_.dir().write("mail/inbox", text);
        return home_.config("UnixMail: " + box_.string() + "\n" + options);
    }

    // Opens the mailbox from the file list and the letter whose subject is SUBJECT.
    static void openLetter(TmuxSession& s, const std::string& subject) {
        ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
        s.sendKeys({"f"});
        ASSERT_TRUE(s.waitFor("Unix Mail File"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Letters addressed to you"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
        s.sendKeys({"|"});
        ASSERT_TRUE(s.waitFor("Filter on:"));
        s.sendText(subject);
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Filter on:", false));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Subj: " + subject));
    }

    // An executable script SCRIPT written as NAME in the home.
    fs::path script(const std::string& name, const std::string& body) const {
        const fs::path path = home_.dir().write(name, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    test::TerminalHome home_;
    fs::path box_;
};

TEST_F(MimeScreenTest, DoorPacketNewsShowsTextWithoutMimeStructure) {
    const fs::path unpacked = home_.dir() / "unpacked";
    fs::create_directories(unpacked);
    for (const char* name : {"AREAS", "0000000.MSG", "0000001.MSG"})
        fs::copy_file(fixture("soup/uqwk/" + std::string(name)), unpacked / name);
    home_.zipPacket(unpacked, "UQWK.ZIP");

    TmuxSession s(home_.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("UQWK.ZIP"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("perceval.test"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in perceval.test"));
    s.sendKeys({"Home", "Enter"});

    // The alternative of plain text and HTML: the plain text alone.
    ASSERT_TRUE(s.waitFor("Subj: Github wiki vs Mozilla wiki"));
    ASSERT_TRUE(s.waitFor("Hello folks,"));
    std::string screen = s.screen();
    EXPECT_NE(screen.find("during yesterday's weekly meeting"), std::string::npos) << screen;
    for (const char* structure : {"--089e0129483a618a18052e14622c", "Content-Type", "<div"})
        EXPECT_EQ(screen.find(structure), std::string::npos) << structure << "\n" << screen;
    // '=' shows the letter as it was sent, and again decoded.
    s.sendKeys({"="});
    ASSERT_TRUE(s.waitFor("--089e0129483a618a18052e14622c"));
    s.sendKeys({"="});
    ASSERT_TRUE(s.waitFor("--089e0129483a618a18052e14622c", false));
    ASSERT_TRUE(s.waitFor("Hello folks,"));

    // Signed, mixed, alternative in windows-1252: the text, then the signature as a part line.
    s.sendKeys({"Right"});
    ASSERT_TRUE(s.waitFor("Line:    1/"));
    // Quoted-printable windows-1252 in its part, converted for the screen.
    EXPECT_TRUE(s.waitFor("Le 15/03/2016 12:05, Fernando Jim\u00e9nez Moreno a \u00e9crit :"));
    ASSERT_TRUE(s.waitFor("Content-Type", false));
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("signature.asc, application/pgp-signature"));
    screen = s.screen();
    for (const char* structure : {"--lATx5p5hwwFl8QooX4JNWNU6e6LBSB7ES", "BEGIN PGP SIGNATURE",
                                  "=3D", "Content-Transfer-Encoding"})
        EXPECT_EQ(screen.find(structure), std::string::npos) << structure << "\n" << screen;

    // The parts window shows the tree.
    s.sendKeys({"i"});
    ASSERT_TRUE(s.waitFor("Parts of the letter"));
    screen = s.screen();
    for (const char* row :
         {"multipart/signed", "    multipart/mixed", "      multipart/alternative", "text/plain",
          "text/html", "application/pgp-signature"})
        EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;
    EXPECT_NE(test::screenRowWith(screen, "text/plain").find("windows-1252"), std::string::npos)
        << screen;
    // The plain part whole screen, in its charset.
    s.sendKeys({"Home", "Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(s.waitFor("Part 1: text/plain"));
    EXPECT_TRUE(s.waitFor("Fernando Jim\u00e9nez Moreno a \u00e9crit :"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Parts of the letter"));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Parts of the letter", false));
}

// A QWK door that writes the whole Internet header into the body: the header lines stay as
// text in front, the multipart behind them shows its plain text.
TEST_F(MimeScreenTest, QwkLetterWithItsHeaderInTheBodyShowsItsText) {
    const fs::path unpacked = home_.dir() / "unpacked";
    fs::create_directories(unpacked);
    for (const auto& entry : fs::directory_iterator(fixture("qwk/uqwk-personal-only")))
        if (entry.path().filename() != "README")
            fs::copy_file(entry.path(), unpacked / entry.path().filename());
    home_.zipPacket(unpacked, "UQWK.QWK");

    TmuxSession s(home_.config());
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("UQWK.QWK"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("perceval.test"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("perceval");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Filter on:", false));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in perceval.test"));
    s.sendKeys({"Home", "Enter"});
    // QWK cuts the subject; the header in the body is the letter's own.
    ASSERT_TRUE(s.waitFor("Subj: Re: Github wiki vs Mozill"));
    ASSERT_TRUE(s.waitFor("X-Original-To: dev-project-link@lists.example.com"));
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("[-- 3: signature.asc, application/pgp-signature, 819 bytes --]"));
    const std::string screen = s.screen();
    for (const char* structure : {"--lATx5p5hwwFl8QooX4JNWNU6e6LBSB7ES", "BEGIN PGP SIGNATURE",
                                  "Content-Transfer-Encoding", "=3D"})
        EXPECT_EQ(screen.find(structure), std::string::npos) << structure << "\n" << screen;
}

TEST_F(MimeScreenTest, ListArchiveLetterNamesItsAttachment) {
    const std::string archive = home_.dir().read(fixture("mbox/list-archive/mbox.src"));
    box_ = home_.dir().write("mail/archive", archive);
    TmuxSession s(home_.config("UnixMail: " + box_.string() + "\n"));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters addressed to you"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"|"});
    ASSERT_TRUE(s.waitFor("Filter on:"));
    s.sendText("Cristy");
    s.sendKeys({"Enter", "Home", "Enter"});
    ASSERT_TRUE(s.waitFor("(#21)"));
    ASSERT_TRUE(s.waitFor("[-- 1: test.pl, application/octet-stream, 503 bytes --]"));
    const std::string screen = s.screen();
    EXPECT_EQ(screen.find("ICAgdXNlIEltYWdlOjpNYWdpY2s7"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Content-Disposition"), std::string::npos) << screen;
}

// S in the parts window writes the decoded attachment under the name it proposes, in the save
// directory; the file is the original byte for byte.
TEST_F(MimeScreenTest, SavedAttachmentIsTheOriginalFile) {
    const fs::path saves = home_.dir() / "saves";
    fs::create_directories(saves);
    TmuxSession s(mailbox({"plain-attachment"}, "save: " + saves.string() + "\n"));
    ASSERT_NO_FATAL_FAILURE(openLetter(s, "Quarterly report"));
    ASSERT_TRUE(s.waitFor("[-- 2: report.pdf, application/pdf, 790 bytes --]"));
    // The help box names the key, beside the search keys.
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitFor("I: MIME parts"));
    EXPECT_NE(test::screenRowWith(s.screen(), "I: MIME parts").find("E: Enter letter to area"),
              std::string::npos)
        << s.screen();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("I: MIME parts", false));
    s.sendKeys({"i"});
    ASSERT_TRUE(s.waitFor("Parts of the letter"));
    // Enter views a text part whole screen; Q goes back to the parts.
    s.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(s.waitFor("Part 1: text/plain"));
    EXPECT_TRUE(s.waitFor("the report is attached."));
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Parts of the letter"));
    s.sendKeys({"End", "s"});
    ASSERT_TRUE(s.waitFor("Save part as:"));
    ASSERT_TRUE(s.waitFor((saves / "report.pdf").string()));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Saved 790 bytes to report.pdf"));
    const test::ProcessResult same = test::runProcess(
        "cmp " + test::shellQuote(fixture("mime/plain-attachment/report.pdf").string()) + " " +
        test::shellQuote((saves / "report.pdf").string()));
    EXPECT_EQ(same.status, 0) << same.output;

    // A second save does not overwrite unasked; a name with a path is refused.
    s.sendKeys({"s"});
    ASSERT_TRUE(s.waitFor("Save part as:"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("File exists. Overwrite it?"));
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("File exists. Overwrite it?", false));
    EXPECT_EQ(fs::directory_iterator(saves)->path().filename(), "report.pdf");
}

// M hands the part to the viewer of the first mailcap entry whose test passes, with the file
// name quoted; a viewer that fails shows its name, status and error output.
TEST_F(MimeScreenTest, MailcapViewerGetsThePart) {
    const fs::path copy = home_.dir() / "viewed.pdf";
    const fs::path viewer =
        script("viewer.sh", "cp \"$1\" " + test::shellQuote(copy.string()) + "\n");
    const fs::path failing = script("failing.sh", "echo 'viewer broke down' >&2\nexit 3\n");
    home_.dir().write("home/.mailcap", "application/pdf; " + failing.string() +
                                           " %s; test=false\n"
                                           "application/*; " +
                                           viewer.string() + " %s; test=test -r %s\n");
    TmuxSession s(mailbox({"plain-attachment"}));
    ASSERT_NO_FATAL_FAILURE(openLetter(s, "Quarterly report"));
    s.sendKeys({"i"});
    ASSERT_TRUE(s.waitFor("Parts of the letter"));
    s.sendKeys({"End", "m"});
    ASSERT_TRUE(eventually([&] { return fs::exists(copy); })) << s.screen();
    const test::ProcessResult same = test::runProcess(
        "cmp " + test::shellQuote(fixture("mime/plain-attachment/report.pdf").string()) + " " +
        test::shellQuote(copy.string()));
    EXPECT_EQ(same.status, 0) << same.output;
    // The part's temporary file goes with its directory when the viewer has ended.
    EXPECT_TRUE(eventually([&] {
        for (const auto& entry : fs::recursive_directory_iterator(home_.dir() / "tmp"))
            if (entry.path().filename() == "report.pdf") return false;
        return true;
    }));
    ASSERT_TRUE(s.waitFor("Parts of the letter"));

    home_.dir().write("home/.mailcap", "application/pdf; " + failing.string() + " %s\n");
    s.sendKeys({"m"});
    ASSERT_TRUE(s.waitFor("failed with exit status 3:"));
    EXPECT_TRUE(s.waitFor("viewer broke down"));
}

// A file name from the letter that is meant to break out of the command line reaches the viewer
// whole, under the name the mailcap entry's template asks for, and runs nothing.
TEST_F(MimeScreenTest, HostileAttachmentNameReachesTheViewerQuoted) {
    const fs::path seen = home_.dir() / "seen.txt";
    const fs::path viewer =
        script("viewer.sh", "basename \"$1\" > " + test::shellQuote(seen.string()) +
                                "\ncat \"$1\" >> " + test::shellQuote(seen.string()) + "\n");
    home_.dir().write("home/.mailcap", "application/octet-stream; " + viewer.string() +
                                           " %s; test=test -r %s; nametemplate=%s.view\n");
    box_ = home_.dir().write(
        "mail/inbox",
        "From a@example.org Mon Mar  2 09:15:00 2026\nFrom: a@example.org\n"
        "Subject: Hostile name\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n\nSee the file.\n--b\n"
        "Content-Type: application/octet-stream\n"
        "Content-Disposition: attachment; filename=\"../x'; touch PWNED; '.dat\"\n"
        "Content-Transfer-Encoding: base64\n\naGVsbG8=\n--b--\n");
    TmuxSession s(home_.config("UnixMail: " + box_.string() + "\n"));
    ASSERT_NO_FATAL_FAILURE(openLetter(s, "Hostile name"));
    ASSERT_TRUE(s.waitFor("[-- 2: ../x'; touch PWNED; '.dat, application/octet-stream"));
    s.sendKeys({"i"});
    ASSERT_TRUE(s.waitFor("Parts of the letter"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(eventually([&] { return fs::exists(seen) && !home_.dir().read(seen).empty(); }));
    ASSERT_TRUE(eventually([&] { return home_.dir().read(seen).ends_with("hello"); }));
    EXPECT_EQ(home_.dir().read(seen), "x'; touch PWNED; '.dat.view\nhello");
    for (const auto& entry : fs::recursive_directory_iterator(home_.dir().path()))
        EXPECT_NE(entry.path().filename(), "PWNED") << entry.path();
    EXPECT_FALSE(fs::exists("PWNED"));
}

TEST_F(MimeScreenTest, ReplyToAnHtmlLetterQuotesItsRenderedText) {
    const fs::path quoted = home_.dir() / "quoted.txt";
    const fs::path editor = script("editor.sh", "cp \"$1\" " + test::shellQuote(quoted.string()) +
                                                    "\nprintf 'My answer.\\n' >> \"$1\"\n");
    TmuxSession::Config c = mailbox(
        {"html-only"}, "EmailAddress: test@example.org\nQuote-O-Meter: 100\nSkipTaglineBox: Yes\n");
    c.environment.push_back({"EDITOR", editor.string()});
    c.environment.push_back({"VISUAL", editor.string()});
    TmuxSession s(c);
    ASSERT_NO_FATAL_FAILURE(openLetter(s, "Spring news"));
    ASSERT_TRUE(s.waitFor("* Coffee"));
    s.sendKeys({"r"});
    ASSERT_TRUE(s.waitFor("Subj: Re: Spring news"));
    for (int i = 0; i < 20 && !fs::exists(quoted); ++i) {
        s.sendKeys({"Enter"});
        s.waitFor("Subj: Re: Spring news", false, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(fs::exists(quoted)) << s.screen();
    const std::string text = home_.dir().read(quoted);
    for (const char* line :
         {"> Spring news\n", "> Caf\u00e9 opens at 8&9 <sharp>.\n", "> * Coffee\n",
          "> 1. Register\n", ">> Last year was fine.\n", "> [1] https://example.org/plan\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const char* markup : {"<h1", "<p>", "&nbsp;", "&amp;", "=C3", "<script", "alert("})
        EXPECT_EQ(text.find(markup), std::string::npos) << markup << "\n" << text;
}

}  // namespace
}  // namespace tessa
