// The Unix mailbox through the MailManager: real mailboxes split and shown, a built mailbox
// read, statuses written back into its Status lines only, refusals, and replies in mail.col.
#include "drivers/mbox/mbox_driver.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"

#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "drivers/mbox/mbox.h"
#include "drivers/mbox/mbox_index.h"
#include "drivers/mbox/mbox_parallel_split.h"

#include "tests/drivers/script_samples.h"
#include "tests/support/mbox_builder.h"
#include "tests/support/temp_dir.h"

namespace tessa::mbox {
namespace {

namespace fs = std::filesystem;

// The manager gets this table alone, so a file put before it is either taken by this driver's
// recognize and makeDrivers or not opened at all; no other format can claim a test mailbox.
const FormatEntry kFormats[] = {
    {"Unix Mail", recognize, makeDrivers, DRV_QP | DRV_INTERNET},
};

// Reads in binary so that carriage returns, NULs and 8-bit bytes arrive unchanged. A file that
// cannot be opened gives an empty string, not an error, so a lost fixture shows up as a wrong
// letter count.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own directory tree, option set and manager. The usual order is mailbox(),
// openMailbox(), openLetters(). Members are destroyed in reverse order of declaration, so the
// letter list goes before the manager, and the manager before the options and the directory.
class MailboxTest : public ::testing::Test {
  protected:
    MailboxTest() {
        for (const char* sub :
             {"mail", "reply", "inf", "work", "save", "downwork", "upwork", "infwork"}) {
            fs::create_directory(dir_ / sub);
        }
        // Only the first element spells out std::pair: the list's element type is deduced from it,
        // and the bare braces of the others are then converted to that type.
        for (const auto& [id, sub] : {std::pair{Opt::reply, "reply"},
                                      {Opt::inf, "inf"},
                                      {Opt::work, "work"},
                                      {Opt::save, "save"},
                                      {Opt::downwork, "downwork"},
                                      {Opt::upwork, "upwork"},
                                      {Opt::infwork, "infwork"}}) {
            options_.set(id, (dir_ / sub).string().c_str());
        }
        options_.set(Opt::UserName, "Mail Reader");
        options_.set(Opt::EmailAddress, "reader@example.org");
        options_.set(Opt::BareEmailAddress, "reader@example.org");
        // The set is installed for the whole process, so the one it replaces is kept and put back
        // by the destructor. This happens before the manager is made, which is handed the same
        // options.
        previous_ = installOptions(&options_);
        mgr_ = std::make_unique<MailManager>(kFormats, options_);
    }

    // The letter list came from the manager's area list and is let go first. The earlier option
    // set returns before options_ dies, so no installed pointer is left to a dead object, and the
    // working directory goes back to the one seen at construction.
    ~MailboxTest() override {
        letters_.reset();
        mgr_.reset();
        installOptions(previous_);
        fs::current_path(start_);
    }

    // Puts TEXT into the mailbox NAME of the mail directory and names it in UnixMail.
    fs::path mailbox(const std::string& text, const std::string& name = "mbox") {
        // A second call with the same name writes over the first mailbox, which is why tests that
        // loop over cases close the manager before they come here.
        const fs::path path = dir_.write("mail/" + name, text);
        options_.set(Opt::UnixMail, path.string().c_str());
        return path;
    }

    // Opens whatever UnixMail names, so mailbox() must have run. An ASSERT leaves only this
    // helper, not the test that called it: after a failed open the failure is recorded and the
    // test runs on.
    void openMailbox() {
        ASSERT_TRUE(mgr_->openFile(options_.get(Opt::UnixMail), true)) << mgr_->errorText();
    }

    // Area 1 is the mailbox; area 0 holds the replies. The returned reference points into
    // letters_, so it dies with the next call or with letters_.reset(); status changes made
    // through it are what saveReadStatus() later writes.
    LetterList& openLetters() {
        letters_.reset();
        mgr_->areaList()->setCurrent(1);
        letters_ = mgr_->areaList()->openLetters();
        return *letters_;
    }

