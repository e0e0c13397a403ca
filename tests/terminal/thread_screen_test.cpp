// Conversations in the real tessa in tmux at 100x30: a mailbox in thread order as a tree drawn
// with line characters, the same letters in date order, a real list mailbox threaded with its
// dates, and a QWK packet threaded by its reply numbers.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/compiled_locale.h"
#include "tests/support/mbox_builder.h"
#include "tests/support/qwk_packet_builder.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRowWith;
using test::TmuxSession;

// One letter of the mailbox: sender, subject, date and the link fields.
test::MboxLetter letter(const std::string& from, const std::string& subject,
                        const std::string& date, const std::string& id,
                        const std::string& links = "") {
    test::MboxLetter l;
    l.headers = {"From: " + from + " <" + from + "@example.org>", "Subject: " + subject,
                 "Date: " + date, "Message-ID: <" + id + "@example.org>"};
    if (!links.empty()) l.headers.push_back(links);
    l.body = "Letter of " + from;
    return l;
}

std::string conversationMailbox() {
    test::MboxBuilder b;
    b.add(letter("Ann", "Plans for Friday", "Mon, 6 Jan 2003 10:00:00 +0000", "p1"));
    b.add(letter("Bob", "Lunch", "Mon, 6 Jan 2003 11:00:00 +0000", "l1"));
    b.add(letter("Cyd", "Re: Plans for Friday", "Mon, 6 Jan 2003 12:00:00 +0000", "p2",
                 "In-Reply-To: <p1@example.org>"));
    // 14:00 UTC, linked by References alone, under another subject.
    b.add(letter("Dee", "Different words", "Mon, 6 Jan 2003 09:00:00 -0500", "p3",
                 "References: <p1@example.org> <p2@example.org>"));
    b.add(letter("Eve", "Re: Plans for Friday", "Tue, 7 Jan 2003 08:00:00 +0000", "p4",
                 "References: <p1@example.org>"));
    b.add(letter("Fay", "Lost parent", "some day", "p5", "References: <gone@example.org>"));
    return b.text();
}

// The rows of the letter list from the one of FIRST on, up to the list's lower border.
std::vector<std::string> listRows(const std::string& screen, const std::string& first) {
    std::vector<std::string> rows;
    bool in = false;
    std::size_t start = 0;
    while (start < screen.size()) {
        std::size_t end = screen.find('\n', start);
        if (end == std::string::npos) end = screen.size();
        const std::string line = screen.substr(start, end - start);
        start = end + 1;
        if (line.find(first) != std::string::npos) in = true;
        if (in && line.find("└──") != std::string::npos) break;
        if (in) rows.push_back(line);
    }
    return rows;
}

// The part of a list row between the byte places FROM and TO of the column titles' row, TO
// counted back from the inner right border (the tree branches before it take three bytes a
// character, the columns after the subject are plain ASCII), blanks at its end cut.
std::string cells(const std::string& titles, const std::string& row, std::size_t from,
                  std::size_t to) {
    const std::size_t border = titles.rfind("│░");
    const std::size_t rowBorder = row.rfind("│░");
    if (border == std::string::npos || rowBorder == std::string::npos || to > border) return "?";
    const std::size_t tail = border - to;
    if (rowBorder < tail) return "?";
    const std::size_t end = rowBorder - tail;
    if (from > end) return "?";
    std::string text = row.substr(from, end - from);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The subject of a list row, with its branch.
std::string subjectOf(const std::string& screen, const std::string& row) {
    const std::string titles = screenRowWith(screen, "Subject");
    const std::size_t date = titles.find("Date");
    return cells(titles, row, titles.find("Subject"),
                 date == std::string::npos ? titles.rfind("│░") : date);
}

// The date column of a list row of plain ASCII.
std::string dateOf(const std::string& screen, const std::string& row) {
    const std::string titles = screenRowWith(screen, "Subject");
    const std::size_t date = titles.find("Date");
    if (date == std::string::npos) return "?no date column";
    const std::size_t border = titles.rfind("│░");
    const std::size_t rowBorder = row.rfind("│░");
    return cells(titles, row, rowBorder - (border - date), border);
}

// Each list row from the one of FIRST on as "sender: subject", the sender one of NAMES.
std::vector<std::string> senderAndSubject(const std::string& screen, const std::string& first,
                                          const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const std::string& row : listRows(screen, first)) {
        std::string sender = "?";
        for (const std::string& name : names)
            if (row.find(" " + name + " ") != std::string::npos) sender = name;
        shown.push_back(sender + ": " + subjectOf(screen, row));
    }
    return shown;
}

class ThreadScreenTest : public testing::Test {
  protected:
    ThreadScreenTest() : box_(home_.dir().write("mail/inbox", conversationMailbox())) {}

    // Opens the mailbox's letter list.
    void openLetters(TmuxSession& s) {
        ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
        s.sendKeys({"f"});
        ASSERT_TRUE(s.waitFor("Unix Mail File"));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitFor("Message Areas"));
        s.sendKeys({"End", "Enter"});
        ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
        ASSERT_TRUE(s.waitFor("Lost parent"));
    }

    TmuxSession::Config config(const std::string& order) const {
        return home_.config(
            "UnixMail: " + box_.string() + "\nLongLetterList: Yes\nSortNetmailBy: " + order + "\n",
            100, 30);
    }

    const std::vector<std::string> names_{"Ann", "Bob", "Cyd", "Dee", "Eve", "Fay"};
    test::TerminalHome home_;
    fs::path box_;
};

TEST_F(ThreadScreenTest, ThreadOrderShowsTheConversationsAsTrees) {
    TmuxSession s(config("THREAD"));
    ASSERT_NO_FATAL_FAILURE(openLetters(s));
    ASSERT_TRUE(s.waitFor("└─Different words"));
    const std::string screen = s.screen();
    // Threads by their newest letter (the one without a readable date first); answers by
    // date; the letter whose parent is missing stands at the top.
    EXPECT_EQ(senderAndSubject(screen, "Fay", names_), (std::vector<std::string>{
                                                           "Fay: Lost parent",
                                                           "Bob: Lunch",
                                                           "Ann: Plans for Friday",
                                                           "Cyd: ├─Re: Plans for Friday",
                                                           "Dee: │ └─Different words",
                                                           "Eve: └─Re: Plans for Friday",
                                                       }))
        << screen;
    // G goes to the next unread letter of the thread, passing over the one read.
    s.sendKeys({"Down", "Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(s.waitFor("Letter of Dee")) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"Up", "Up", "g", "Enter"});
    ASSERT_TRUE(s.waitFor("Letter of Cyd")) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"g", "Enter"});
    ASSERT_TRUE(s.waitFor("Letter of Eve")) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"g"});
    ASSERT_TRUE(s.waitFor("No unread letter further on in this thread.")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("No unread letter further on", false)) << s.screen();
    // Z folds the thread of the current letter to its top letter and unfolds it again.
    s.sendKeys({"z"});
    ASSERT_TRUE(s.waitFor("Different words", false)) << s.screen();
    std::string folded = s.screen();
    EXPECT_EQ(
        senderAndSubject(folded, "Fay", names_),
        (std::vector<std::string>{"Fay: Lost parent", "Bob: Lunch", "Ann: + Plans for Friday"}))
        << folded;
    // The top letter is current: Enter shows it, and Z there unfolds the thread.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Letter of Ann")) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    s.sendKeys({"z"});
    ASSERT_TRUE(s.waitFor("│ └─Different words")) << s.screen();
    EXPECT_EQ(s.screen().find("+ Plans"), std::string::npos) << s.screen();
    // The help of the list names both keys.
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitFor("Keys of this list:")) << s.screen();
    EXPECT_TRUE(s.waitFor("G: Go to unread in thread")) << s.screen();
    EXPECT_TRUE(s.waitFor("Z: fold/unfold thread")) << s.screen();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitFor("Keys of this list:", false)) << s.screen();
    s.sendKeys({"q", "q"});
    ASSERT_TRUE(s.waitFor("Save lastread pointers?"));
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("File or Database"));
    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