    test::TempDir dir_;
    fs::path start_ = fs::current_path();
    Options options_;
    Options* previous_ = nullptr;
    std::unique_ptr<MailManager> mgr_;
    std::unique_ptr<LetterList> letters_;
};

// A null firstSubject means the subject is not checked for that file, only the count and the form
// of the texts.
struct SampleCase {
    const char* file;
    int letters;
    const char* firstSubject;
};

// Letter counts as the files' sources describe them; mboxcl2 holds three letters whose
// Content-Length covers an unquoted "From " body line.
const SampleCase kSamples[] = {
    {"mboxcl2/mboxcl2", 3, "Fifteenth anniversary of Perl."},
    {"mboxcl2/mboxcl3", 2, nullptr},
    {"line-ends/testmbox", 10, nullptr},
    {"line-ends/testmbox.dos", 10, nullptr},
    {"line-ends/testmbox.mac", 10, nullptr},
    {"mboxo-quoting/mboxo-from-quoting.mbox", 3, "Fifteenth anniversary of Perl."},
    {"list-archive/mbox.src", 45, nullptr},
    {"damaged-fields/mbox_single.mbox", 1, nullptr},
    {"damaged-fields/mbox_complex.mbox", 2, nullptr},
    {"damaged-fields/mbox_multipart.mbox", 2, nullptr},
    {"damaged-fields/mbox_no_fields.mbox", 6, nullptr},
    {"damaged-fields/mbox_iso8859_encoding.mbox", 1, nullptr},
    {"damaged-fields/mbox_unknown_encoding.mbox", 1, nullptr},
    {"damaged-fields/mbox_unixfrom_encoding.mbox", 1, nullptr},
    {"damaged-fields/pipermail_2015_november.mbox", 4, nullptr},
};

TEST_F(MailboxTest, RealMailboxesOpenAndSplit) {
    for (const SampleCase& c : kSamples) {
        SCOPED_TRACE(c.file);
        letters_.reset();
        // All samples are written to the same path in turn, so the list and the manager must let
        // go of the last one before its file is replaced.
        mgr_->close();
        mailbox(readFile(fs::path(TESSA_FIXTURES) / "mbox" / c.file));
        openMailbox();
        const AreaHeader& area = mgr_->areaList()->header(1);
        // The area is named after the file in the mail directory, which mailbox() calls "mbox" by
        // default, whatever the fixture itself is called.
        EXPECT_EQ(area.areaNumberText(), "mbox");
        EXPECT_EQ(area.description(), "Letters addressed to you");
        EXPECT_EQ(area.infoText(), "Unix");
        EXPECT_EQ(area.flags(), 0x470);
        EXPECT_EQ(area.letterCount(), c.letters);
        LetterList& list = openLetters();
        // This must stop the test when it fails: the loop below and header(0) rely on the list
        // having the expected letters.
        ASSERT_EQ(list.count(), c.letters);
        for (int i = 0; i < list.count(); ++i) {
            LetterHeader& h = list.header(i);
            const std::string& text = h.text();
            // Every text starts with its header as kludge lines.
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text[0], '\x01');
            // This holds for the DOS and Mac samples as well: their line ends must have become
            // plain newlines by the time a text is shown.
            EXPECT_EQ(text.find('\r'), std::string::npos);
            EXPECT_EQ(text.find('\0'), std::string::npos);
        }
        if (c.firstSubject) {
            EXPECT_EQ(list.header(0).subject(), c.firstSubject);
        }
    }
}

// The same ten letters are stored with three kinds of line end. Each letter is boiled down to a
// row of sender, subject, date and body, and the rows of the other two files must equal those of
// the first.
TEST_F(MailboxTest, LineEndStylesShowTheSameLetters) {
    std::vector<std::vector<std::string>> seen;
    for (const char* file : {"testmbox", "testmbox.dos", "testmbox.mac"}) {
        letters_.reset();
        mgr_->close();
        mailbox(readFile(fs::path(TESSA_FIXTURES) / "mbox/line-ends" / file));
        openMailbox();
        LetterList& list = openLetters();
        std::vector<std::string> rows;
        for (int i = 0; i < list.count(); ++i) {
            LetterHeader& h = list.header(i);
            const std::string& text = h.text();
            // The body: what follows the last kludge line.
            const std::size_t body = text.find("\n", text.rfind("\n\x01") + 1);
            rows.push_back(std::string(h.from()) + "|" + std::string(h.subject()) + "|" +
                           std::string(h.date()) + "|" +
                           text.substr(body == std::string::npos ? text.size() : body));
        }
        seen.push_back(rows);
    }
    // Without this count three empty lists would compare equal and the test would pass having seen
    // nothing.
    ASSERT_EQ(seen[0].size(), 10u);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(MailboxTest, FromLinesInBodies) {
    // mboxcl2: the unquoted body line stays in the letter it belongs to. mboxo: the quoted one
    // is shown unquoted.
    for (const char* file : {"mboxcl2/mboxcl2", "mboxo-quoting/mboxo-from-quoting.mbox"}) {
        SCOPED_TRACE(file);
        letters_.reset();
        mgr_->close();
        mailbox(readFile(fs::path(TESSA_FIXTURES) / "mbox" / file));
        openMailbox();
        // Both files begin with the same letter, one storing the body line bare and the other
        // quoted, so one pair of checks serves for both.
        const std::string& text = openLetters().header(0).text();
        EXPECT_NE(text.find("\nFrom perl5-porters:"), std::string::npos);
        EXPECT_EQ(text.find(">From perl5-porters:"), std::string::npos);
    }
}

// Whether quotes are taken off is settled for the mailbox as a whole. The first letter has the
// same body in both cases, yet is shown differently, because an unquoted "From " line in the
// second letter's body tells that this mailbox does not quote.
TEST_F(MailboxTest, QuotedFromLinesInLengthDelimitedBodies) {
    // mboxcl quotes "From " body lines although Content-Length bounds the body; mboxcl2 does not
    // quote, and there a ">From" line is the sender's own.
    struct Case {
        const char* name;
        std::string secondBody;
        const char* shown;
    };
    // One level of quoting comes off: ">>From twice" is shown as ">From twice" in the first case.
    // In the second nothing is taken off, so the stored and the shown lines agree.
    const Case cases[] = {
        {"Mboxcl", ">From the start\n>>From twice", "\nFrom the start\n>From twice"},
        {"Mboxcl2", "From unquoted\n>From the sender", "\nFrom unquoted\n>From the sender"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        letters_.reset();
        mgr_->close();
        test::MboxBuilder b;
        // The lengths let the second case hold a bare "From " line in a body without that line
        // starting a third letter, which the count below checks.
        b.contentLength(true);
        b.add("a@example.org", "first", ">From quoted here\nend");
        b.add("b@example.org", "second", c.secondBody);
        mailbox(b.text());
        openMailbox();
        LetterList& list = openLetters();
        ASSERT_EQ(list.count(), 2);
        EXPECT_NE(list.header(1).text().find(c.shown), std::string::npos) << list.header(1).text();
        // The name is more than a label here: it selects what the first letter should show, so
        // renaming a case changes the expectation.
        const bool quotes = std::string(c.name) == "Mboxcl";
        EXPECT_NE(list.header(0).text().find(quotes ? "\nFrom quoted here" : "\n>From quoted here"),
                  std::string::npos)
            << list.header(0).text();
    }
}

// A mailbox with quoted From lines, Status and X-Status lines, quoted-printable and 8-bit
// letters.
std::string builtMailbox() {
    test::MboxBuilder b;
    // These bytes stand before the first "From " line. They must not become a letter, and a save
    // has to carry them over, which untouchedParts() checks as its first part.
    b.raw("This text before the first letter belongs to no letter.\n");
    b.add("Ann Example <ann@example.org>", "plain and read",
          "Hello.\nFrom here on, quoted.\n>From twice", "RO", "");
    test::MboxLetter qp;
    // "Status: O" has no R, so this letter counts as unread, while "AF" in X-Status reads as
    // replied and marked. Reply-To differs from From so that a test can tell which of the two an
    // address was taken from.
    qp.headers = {"From: =?ISO-8859-1?Q?J=F6rg?= <joerg@example.de>",
                  "To: Mail Reader <reader@example.org>",
                  "Subject: quoted-printable",
                  "Date: Tue, 7 Jan 2003 12:00:00 +0100",
                  "Message-ID: <qp@example.de>",
                  "Reply-To: list@example.de",
                  "MIME-Version: 1.0",
                  "Content-Type: text/plain; charset=ISO-8859-1",
                  "Content-Transfer-Encoding: quoted-printable",
                  "Status: O",
                  "X-Status: AF"};
    // The body holds both encoded bytes and a soft line break, an equals sign at the end of a
    // line. Decoding either one too early would show in the text, which is expected exactly as
    // stored.
    qp.body = "Gr=FC=DFe aus K=F6ln, a soft=\n break.";
    b.add(qp);
    test::MboxLetter eight;
    // The subject carries a raw 8-bit byte with no charset named, and the status field is in
    // capitals: it must still be known as the status line when read and when replaced.
    eight.headers = {"From: bob@example.org", "Subject: 8-bit caf\xe9",
                     "Date: Wed, 8 Jan 2003 09:00:00 +0000", "STATUS: O"};
    // The last body line looks like a status field. It must neither mark the letter read nor be
    // touched by a save, since only the header counts.
    eight.body = std::string("Caf\xe9 cr\xe8me.\n") + "Status: R in the body";
    b.add(eight);
    return b.text();
}

// Each row of the shared sample table becomes one letter, checked by the shared
// expectInternetLetter(). Two more letters follow for input that cannot be decoded as labelled, so
// they stand at the indexes rows and rows + 1.
TEST_F(MailboxTest, LettersInEveryScriptKeepTheirBytesAndNameTheirEncoding) {
    test::MboxBuilder b;
    for (const test::InternetRow& row : test::kInternetRows) {
        test::MboxLetter letter;
        letter.headers = test::internetHeaders(row);
        letter.body = test::internetBody(row);
        b.add(letter);
    }
    // A charset iconv does not know falls back to the console set; broken UTF-8 is shown with
    // substitutes.
    test::MboxLetter unknown;
    unknown.headers = {"From: x@example.org", "Subject: unknown",
                       "Content-Type: text/plain; charset=x-no-such-set"};
    unknown.body = "Caf\xe9";
    b.add(unknown);
    test::MboxLetter broken;
    broken.headers = {"From: x@example.org", "Subject: broken",
                      "Content-Type: text/plain; charset=utf-8"};
    // Three kinds of damage: a lead byte followed by a bracket, an encoded surrogate, and a
    // four-byte sequence that ends after three bytes.
    broken.body = "a\xc3(\xed\xa0\x80 \xf0\x9f\x98";
    b.add(broken);
    mailbox(b.text());
    openMailbox();
    LetterList& list = openLetters();
    const int rows = static_cast<int>(std::size(test::kInternetRows));
    ASSERT_EQ(list.count(), rows + 2);
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(std::string(test::kInternetRows[i].sample.name) + " in " +
                     test::kInternetRows[i].charset);
        test::expectInternetLetter(list.header(i), test::kInternetRows[i]);
    }
    LetterHeader& u = list.header(rows);
    EXPECT_TRUE(test::decodedText(u, u.text()).ends_with("Caf\u00e9"));
    EXPECT_EQ(u.textEncoding(), TextEncoding::console(true));
    LetterHeader& x = list.header(rows + 1);
    // The lone lead byte gives one substitute and the bracket after it survives. The three
    // surrogate bytes give one substitute each, and the cut-off sequence at the end gives a single
    // one for its three bytes.
    EXPECT_TRUE(test::decodedText(x, x.text()).ends_with("a\uFFFD(\uFFFD\uFFFD\uFFFD \uFFFD"));
}

TEST_F(MailboxTest, BuiltMailboxReadsAsWritten) {
    mailbox(builtMailbox());
    openMailbox();
    LetterList& list = openLetters();
    ASSERT_EQ(list.count(), 3);
    struct Row {
        const char* from;
        const char* subject;
        int status;
        TextEncoding::Kind fields;  // an encoded word makes the fields UTF-8
    };
    const Row rows[] = {
        {"Ann Example", "plain and read", STATUS_READ, TextEncoding::Kind::Console},
        {"J\u00f6rg", "quoted-printable", STATUS_REPLIED | STATUS_MARKED, TextEncoding::Kind::Utf8},
        {"bob@example.org", "8-bit caf\xe9", 0, TextEncoding::Kind::Console},
    };
    // Status words follow from the stored lines: "RO" is read, "O" with "AF" is replied and marked
    // but unread, and "O" alone is 0. Message numbers count from 1 while list indexes count from
    // 0.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        LetterHeader& h = list.header(i);
        EXPECT_EQ(h.from(), rows[i].from);
        EXPECT_EQ(h.subject(), rows[i].subject);
        EXPECT_EQ(h.statusWord(), rows[i].status);
        EXPECT_EQ(h.fieldEncoding().kind, rows[i].fields);
        EXPECT_EQ(h.msgNumber(), i + 1);
        EXPECT_TRUE(h.isPrivate());
        EXPECT_TRUE(h.latin1());
    }
    LetterHeader& qp = list.header(1);
    EXPECT_EQ(qp.to(), "Mail Reader");
    EXPECT_EQ(qp.date(), "Tue, 7 Jan 2003 12:00:00 +0100");
    // The reply address comes from Reply-To, while address() below keeps the one in From. The
    // letter answers nothing, so its references are just its own Message-ID.
    EXPECT_EQ(qp.replyAddress(), "list@example.de");
    EXPECT_EQ(qp.references(), "<qp@example.de>");
    ASSERT_NE(qp.address().text(), nullptr);
    EXPECT_STREQ(qp.address().text(), "joerg@example.de");

    const std::string first = list.header(0).text();
    // rfind with position 0 can only match at the start, so this tests a prefix. The literal is
    // broken after \x01 because F is a hexadecimal digit: written together, the escape would
    // swallow it and become the single byte \x1F.
    EXPECT_EQ(first.rfind("\x01"
                          "From: Ann Example <ann@example.org>\n\x01"
                          "Subject: ",
                          0),
              0u);
    // A kludge line with nothing after its \x01 stands for the blank line that ends the header.
    // The body's second line is stored quoted and comes back bare, and the third comes back with
    // the one mark it was written with.
    EXPECT_NE(first.find("\n\x01\nHello.\nFrom here on, quoted.\n>From twice"), std::string::npos)
        << first;
    EXPECT_EQ(first.back(), 'e');  // trailing line ends are cut
    // The body comes as written; the viewer decodes it part by part.
    EXPECT_TRUE(list.header(1).text().ends_with("\n\x01\nGr=FC=DFe aus K=F6ln, a soft=\n break."));
    const std::string third = list.header(2).text();
    EXPECT_NE(third.find("\nCaf\xe9 cr\xe8me.\nStatus: R in the body"), std::string::npos);
}

// The bytes of TEXT's letters other than those in CHANGED, each from its "From " line to the
// next, and what lies before the first letter.
std::vector<std::string> untouchedParts(const std::string& text, const std::vector<int>& changed) {
    // Splitting afresh is what makes two versions of a mailbox comparable: new status lines change
    // lengths and so shift the offsets of later letters, but the bytes of an unchanged letter stay
    // equal.
    const MailboxIndex index = splitMailbox(text);
    std::vector<std::string> parts;
    // The first part is the text before the first letter, or the whole text if there are no
    // letters. It is compared whatever CHANGED says; the numbers in CHANGED count letters from 0.
    parts.push_back(
        text.substr(0, index.letters.empty() ? text.size() : index.letters[0].fromLineOffset));
    for (std::size_t i = 0; i < index.letters.size(); ++i) {
        if (std::find(changed.begin(), changed.end(), static_cast<int>(i)) != changed.end())
            continue;
        const MailboxLetter& l = index.letters[i];
        parts.push_back(text.substr(l.fromLineOffset, l.endOffset - l.fromLineOffset));
    }
    return parts;
}

TEST_F(MailboxTest, SavingRewritesOnlyTheStatusLinesOfChangedLetters) {
    const std::string before = builtMailbox();
    const fs::path path = mailbox(before);
    openMailbox();
    {
        LetterList& list = openLetters();
        // One letter gets a status that its old line can be merged with, the other a mark that
        // needs an X-Status line it never had. The first letter stays as it is, to show that it is
        // copied unchanged.
        list.header(1).markRead();
        list.header(2).setMarked(true);
    }
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    const std::string after = readFile(path);
    EXPECT_EQ(untouchedParts(after, {1, 2}), untouchedParts(before, {1, 2}));
    const MailboxIndex index = splitMailbox(after);
    ASSERT_EQ(index.letters.size(), 3u);
    // The piece runs to bodyOffset and so includes the blank line after the fields. That lets the
    // checks below demand that the status lines are the last ones of the header.
    auto header = [&](int i) {
        const MailboxLetter& l = index.letters[static_cast<std::size_t>(i)];
        return after.substr(l.headerOffset, l.bodyOffset - l.headerOffset);
    };
    // "O" and "AF" with the letter now read become "RO" and "AF". The old line is dropped from its
    // place and the new pair goes to the end of the header, so no letter ends up with two Status
    // lines.
    EXPECT_NE(
        header(1).find("Content-Transfer-Encoding: quoted-printable\nStatus: RO\nX-Status: AF\n\n"),
        std::string::npos)
        << header(1);
    EXPECT_EQ(header(1).find("Status: O\n"), std::string::npos);
    // Each flag has its own column, and a clear one is written as a blank: unread gives "Status:
    // O", and marked but not replied gives "X-Status:  F". The lines thus keep one width whatever
    // the flags are.
    EXPECT_NE(header(2).find("Date: Wed, 8 Jan 2003 09:00:00 +0000\nStatus:  O\nX-Status:  F\n\n"),
              std::string::npos)
        << header(2);
    EXPECT_EQ(header(2).find("STATUS: O"), std::string::npos);
    // Bodies are untouched.
    const MailboxIndex old = splitMailbox(before);
    // Offsets are taken from each version's own split, since the headers have grown. This covers
    // the body line "Status: R in the body", which must come through as it was.
    for (int i = 0; i < 3; ++i) {
        const MailboxLetter& a = old.letters[static_cast<std::size_t>(i)];
        const MailboxLetter& b = index.letters[static_cast<std::size_t>(i)];
        EXPECT_EQ(after.substr(b.bodyOffset, b.endOffset - b.bodyOffset),
                  before.substr(a.bodyOffset, a.endOffset - a.bodyOffset));
    }

    // Still open after saving: a second change saves again over the new content.
    openLetters().header(0).markRead(false);
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    letters_.reset();
    mgr_->close();
    openMailbox();
    LetterList& again = openLetters();
    EXPECT_EQ(again.header(0).statusWord(), 0);
    // Replied and marked were in the file before and must be kept when only the read flag is
    // added.
    EXPECT_EQ(again.header(1).statusWord(), STATUS_READ | STATUS_REPLIED | STATUS_MARKED);
    EXPECT_EQ(again.header(2).statusWord(), STATUS_MARKED);
    // With both X-Status flags clear the line holds three blanks, one after the colon and one for
    // each flag. "Hello." pins the match to the first letter.
    EXPECT_EQ(
        readFile(path).find(std::string("Status:  O\nX-Status:   \n\nHello.")) != std::string::npos,
        true);
}

TEST_F(MailboxTest, RefusedSavesLeaveTheMailboxAsItWas) {
    // The before step runs after a letter has been marked and just ahead of the save, so it plays
    // another program acting while the mailbox is open.
    struct Refusal {
        const char* name;
        SaveOutcome result;
        const char* reason;  // part of the error text the user is shown
        std::function<void(const fs::path&)> before;
    };
    const Refusal refusals[] = {
        // A fresh lock of another program is waited for a few seconds, then the save gives up.
        {"LockFileAppeared", SaveOutcome::Failed, "locked by another program",
         [](const fs::path& p) { std::ofstream(p.string() + ".lock"); }},
        {"ChangedInsideWhatWasRead", SaveOutcome::Refused, "changed on disk",
         [](const fs::path& p) {
             // "Subject: " and "Subject:_" are both nine bytes long, so the file keeps its size
             // and only its content can tell that it has changed.
             std::string text = readFile(p);
             text.replace(text.find("Subject: "), 9, "Subject:_");
             std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
         }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        letters_.reset();
        mgr_->close();
        const fs::path path = mailbox(builtMailbox());
        // The first case leaves its lock file lying there, and the next open would wait for it and
        // fail.
        fs::remove(path.string() + ".lock");
        openMailbox();
        openLetters().header(2).markRead();
        r.before(path);
        // Taken after the other program's change: the save must leave that version alone, not
        // bring back the one that was opened.
        const std::string onDisk = readFile(path);
        EXPECT_EQ(mgr_->saveReadStatus(), r.result);
        EXPECT_NE(mgr_->errorText().find(r.reason), std::string::npos) << mgr_->errorText();
        EXPECT_EQ(readFile(path), onDisk);
        // A default-made directory_iterator is the end, so equality means the save directory is
        // empty: a save that gave up leaves no copies behind.
        EXPECT_EQ(fs::directory_iterator(dir_ / "save"), fs::directory_iterator());
    }
}

TEST_F(MailboxTest, AWriteFailureSaysWhyAndLeavesTheMailbox) {
    const std::string before = builtMailbox();
    const fs::path path = mailbox(before);
    openMailbox();
    openLetters().header(2).markRead();
    // In a child: a file size limit below the copy's size makes its writes fail.
    const pid_t pid = ::fork();
    // The size limit is set in the child alone, so the parent's own writes go on. The child leaves
    // through _exit, which runs no destructors and no test reporting, and its exit code tells
    // which step went wrong.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // process, and that error's text is the "File too large" expected below. Half the
        // mailbox's size is certain to be too little for a full copy.
        const rlimit limit{before.size() / 2, before.size() / 2};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        if (mgr_->saveReadStatus() != SaveOutcome::Failed) _exit(3);
        _exit(mgr_->errorText() == "File too large; the mailbox is unchanged." ? 0 : 4);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent looks at the disk itself, after the child has ended, so the result does not rest
    // on what the child's manager believed.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(fs::directory_iterator(dir_ / "save"), fs::directory_iterator());
}

// Opens the mailbox, marks its third letter read and saves: 0 when it opened with all three
// letters, the save was refused saying the mailbox is read-only and the mailbox stayed as
// BEFORE; else what went wrong.
int readOnlyOutcome(MailManager& mgr, const fs::path& path, const std::string& before,
                    std::unique_ptr<LetterList>& letters) {
    // Tells its result by number instead of by EXPECT because it also runs in a forked child,
    // whose test failures would not reach the parent. The list goes out through LETTERS so that
    // the caller can release it before closing the manager.
    if (!mgr.openFile(path.string(), true)) return 1;
    mgr.areaList()->setCurrent(1);
    letters = mgr.areaList()->openLetters();
    if (letters->count() != 3) return 2;
    letters->header(2).markRead();
    if (mgr.saveReadStatus() != SaveOutcome::Refused) return 3;
    if (mgr.errorText() != "Mail file is read-only; statuses cannot be saved.") return 4;
    if (readFile(path) != before) return 5;
    return 0;
}

TEST_F(MailboxTest, AReadOnlyMailboxOpensAndSaysItsStatusesCannotBeSaved) {
    const std::string before = builtMailbox();
    const fs::path path = mailbox(before);
    // Permission bits that forbid writing (for root too: it honours them here).
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    // Opening must succeed without write permission; only the save is refused. This half runs for
    // every user, before the part that needs root.
    EXPECT_EQ(readOnlyOutcome(*mgr_, path, before, letters_), 0) << mgr_->errorText();
    letters_.reset();
    mgr_->close();

    if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only file system needs root";
    test::TempDir mount;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child gets mounts of its own, which vanish when it ends. Exit code 77 stands for
        // "could not be set up" and becomes a skip in the parent; it lies clear of the codes 1 to
        // 5 of readOnlyOutcome().
        if (::unshare(CLONE_NEWNS) != 0) _exit(77);
        // Mounts may be shared between namespaces, in which case the tmpfs below would show up
        // outside the child too. Making the whole tree private first prevents that.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (::mount("tmpfs", mount.path().c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        const fs::path box = mount.path() / "mbox";
        // The stream is a temporary and closes at the end of this statement. The file has to be
        // complete and closed before the remount, which fails while a file is open for writing.
        std::ofstream(box, std::ios::binary) << before;
        options_.set(Opt::UnixMail, box.string().c_str());
        if (::mount("none", mount.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(77);
        const int rc = readOnlyOutcome(*mgr_, box, before, letters_);
        letters_.reset();
        mgr_->close();
        _exit(rc);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Has to come before the check for 0, or a machine that forbids mounting would count as a
    // failure.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot mount a file system here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Appending differs from the change refused in RefusedSavesLeaveTheMailboxAsItWas: the bytes that
// were read are still there, so the save goes through and carries the new tail along.
TEST_F(MailboxTest, NewMailDuringTheRunIsKeptAndTheStatusesSaved) {
    const std::string before = builtMailbox();
    const fs::path path = mailbox(before);
    openMailbox();
    openLetters().header(2).markRead();
    const std::string arrived =
        "From new@example.org Thu Jan  9 08:00:00 2003\nSubject: new\n\nhi\n";
    std::ofstream(path, std::ios::app | std::ios::binary) << arrived;
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    const std::string after = readFile(path);
    // Comparing the last bytes shows that the new letter is still at the end and got no status
    // lines of its own.
    EXPECT_EQ(after.substr(after.size() - arrived.size()), arrived);
    // Saving again in the same run covers the letters shown, and keeps the new one as it is.
    openLetters().header(0).markRead();
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    letters_.reset();
    mgr_->close();
    openMailbox();
    LetterList& again = openLetters();
    // The arrived letter is counted only after the mailbox has been opened again; until then the
    // manager works with the three letters it read.
    ASSERT_EQ(again.count(), 4);
    EXPECT_TRUE(again.header(0).statusWord() & STATUS_READ);
    EXPECT_TRUE(again.header(2).statusWord() & STATUS_READ);
    EXPECT_EQ(again.header(3).subject(), "new");
    EXPECT_EQ(again.header(3).statusWord(), 0);
    const std::string last = readFile(path);
    EXPECT_EQ(last.substr(last.size() - arrived.size()), arrived);
}

// Once the letters carry the status lines a save writes, later saves replace their bytes in
// place; the driver keeps their statuses, the mailbox's state and the letters' fingerprint in
// step, so that saves after new mail came still find the letters they read.
TEST_F(MailboxTest, SavesInPlaceKeepTheDriverInStepWithTheMailbox) {
    const fs::path path = mailbox(builtMailbox());
    openMailbox();
    {
        LetterList& list = openLetters();
        // The first letter is already read through its "RO" line, so marking it changes nothing
        // and its line keeps the old form. The other two get the fixed-width lines.
        for (int i = 0; i < list.count(); ++i) list.header(i).markRead();
    }
    ASSERT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    const std::uintmax_t size = fs::file_size(path);
    // Clearing the flag only turns the R into a blank, so the file must keep its size to the byte,
    // as checked below.
    openLetters().header(1).markRead(false);
    ASSERT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored);
    EXPECT_EQ(fs::file_size(path), size);
    const std::string arrived =
        "From new@example.org Thu Jan  9 08:00:00 2003\nSubject: new\n\nhi\n";
    std::ofstream(path, std::ios::app | std::ios::binary) << arrived;
    // The mailbox is now longer than when it was opened, and its status bytes differ from those
    // first read. The save must still recognise the three letters by what the driver has kept up
    // to date.
    openLetters().header(2).setMarked(true);
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored) << mgr_->errorText();
    // The first letter kept its own old line: its lines are written anew, over letters that
    // now stop short of the mailbox's end.
    openLetters().header(0).markRead(false);
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored) << mgr_->errorText();
    letters_.reset();
    mgr_->close();
    openMailbox();
    LetterList& again = openLetters();
    ASSERT_EQ(again.count(), 4);
    EXPECT_EQ(again.header(0).statusWord(), 0);
    // The read flag was set by the first save and cleared by the second, while replied and marked
    // came with the mailbox and lasted through every save.
    EXPECT_EQ(again.header(1).statusWord(), STATUS_REPLIED | STATUS_MARKED);
    EXPECT_EQ(again.header(2).statusWord(), STATUS_READ | STATUS_MARKED);
    EXPECT_EQ(again.header(3).statusWord(), 0);
    const std::string last = readFile(path);
    EXPECT_EQ(last.substr(last.size() - arrived.size()), arrived);
    EXPECT_EQ(fs::directory_iterator(dir_ / "save"), fs::directory_iterator());
}

TEST_F(MailboxTest, OpenFailures) {
    // A fresh lock of another program is waited for a few seconds.
    mailbox(builtMailbox());
    // The lock has just been written, so it counts as held by a running program.
    // OpeningClearsWhatAKilledSaveLeft shows the other side, where an old one is removed.
    dir_.write("mail/mbox.lock", "");
    EXPECT_FALSE(mgr_->openFile(options_.get(Opt::UnixMail), true));
    EXPECT_EQ(mgr_->errorText(), "Could not open mail file: it is locked by another program.");
    // Giving up must not remove a lock that belongs to somebody else.
    EXPECT_TRUE(fs::exists(dir_ / "mail/mbox.lock"));
}

TEST_F(MailboxTest, CopiesOfASaveRunningElsewhereAreLeftAlone) {
    // A name too long for a lock file beside it: a save running elsewhere shows only by its
    // fcntl lock, and its copies in the save directory are not judged while it holds that.
    const std::string name(251, 'm');
    // With ".lock" added the name would have 251 + 5 = 256 bytes, one more than the 255 that Linux
    // file systems commonly allow.
    const std::string text = builtMailbox();
    const fs::path path = mailbox(text, name);
    // The copy's name uses only the first 200 characters of the mailbox's name, which leaves room
    // for the ending. Its content matches the mailbox in no way, so once it is judged it can only
    // mean damage.
    const fs::path original = dir_.write("save/" + name.substr(0, 200) + ".tsorig", "other\n");
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The braces zero the start and the length. A length of zero reaches to the end of the file
    // however far it grows, so the lock covers the whole mailbox.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    // While the lock is held, the foreign copy neither stops the open nor gets deleted.
    EXPECT_TRUE(mgr_->openFile(path.string(), true)) << mgr_->errorText();
    EXPECT_TRUE(fs::exists(original));
    mgr_->close();
    ::close(fd);
    // Once it is gone, the copy tells of a save killed half way.
    EXPECT_FALSE(mgr_->openFile(path.string(), true));
    EXPECT_NE(mgr_->errorText().find("original in save dir"), std::string::npos)
        << mgr_->errorText();
    EXPECT_TRUE(fs::exists(original));
}

TEST_F(MailboxTest, AFreshLockIsWaitedForWithANotice) {
    // The other program lets go once the user has been told: the open and the save go on.
    const fs::path path = mailbox(builtMailbox());
    const fs::path lock = dir_.write("mail/mbox.lock", "");
    std::vector<std::string> notices;
    // The sink runs while the manager is waiting. Removing the lock from inside it lets the wait
    // end in success, with no second thread needed. It holds references to the two locals above,
    // so it must be unset before they go.
    mgr_->setNoticeSink([&](const std::string& text) {
        notices.push_back(text);
        fs::remove(lock);
    });
    openMailbox();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Waiting"), std::string::npos) << notices[0];
    openLetters().header(0).markRead(false);
    // The lock is laid down again for the save, which waits and tells the user just as the open
    // did; the count below rises to two.
    std::ofstream(lock) << "";
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored) << mgr_->errorText();
    EXPECT_EQ(notices.size(), 2u);
    // Read from the disk with a fresh split: the first letter was stored as "RO", so 0 shows that
    // the save after the wait really wrote.
    EXPECT_EQ(splitMailbox(readFile(path)).letters[0].status, 0);
    // The manager outlives this test body, and the sink refers to variables that end here.
    mgr_->setNoticeSink(nullptr);
}

TEST_F(MailboxTest, OpeningClearsWhatAKilledSaveLeft) {
    const std::string text = builtMailbox();
    std::string rewritten = text;
    // Changes in the first and in the last letter; half copied back, it is neither.
    rewritten.replace(rewritten.find("Status: RO"), 10, "Status:  O");
    // Both replacements keep the length, 10 bytes for 10 and 9 for 9, so rewritten and text line
    // up byte for byte and can be cut and joined at the same place.
    rewritten.replace(rewritten.rfind("STATUS: O"), 9, "Status:RO");
    const std::string damaged =
        rewritten.substr(0, rewritten.size() / 2) + text.substr(text.size() / 2);
    // These make sure the cut falls between the two changes: the mixture has the first change but
    // not the last, so it equals neither copy.
    ASSERT_NE(damaged, text);
    ASSERT_NE(damaged, rewritten);
    // The file names are taken relative to the mail directory, so a name starting with "../save/"
    // reaches the save directory, the other place where copies are looked for.
    struct Case {
        const char* name;
        std::string mailbox;
        std::vector<std::pair<std::string, std::string>> files;  // left beside it, under mail/
        bool opens;
    };
    // The copies can be dropped if the mailbox still starts with the original, even with mail
    // added since, or equals the new version. If it is neither, the copies are the only whole
    // versions left, so the open fails and keeps them.
    const Case cases[] = {
        {"StaleLock", text, {{"mbox.lock", "999999999\n"}}, true},
        {"PartialNewCopy", text, {{"mbox.tsnew", rewritten.substr(0, 30)}}, true},
        {"KilledBeforeCopyingBack",
         text + "From late@example.org\n\nappended\n",
         {{"mbox.tsnew", rewritten}, {"mbox.tsorig", text}, {"mbox.lock", ""}},
         true},
        {"KilledBeforeRemovingTheCopies",
         rewritten,
         {{"mbox.tsnew", rewritten}, {"mbox.tsorig", text}},
         true},
        {"KilledWhileCopyingBack",
         damaged,
         {{"mbox.tsnew", rewritten}, {"mbox.tsorig", text}},
         false},
        {"KilledWhileCopyingBackWithCopiesInTheSaveDirectory",
         damaged,
         {{"../save/mbox.tsnew", rewritten}, {"../save/mbox.tsorig", text}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        letters_.reset();
        mgr_->close();
        // Cases where the open fails leave their copies on purpose, and these would be judged
        // again in the next case.
        for (const char* left : {"mail/mbox.lock", "mail/mbox.tsnew", "mail/mbox.tsorig",
                                 "save/mbox.tsnew", "save/mbox.tsorig"})
            fs::remove(dir_ / left);
        mailbox(c.mailbox);
        for (const auto& [name, bytes] : c.files) {
            // Every leftover gets a modification time 600 seconds back. A lock of the present
            // moment would be waited for, as in OpenFailures, instead of being removed.
            const fs::path p = dir_.write("mail/" + name, bytes);
            // An old lock, as a killed save leaves it.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 600, 0}};
            ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        }
        EXPECT_EQ(mgr_->openFile(options_.get(Opt::UnixMail), true), c.opens) << mgr_->errorText();
        // The stale lock goes even when the open fails for damage, so it cannot block the next
        // try.
        EXPECT_FALSE(fs::exists(dir_ / "mail/mbox.lock"));
        // Opening clears away files around the mailbox but does not repair or change the mailbox
        // itself, damaged or not.
        EXPECT_EQ(readFile(dir_ / "mail/mbox"), c.mailbox);
        for (const auto& [name, bytes] : c.files) {
            if (name == "mbox.lock") continue;
            // Kept only while the mailbox is damaged, and then named.
            EXPECT_EQ(fs::exists(dir_ / ("mail/" + name)), !c.opens) << name;
        }
        // The user has to be told where the whole original is, since the damaged file is left for
        // them to replace.
        if (!c.opens) {
            EXPECT_NE(mgr_->errorText().find("Interrupted save damaged the mail file"),
                      std::string::npos)
                << mgr_->errorText();
            EXPECT_NE(mgr_->errorText().find("mbox.tsorig"), std::string::npos);
        }
    }
}

TEST_F(MailboxTest, DamagedMailboxesOpen) {
    struct Damaged {
        const char* name;
        std::string text;
        int letters;
    };
    // A file without any "From " line and an empty one open as mailboxes with no letters. The NUL
    // case gives its length, 40, because a string made from the literal alone would end at the
    // first NUL.
    const Damaged cases[] = {
        {"NoFromLine", "Subject: not a mailbox\n\njust text\n", 0},
        {"Empty", "", 0},
        {"NulBytes", std::string("From a\nSubject: nul\0here\n\nbody\0with nul\n", 40), 1},
        {"LongLines",
         "From a\nSubject: " + std::string(100000, 'x') + "\n\n" + std::string(300000, 'y') + "\n",
         1},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        letters_.reset();
        mgr_->close();
        mailbox(c.text);
        openMailbox();
        LetterList& list = openLetters();
        ASSERT_EQ(list.count(), c.letters);
        for (int i = 0; i < list.count(); ++i) {
            const std::string& text = list.header(i).text();
            EXPECT_EQ(text.find('\0'), std::string::npos);
        }
    }
}

// What a letter is linked by: the identifiers of the letters it answers, oldest first, then
// its own, wherever the fields stand in the header.
TEST_F(MailboxTest, ReferencesKeepTheAncestorsThenTheLettersOwnIdentifier) {
    // The 400 identifiers with their blanks come to 10290 bytes: ten of 24, ninety of 25 and three
    // hundred of 26. The test needs this to be more than LETTER_EXTRA_MAX, so that something has
    // to be cut.
    const std::string longChain = [] {
        std::string chain;
        for (int i = 0; i < 400; ++i) chain += "<ancestor" + std::to_string(i) + "@example.org> ";
        return chain;
    }();
    struct Case {
        std::string fields;
        std::optional<std::string> references;
    } cases[] = {
        {"Message-ID: <m@x>\n", "<m@x>"},
        {"References: <a@x>\n <b@x>\nMessage-ID: <m@x>\n", "<a@x> <b@x> <m@x>"},
        {"In-Reply-To: <p@x> (Bob's letter of Monday)\nMessage-ID: <m@x>\n", "<p@x> <m@x>"},
        // References win over In-Reply-To; they also count when they come before From.
        {"References: <a@x> <p@x>\nFrom: Al <al@x>\nIn-Reply-To: <p@x>\nMessage-ID: <m@x>\n",
         "<a@x> <p@x> <m@x>"},
        {"In-Reply-To: no identifier here\nMessage-ID: <m@x>\n", "<m@x>"},
        // Without an identifier of its own no answer could name the letter.
        {"References: <a@x>\n", std::nullopt},
    };
    // Every case becomes one letter of a single mailbox, in table order, so the index of a case is
    // also the index of its letter. The one with the long chain comes last.
    std::string text;
    for (const Case& c : cases)
        text += "From a@x Mon Jan  6 10:00:00 2003\n" + c.fields + "\nbody\n";
    text += "From a@x Mon Jan  6 10:00:00 2003\nReferences: " + longChain +
            "<parent@x>\nMessage-ID: <m@x>\n\nbody\n";
    mailbox(text);
    openMailbox();
    LetterList& list = openLetters();
    ASSERT_EQ(list.count(), static_cast<int>(std::size(cases)) + 1);
    // In the folded field the line break and its blank must come out as one blank, and the words
    // after the identifier in In-Reply-To must be dropped.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.header(static_cast<int>(i)).references(), cases[i].references) << i;
    // A chain past the bound gives up its oldest ancestors, never the letter's own identifier.
    const std::string_view kept = *list.header(static_cast<int>(std::size(cases))).references();
    EXPECT_LE(kept.size(), LETTER_EXTRA_MAX);
    // Starting with "<" shows that the cut falls between identifiers; half of one would match no
    // letter.
    EXPECT_EQ(kept.front(), '<');
    // The leading ">" in the expected ending proves that at least one ancestor was kept before the
    // parent, so the chain is shortened, not thrown away.
    EXPECT_TRUE(kept.ends_with("> <parent@x> <m@x>")) << kept;
    EXPECT_EQ(kept.find("<ancestor0@"), std::string::npos);
}

// A NUL byte in a header field reads as a blank wherever it stands in the line (the line scan
// looks at sixteen bytes at a time), so it does not cut the field short.
TEST_F(MailboxTest, NulInAHeaderFieldReadsAsABlank) {
    std::string text;
    std::vector<std::string> expected;
    // Forty places in a row cover more than two blocks of sixteen bytes, so the NUL meets every
    // position within a block wherever the line happens to start.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string subject =
            "a subject text long enough for every place tried " + std::to_string(at);
        expected.push_back(subject);
        // For place 0 the expected subject begins with two blanks, the replaced letter and the one
        // after it, so a blank made from a NUL is not trimmed away.
        expected.back()[at] = ' ';
        subject[at] = '\0';
        text += "From a\nSubject: " + subject + "\nTo: b\n\nbody\n";
    }
    mailbox(text);
    openMailbox();
    LetterList& list = openLetters();
    ASSERT_EQ(list.count(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(list.header(i).subject(), expected[i]) << i;
}

// The driver lets mapped pages go behind the split and behind the header walk; a mailbox of
// several megabytes and thousands of letters must still read whole, in any order, again and
// again. The first list takes the headers made during the split, the second reads them anew:
// both must show the same.
TEST_F(MailboxTest, LargeMailboxReadsWholeAfterItsPagesAreLet) {
    test::MboxBuilder b;
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        b.add("u" + std::to_string(i) + "@example.org", "subject " + std::to_string(i),
              "line of letter " + std::to_string(i) + "\n" + std::string(2000, 'a' + i % 26));
    // The bodies alone have 3000 times 2000 bytes, about 6 million, against a bound of 5242880. A
    // smaller mailbox might never reach the point where pages are let go.
    ASSERT_GT(b.text().size(), 5u << 20);
    mailbox(b.text());
    openMailbox();
    std::vector<std::string> rows[2];
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        LetterList& list = openLetters();
        ASSERT_EQ(list.count(), count);
        for (int i = 0; i < count; ++i) {
            const LetterHeader& h = list.header(i);
            // A missing address or reference is written as "-", so that it can be joined into the
            // row and a difference between the passes still shows.
            rows[pass].push_back(std::string(h.from()) + "|" + std::string(h.to()) + "|" +
                                 std::string(h.subject()) + "|" + std::string(h.date()) + "|" +
                                 (h.address().text() ? h.address().text() : "-") + "|" +
                                 std::string(h.references().value_or("-")));
        }
        // Jumping from the end to the start, the middle and back makes the driver fetch text from
        // pages it has already let go. Each letter's body names its own number, so text from a
        // wrong place would be noticed.
        for (int i : {count - 1, 0, count / 2, 1, count - 2}) {
            const LetterHeader& h = list.header(i);
            EXPECT_EQ(h.subject(), "subject " + std::to_string(i));
            const std::string& text = list.header(i).text();
            EXPECT_NE(text.find("line of letter " + std::to_string(i) + "\n" +
                                std::string(2000, 'a' + i % 26)),
                      std::string::npos);
        }
        // Reading texts must not disturb the headers, so all of them are checked once more
        // afterwards.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(list.header(i).subject(), "subject " + std::to_string(i));
    }
    EXPECT_EQ(rows[1], rows[0]);
}

// About nine megabytes of letters of every shape: folded and encoded fields, Status lines,
// references, length-delimited bodies holding "From " lines, quoted ones.
std::string mixedLargeMailbox() {
    std::string text;
    // The loop ends by size, so the number of letters follows from what the fields add up to.
    // Changing a field changes the count, and tests must compute it rather than write it down.
    for (int i = 0; text.size() < (9u << 20); ++i) {
        const std::string n = std::to_string(i);
        text += "From sender" + n + "@example.org Mon Jan  6 10:00:00 2003\n";
        text += "Received: by host" + n + "\n\tid " + n + "\n";
        text += "From: =?ISO-8859-1?Q?J=F6rg_" + n + "?= <j" + n + "@example.org>\n";
        text += "Subject: Letter " + n + (i % 5 == 0 ? "\n continued" : "") + "\n";
        text += "Date: Mon, " + std::to_string(1 + i % 28) + " Jan 2003 10:00:00 +0000\n";
        text += "Message-ID: <m" + n + "@example.org>\n";
        if (i > 0) text += "References: <m" + std::to_string(i - 1) + "@example.org>\n";
        if (i % 3 == 0) text += "Status: RO\n";
        // The run of 0 to 399 letters gives bodies of changing length, so places where the text
        // may be divided among threads fall at all sorts of points within letters.
        std::string body =
            "Body of " + n + "\n" + std::string(static_cast<std::size_t>(i % 400), 'x');
        if (i % 7 == 0) {
            // This line looks like the start of a letter and only the Content-Length tells
            // otherwise. The length covers the body without the newline added after it.
            body += "\nFrom inside a length-delimited body\n";
            text += "Content-Length: " + std::to_string(body.size()) + "\n";
        } else {
            body += "\n>From quoted\n";
        }
        text += "\n" + body + "\n";
    }
    return text;
}

TEST_F(MailboxTest, AMailboxSplitOnSeveralThreadsShowsTheLettersOfOneAndSaves) {
    const std::string text = mixedLargeMailbox();
    const fs::path path = mailbox(text);
    const std::size_t count = splitMailbox(text).letters.size();
    // The thread count is set for the open alone, where the split happens, and then put back to 0
    // so that it does not leak into other tests.
    auto shown = [&](unsigned threads) {
        setSplitThreads(threads);
        mgr_->close();
        openMailbox();
        setSplitThreads(0);
        std::vector<std::string> rows;
        LetterList& list = openLetters();
        for (int i = 0; i < list.count(); ++i) {
            LetterHeader& h = list.header(i);
            rows.push_back(std::to_string(h.index()) + "|" + std::to_string(h.msgNumber()) + "|" +
                           std::to_string(h.statusWord()) + "|" + std::string(h.from()) + "|" +
                           std::string(h.subject()) + "|" + std::string(h.date()) + "|" +
                           std::string(h.references().value_or("-")));
            // Full texts are compared for every thousandth letter only. Each adds a row right
            // after the row of its letter.
            if (i % 1000 == 0) rows.push_back(h.text());
        }
        return rows;
    };
    const std::vector<std::string> one = shown(1);
    // The second term is the number of extra text rows, count / 1000 rounded up: 2500 letters give
    // 3, for letters 0, 1000 and 2000.
    ASSERT_EQ(one.size(), count + (count + 999) / 1000);
    // Row 0 is letter 0 and row 1 its text, so row 2 is letter 1: index 1, number 2, unread
    // because 1 is not a multiple of 3, and linked to the letter before it.
    EXPECT_EQ(one[2],
              "1|2|0|J\xC3\xB6rg 1|Letter 1|Mon, 2 Jan 2003 10:00:00 +0000|<m0@example.org> "
              "<m1@example.org>");
    for (const unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(shown(threads), one);
    }
    // The fingerprint taken in parts tells the save that these are the letters on disk.
    const int unread = static_cast<int>(count) - ((count - 1) % 3 == 0 ? 2 : 1);
    LetterList& list = openLetters();
    // The last letter is taken, or the one before it if the last has a multiple of 3 as its index
    // and so is already read. With 10 letters index 9 is read and 8 is used; with 11 it is index
    // 10.
    ASSERT_EQ(list.header(unread).subject(), "Letter " + std::to_string(unread));
    ASSERT_EQ(list.header(unread).statusWord(), 0);
    list.header(unread).markRead();
    EXPECT_EQ(mgr_->saveReadStatus(), SaveOutcome::Stored) << mgr_->errorText();
    letters_.reset();
    const MailboxIndex index = splitMailbox(readFile(path));
    ASSERT_EQ(index.letters.size(), count);
    // The status is read from the file by a new split, so it shows that the right letter was
    // changed on disk, not just in memory.
    EXPECT_EQ(index.letters[static_cast<std::size_t>(unread)].status, STATUS_READ);
}

TEST_F(MailboxTest, RepliesAreKeptInMailColAndReadBack) {
    mailbox(builtMailbox());
    openMailbox();
    const std::string text = "Thanks for the letter.\nCaf\xe9.\n";
    const fs::path file = dir_.write("work/reply1.txt", text);
    NetAddress to;
    to.set("ann@example.org");
    mgr_->areaList()->addReply(1, "Mail Reader", "Ann Example", "Re: plain and read", 1, 1, &to,
                               std::nullopt, std::string("<orig@example.org>"), file.string(),
                               static_cast<int>(text.size()));
    // addReply() only hands the reply over; storing the packet is what puts it into mail.col,
    // where the next open finds it.
    ASSERT_TRUE(mgr_->areaList()->storeReplyPacket());
    ASSERT_TRUE(fs::exists(dir_ / "reply/mail.col"));
    letters_.reset();
    mgr_->close();

    openMailbox();
    const AreaHeader& replies = mgr_->areaList()->header(0);
    EXPECT_EQ(replies.infoText(), "Unix Replies");
    ASSERT_EQ(replies.letterCount(), 1);
    // The replies are in area 0, which openLetters() does not reach, so the steps of that helper
    // are repeated here for the other area.
    letters_.reset();
    mgr_->areaList()->setCurrent(0);
    letters_ = mgr_->areaList()->openLetters();
    LetterHeader& h = letters_->header(0);
    EXPECT_EQ(h.to(), "Ann Example");
    EXPECT_EQ(h.subject(), "Re: plain and read");
    EXPECT_EQ(h.references(), "<orig@example.org>");
    EXPECT_STREQ(h.address().text(), "ann@example.org");
    EXPECT_EQ(h.globalArea(), 1);
    // The 8-bit byte comes back unchanged, and the newline at the end is cut as it is for letters
    // of the mailbox.
    EXPECT_EQ(h.text(), "Thanks for the letter.\nCaf\xe9.");
}

// A reply written on a UTF-8 terminal keeps its text: labelled UTF-8, 8bit or quoted-printable
// as MIMEBody says, and read back as written in the next run.
TEST_F(MailboxTest, UtfEightRepliesKeepTheirTextInTheNextRun) {
    // "Grüße — ✓ ж 日本"
    const std::string world =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x94 \xE2\x9C\x93 \xD0\xB6 "
        "\xE6\x97\xA5\xE6\x9C\xAC";
    struct Case {
        const char* body;
        const char* transfer;
        std::string stored;
    };
    // In the quoted-printable form each byte beyond ASCII becomes three characters, so the two
    // bytes C3 BC turn into "=C3=BC", while plain letters and blanks stay readable.
    const Case cases[] = {
        {"8bit", "8bit", world + "\n"},
        {"quoted-printable", "quoted-printable",
         "Gr=C3=BC=C3=9Fe =E2=80=94 =E2=9C=93 =D0=B6 =E6=97=A5=E6=9C=AC\n"},
    };
    mailbox(builtMailbox());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        options_.set(Opt::MIMEBody, c.body);
        openMailbox();
        const fs::path file = dir_.write("work/reply1.txt", world + "\n");
        NetAddress to;
        to.set("ann@example.org");
        mgr_->areaList()->addReply(1, "Mail Reader", "Ann \xC3\x9Fxample", "Re: " + world, 1, 1,
                                   &to, std::nullopt, std::nullopt, file.string(),
                                   static_cast<int>(world.size() + 1), true);
        ASSERT_TRUE(mgr_->areaList()->storeReplyPacket());
        const std::string stored = dir_.read(dir_ / "reply/mail.col");
        // In the header fields only what needs it is encoded: "Ann" and "Re:" stay plain. Inside
        // an encoded word a blank is written as an underscore. Each expected piece includes its
        // newlines, so whole lines are matched.
        for (const std::string& line :
             {std::string("\nContent-Transfer-Encoding: ") + c.transfer +
                  "\nContent-Type: text/plain; charset=UTF-8\n",
              std::string("\nTo: Ann =?UTF-8?Q?=C3=9Fxample?= <ann@example.org>\n"),
              std::string("\nSubject: Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_=E2=80=94_=E2=9C=93_=D0=B6_"
                          "=E6=97=A5=E6=9C=AC?=\n"),
              "\n\n" + c.stored})
            EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
        letters_.reset();
        mgr_->close();

        openMailbox();
        mgr_->areaList()->setCurrent(0);
        letters_ = mgr_->areaList()->openLetters();
        ASSERT_EQ(letters_->count(), 1);
        // The text returns as UTF-8 whichever way it was stored, without the newline that ended
        // the file.
        EXPECT_EQ(letters_->text(), world);
        EXPECT_EQ(letters_->header().textEncoding().kind, TextEncoding::Kind::Utf8);
        EXPECT_EQ(letters_->header().subject(), "Re: " + world);
        EXPECT_EQ(letters_->header().to(), "Ann \xC3\x9Fxample");
        // Removes the only reply and stores the packet again, so the next case starts with none
        // and its count of 1 holds.
        mgr_->areaList()->deleteReply(1);
        ASSERT_TRUE(mgr_->areaList()->storeReplyPacket());
        letters_.reset();
        mgr_->close();
    }
}

// A reply to a letter deep in a conversation names the letter it answers in In-Reply-To and
// the whole chain in References, and reads back with the chain.
TEST_F(MailboxTest, RepliesKeepTheChainOfTheLettersTheyAnswer) {
    mailbox(builtMailbox());
    openMailbox();
    const fs::path file = dir_.write("work/reply1.txt", "Agreed.\n");
    NetAddress to;
    to.set("ann@example.org");
    // The last argument, 8, is the size of "Agreed." with its newline and must follow any change
    // to that text.
    mgr_->areaList()->addReply(1, "Mail Reader", "Ann Example", "Re: plans", 1, 1, &to,
                               std::nullopt, std::string("<a@example.org> <b@example.org>"),
                               file.string(), 8);
    ASSERT_TRUE(mgr_->areaList()->storeReplyPacket());
    const std::string stored = dir_.read(dir_ / "reply/mail.col");
    // The last identifier of the chain is the letter being answered, so it alone goes into
    // In-Reply-To, while References repeats the whole chain, oldest first.
    EXPECT_NE(stored.find("\nIn-Reply-To: <b@example.org>\nReferences: <a@example.org> "
                          "<b@example.org>\n"),
              std::string::npos)
        << stored;
    letters_.reset();
    mgr_->close();

    openMailbox();
    mgr_->areaList()->setCurrent(0);
    letters_ = mgr_->areaList()->openLetters();
    ASSERT_EQ(letters_->count(), 1);
    // In-Reply-To names the same letter as the end of References, and it must not appear twice in
    // the chain that is read back.
    EXPECT_EQ(letters_->header(0).references(), "<a@example.org> <b@example.org>");
}

}  // namespace
}  // namespace tessa::mbox