TEST_F(ThreadScreenTest, DateOrderPutsTheUnreadableDateFirstAndDrawsNoTree) {
    TmuxSession s(config("DATE"));
    ASSERT_NO_FATAL_FAILURE(openLetters(s));
    const std::string screen = s.screen();
    EXPECT_EQ(senderAndSubject(screen, "Fay", names_), (std::vector<std::string>{
                                                           "Fay: Lost parent",
                                                           "Ann: Plans for Friday",
                                                           "Bob: Lunch",
                                                           "Cyd: Re: Plans for Friday",
                                                           "Dee: Different words",
                                                           "Eve: Re: Plans for Friday",
                                                       }))
        << screen;
    // At 100 columns the dates stand in a column of their own, in UTC; an unreadable one is
    // blank.
    std::vector<std::string> dates;
    for (const std::string& row : listRows(screen, "Fay")) dates.push_back(dateOf(screen, row));
    EXPECT_EQ(dates, (std::vector<std::string>{"", "2003-01-06 10:00", "2003-01-06 11:00",
                                               "2003-01-06 12:00", "2003-01-06 14:00",
                                               "2003-01-07 08:00"}))
        << screen;
    s.sendKeys({"g"});
    ASSERT_TRUE(s.waitFor("Sort order THREAD must be chosen for this.")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Sort order THREAD must be", false)) << s.screen();
    // O goes on from date to thread order.
    s.sendKeys({"o"});
    ASSERT_TRUE(s.waitFor("│ └─Different words")) << s.screen();
}

// Without DateFormat the column takes the short date of LC_TIME (here German, compiled for
// the test), while the terminal stays C.UTF-8; DateFormat ISO keeps ISO 8601 under it.
TEST_F(ThreadScreenTest, DateColumnTakesTheShortDateOfLcTime) {
    const fs::path locales = home_.dir() / "locales";
    fs::create_directories(locales);
    ASSERT_TRUE(test::compileLocale(locales, "de_DE", "UTF-8"));
    for (const bool iso : {false, true}) {
        TmuxSession::Config c = home_.config("UnixMail: " + box_.string() +
                                                 "\nLongLetterList: Yes\nSortNetmailBy: DATE\n" +
                                                 (iso ? "DateFormat: ISO\n" : ""),
                                             100, 30);
        c.environment.push_back({"LOCPATH", locales.string()});
        c.environment.push_back({"LC_ALL", ""});
        c.environment.push_back({"LC_TIME", "de_DE.UTF-8"});
        TmuxSession s(c);
        ASSERT_NO_FATAL_FAILURE(openLetters(s));
        const std::string screen = s.screen();
        std::vector<std::string> dates;
        for (const std::string& row : listRows(screen, "Fay")) dates.push_back(dateOf(screen, row));
        const std::vector<std::string> german{"",
                                              "06.01.2003 10:00",
                                              "06.01.2003 11:00",
                                              "06.01.2003 12:00",
                                              "06.01.2003 14:00",
                                              "07.01.2003 08:00"};
        const std::vector<std::string> isoDates{"",
                                                "2003-01-06 10:00",
                                                "2003-01-06 11:00",
                                                "2003-01-06 12:00",
                                                "2003-01-06 14:00",
                                                "2003-01-07 08:00"};
        EXPECT_EQ(dates, iso ? isoDates : german) << screen;
        // The tree of the thread order is still drawn with the terminal's line characters.
        s.sendKeys({"o"});
        ASSERT_TRUE(s.waitFor("│ └─Different words")) << s.screen();
    }
}

// Ten real list letters of 2003: answers to a letter the mailbox lacks, chains of References
// through missing letters, In-Reply-To alone, and dates in five zones.
TEST(ThreadScreenSampleTest, RealMailboxShowsItsThreadsWithDates) {
    test::TerminalHome home;
    const fs::path box = home.dir().write(
        "mail/inbox",
        home.dir().read(fs::path(TESSA_FIXTURES) / "mbox" / "line-ends" / "testmbox"));
    TmuxSession s(home.config(
        "UnixMail: " + box.string() + "\nLongLetterList: Yes\nSortNetmailBy: THREAD\n", 100, 30));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Letters addressed to you"));
    ASSERT_TRUE(s.waitFor("2003-01-08 00:15")) << s.screen();
    const std::string screen = s.screen();
    std::vector<std::string> shown;
    for (const std::string& row : listRows(screen, "Kamara Eric"))
        shown.push_back(dateOf(screen, row) + " " + subjectOf(screen, row));
    // The rt-users pair ends first, then the belfast-pm chain; the three answers to the
    // missing p5ml letter share the thread answered last, each with its own answer below it.
    // Dates with a zone show in UTC; "-0000" keeps the clock as written.
    // The subject column holds 23 cells at 100 columns.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "2003-01-07 13:48 [rt-users] Configuratio",
                         "2003-01-07 14:53 └─Re: [rt-users] Config",
                         "2003-01-07 15:30 Re: January's meeting",
                         "2003-01-07 16:09 └─Re: January's meeting",
                         "2003-01-07 16:16   └─Re: January's meeti",
                         "2003-01-07 12:08 [p5ml] Re: karie kahimi",
                         "2003-01-07 12:55 └─RE: [p5ml] Re: karie",
                         "2003-01-07 13:26 Re: [p5ml] karie kahimi",
                         "2003-01-07 20:26 └─Re: [p5ml] karie kahi",
                         "2003-01-08 00:15 R: [p5ml] karie kahimi",
                     }))
        << screen;
}

// A QWK packet links its letters by the numbers they reply to.
TEST(ThreadScreenQwkTest, ReplyNumbersMakeTheTree) {
    test::TerminalHome home;
    test::QwkPacketBuilder packet;
    packet.bbsId("TREES").conference(0, "Main Board");
    auto add = [&packet](int number, int replyTo, const std::string& subject,
                         const std::string& date, const std::string& time) {
        test::QwkTestLetter l;
        l.number = number;
        l.replyTo = replyTo;
        l.subject = subject;
        l.date = date;
        l.time = time;
        l.from = "Writer " + std::to_string(number);
        l.text = "Text " + std::to_string(number) + "\n";
        packet.letter(l);
    };
    add(1, 0, "Modem settings", "01-05-26", "10:00");
    add(2, 1, "Re: Modem settings", "01-05-26", "11:00");
    add(3, 0, "New files", "01-06-26", "09:00");
    add(4, 2, "Re: Modem settings", "01-05-26", "12:00");
    add(5, 1, "Re: Modem settings", "01-07-26", "08:00");
    const fs::path unpacked = home.dir() / "unpacked";
    packet.write(unpacked);
    home.zipPacket(unpacked, "TREES.qwk");

    TmuxSession s(home.config("SortLettersBy: THREAD\n", 100, 30));
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TREES"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Main Board"));
    s.sendKeys({"End", "Enter"});
    ASSERT_TRUE(s.waitFor("Letters in Main Board")) << s.screen();
    ASSERT_TRUE(s.waitFor("└─Re: Modem settings")) << s.screen();
    const std::string screen = s.screen();
    // The thread of "New files" ends before the one answered on the 7th.
    EXPECT_EQ(senderAndSubject(screen, "Writer 3",
                               {"Writer 1", "Writer 2", "Writer 3", "Writer 4", "Writer 5"}),
              (std::vector<std::string>{
                  "Writer 3: New files",
                  "Writer 1: Modem settings",
                  "Writer 2: ├─Re: Modem settings",
                  "Writer 4: │ └─Re: Modem settings",
                  "Writer 5: └─Re: Modem settings",
              }))
        << screen;
    // Each row shows its letter's date beside the tree.
    std::vector<std::string> dates;
    for (const std::string& row : listRows(screen, "Writer 3"))
        dates.push_back(dateOf(screen, row));
    EXPECT_EQ(dates,
              (std::vector<std::string>{"2026-01-06 09:00", "2026-01-05 10:00", "2026-01-05 11:00",
                                        "2026-01-05 12:00", "2026-01-07 08:00"}))
        << screen;
}

}  // namespace
}  // namespace tessa
