// The interface on a screen in memory: the area list, the letter list and the letter view of a
// test service, driven by keys and read back as text.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "text/display_width.h"

#include "ui/keys.h"
#include "ui/letter_list_window.h"
#include "ui/letter_viewer.h"

#include "tests/ui/desktop_session.h"

namespace tessa {
namespace {

using test::Shot;

class DesktopTest : public testing::Test, protected test::DesktopSession {
  protected:
    // The UTF-8 screen test at one size.
    void utf8Screen(int columns, int lines);
};

// LINES numbered lines "line 1" ...
std::string numberedLines(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// One echo area of three letters; the second has forty lines.
test::TestService echoArea() {
    test::TestService s;
    test::TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
    echo.letters = {
        {"Ann Smith", "All", "Zebra", "text 0", 10, 0, false},
        {"Bob Jones", "You", "apple", numberedLines(40), 11, 0, true},
        {"Carl Adams", "All", "Mango", "text 2", 12, 0, false},
    };
    s.areas = {echo};
    return s;
}

TEST_F(DesktopTest, EnterAndBackWalkTheStates) {
    start(echoArea());
    std::vector<State> states;
    std::vector<Shot> shots;
    auto take = [&] {
        states.push_back(ui_->currentState());
        shots.push_back({screen_.text()});
    };
    screen_.then(take);
    screen_.type({key::Enter});
    screen_.then(take);
    screen_.type({key::Enter});
    screen_.then(take);
    screen_.type({'Q'});
    screen_.then(take);
    screen_.type({'Q'});
    screen_.then(take);
    screen_.type({'Q'});
    ui_->mainLoop();

    EXPECT_EQ(states, (std::vector<State>{State::Areas, State::Letters, State::LetterView,
                                          State::Letters, State::Areas}));
    ASSERT_EQ(shots.size(), 5u);
    EXPECT_TRUE(shots[0].has("Message Areas (2)")) << shots[0].text;
    EXPECT_TRUE(shots[0].has("Echo Area                                3        3"))
        << shots[0].text;
    EXPECT_TRUE(shots[1].has("Letters in Echo Area")) << shots[1].text;
    // Sorted by subject, apple comes first and opens.
    EXPECT_NE(shots[2].row(3).find("Subj: apple"), std::string::npos) << shots[2].text;
    EXPECT_TRUE(shots[3].has("Letters in Echo Area")) << shots[3].text;
    EXPECT_FALSE(shots[3].has("Subj: apple")) << "the view is gone: " << shots[3].text;
    // The letter was read: one unread fewer.
    EXPECT_TRUE(shots[4].has("Echo Area                                3        2"))
        << shots[4].text;
    // Leaving the area list of a service opened at the start ends the run.
    EXPECT_TRUE(ui_->ended());
    EXPECT_EQ(screen_.keysLeft(), 0u);
}

// The view of the forty-line letter after each case's keys, from the top.
TEST_F(DesktopTest, ViewerScrollsThroughTheLetter) {
    struct Case {
        std::vector<int> keys;
        const char* firstRow;  // the first text row, under the header box
        const char* lastRow;   // the row above the status line
        const char* counter;
        const char* why;
    } cases[] = {
        {{}, "line 1", "line 18", "Line:    1/40", "a letter opens at its top"},
        {{key::Down}, "line 2", "line 19", "Line:    2/40", "down scrolls by one line"},
        {{key::Up}, "line 1", "line 18", "Line:    1/40", "up at the top stays"},
        {{key::PageDown}, "line 19", "line 36", "Line:   19/40", "page down shows the next page"},
        {{key::End}, "line 23", "line 40", "Line:   23/40", "end shows a full last page"},
        {{key::End, key::Down}, "line 23", "line 40", "Line:   23/40", "down at the end stays"},
        {{key::End, key::PageUp}, "line 5", "line 22", "Line:    5/40", "page up"},
        {{key::End, key::Home}, "line 1", "line 18", "Line:    1/40", "home goes to the top"},
    };
    start(echoArea());
    screen_.type({key::Enter, key::Enter});
    std::vector<Shot> shots;
    for (const Case& c : cases) {
        for (const int k : c.keys) screen_.type({k});
        screen_.then([&] { shots.push_back({screen_.text()}); });
        screen_.type({key::Home});
    }
    screen_.type({key::Exit});
    ui_->mainLoop();

    ASSERT_EQ(shots.size(), std::size(cases));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Case& c = cases[i];
        const Shot& shot = shots[i];
        EXPECT_EQ(shot.line(5), c.firstRow) << c.why << "\n" << shot.text;
        EXPECT_EQ(shot.line(22), c.lastRow) << c.why << "\n" << shot.text;
        EXPECT_NE(shot.row(0).find(c.counter), std::string::npos) << c.why << "\n" << shot.text;
    }
}

TEST_F(DesktopTest, ViewerShowsTheHeaderTheWrappedTextAndTheStatusLine) {
    test::TestService service = echoArea();
    const std::string longLine =
        "This first paragraph is long enough to need a second display line when it is "
        "shown on a screen eighty columns wide.";
    service.areas[0].letters[1].text = longLine + "\n\nlast";
    start(std::move(service));
    Shot view;
    screen_.type({key::Enter, key::Enter});
    screen_.then([&] { view = {screen_.text()}; });
    screen_.type({key::Exit});
    ui_->mainLoop();

    EXPECT_NE(view.row(0).find("Msg: 1 of 3 (#11)"), std::string::npos) << view.text;
    EXPECT_NE(view.row(0).find("Line:    1/4"), std::string::npos) << view.text;
    EXPECT_NE(view.row(1).find("From: Bob Jones"), std::string::npos) << view.text;
    EXPECT_NE(view.row(2).find("  To: You"), std::string::npos) << view.text;
    EXPECT_NE(view.row(3).find("Subj: apple"), std::string::npos) << view.text;
    // The paragraph breaks between words and goes on in the next row.
    EXPECT_EQ(view.line(5) + " " + view.line(6), longLine) << view.text;
    EXPECT_LE(view.line(5).size(), 79u) << view.text;
    EXPECT_EQ(view.line(7), "");
    EXPECT_EQ(view.line(8), "last");
    EXPECT_EQ(view.row(23), viewStatusLine(80, false, "ECHO", "Echo Area")) << view.text;
    EXPECT_NE(view.row(23).find(" Echo Area "), std::string::npos) << view.text;
    EXPECT_NE(view.row(23).find("F1 or ? - Help"), std::string::npos) << view.text;
}

// A UTF-8 terminal: a Latin-1 area's letters come to the lists and the view as UTF-8, cut by
// cells, and searches fold case in Unicode.
TEST_F(DesktopTest, Utf8TerminalListsAndSearchesLatin1LettersInUnicode) {
    screen_.setUtf8(true);
    test::TestService s;
    s.latin1 = true;
    test::TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
    echo.letters = {
        {"J\xf6rg M\xfcller", "All",
         "\xfc"
         "ber Gr\xfc\xdf"
         "e",
         "Sch\xf6ne Gr\xfc\xdf"
         "e\n",
         10, 0, false},
        {"Ann Smith", "All", "plain", "text\n", 11, 0, false},
    };
    s.areas = {echo};
    start(std::move(s));
    LetterListWindow& list = reading_->letterList();
    std::string row;
    int width = 0;
    SearchResult found = SEARCH_NOT_FOUND, foundAscii = SEARCH_NOT_FOUND;
    int filtered = -1;
    std::vector<std::string> lines;
    std::vector<LetterViewer::Hit> hits;
    screen_.type({key::Enter});
    screen_.then([&] {
        width = list.width();
        row = list.formatEntry(1, width);
        list.setCurrent(0);
        found = list.searchFrom("M\xc3\x9cLLER");
        list.setCurrent(-1);
        foundAscii = list.searchFrom("SMITH");
        list.restoreFilter("gr\xc3\x9c\xc3\x9f");
        filtered = list.count();
        list.restoreFilter(std::nullopt);
        list.setCurrent(1);
    });
    screen_.type({key::Enter});
    screen_.then([&] {
        LetterViewer& view = reading_->letterViewer();
        for (const ViewLine& l : view.lines()) lines.push_back(l.text);
        view.search("SCH\xc3\x96N");
        hits = view.hits();
    });
    screen_.type({key::Exit});
    ui_->mainLoop();

    // Subject order puts "über" second; each Latin-1 letter is one cell of UTF-8.
    EXPECT_EQ(width, 74);
    EXPECT_EQ(displayWidth(row), width) << row;
    EXPECT_NE(row.find("J\xc3\xb6rg M\xc3\xbcller"), std::string::npos) << row;
    EXPECT_NE(row.find("\xc3\xbc"
                       "ber Gr\xc3\xbc\xc3\x9f"
                       "e"),
              std::string::npos)
        << row;
    EXPECT_EQ(found, SEARCH_FOUND) << "a typed capital umlaut finds the small one";
    EXPECT_EQ(foundAscii, SEARCH_FOUND);
    EXPECT_EQ(filtered, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "Sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f"
              "e");
    EXPECT_EQ(hits, (std::vector<LetterViewer::Hit>{{0, 6}}));
}

// The cell where the last vertical border of ROW stands.
int lastBorderCell(const std::string& row) {
    const std::size_t at = row.rfind("\xe2\x94\x82");
    return at == std::string::npos ? -1 : displayWidth(std::string_view(row).substr(0, at));
}

// UTF-8 fields (CJK, Cyrillic, Greek, emoji, a combining accent) in the letter list and the
// header box of a UTF-8 screen COLUMNS x LINES wide: every row fills the screen and the borders
// stand where they stand for ASCII; a viewer search marks its hit by cells.
void DesktopTest::utf8Screen(int columns, int lines) {
    screen_.setUtf8(true);
    if (columns != 80) screen_.resize(columns, lines);
    std::string subject;
    for (int i = 0; i < 4; ++i)
        subject +=
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe6\x97\xa5\xe6\x9c\xac "
            "\xf0\x9f\x98\x80 cafe\xcc\x81 ";
    test::TestService s;
    test::TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
    echo.letters = {
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
         "\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d",
         "\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7 \xce\xa0\xce\xb1\xcf\x80\xce\xb1\xce\xb4\xce\xbf"
         "\xcf\x80\xce\xbf\xcf\x8d\xce\xbb\xce\xbf\xcf\x85",
         subject, "x \xe2\xe3\xe4\xe5 y\n", 10, 0, false},
        {"Ann Smith", "All", "plain", "text\n", 11, 0, false},
    };
    s.areas = {echo};
    start(std::move(s));
    Shot list, view;
    std::vector<Attr> marks;
    screen_.type({key::Enter});
    screen_.then([&] { list = {screen_.text()}; });
    screen_.type({key::End, key::Enter});
    screen_.then([&] {
        view = {screen_.text()};
        reading_->letterViewer().search("\xce\xb3\xcf\x80\xcf\x83\xce\xa3");
        for (int c = 0; c < 8; ++c) marks.push_back(screen_.at(5, c).attr);
    });
    screen_.type({key::Exit});
    ui_->mainLoop();

    int header = -1, letterRow = -1;
    for (int r = 0; r < lines; ++r) {
        if (list.row(r).find("Msg#") != std::string::npos) header = r;
        if (list.row(r).find("\xe5\xb1\xb1\xe7\x94\xb0") != std::string::npos) letterRow = r;
    }
    ASSERT_GE(header, 0) << list.text;
    ASSERT_GE(letterRow, 0) << list.text;
    const std::string row = list.row(letterRow);
    EXPECT_EQ(displayWidth(row), columns) << row;
    EXPECT_EQ(lastBorderCell(row), lastBorderCell(list.row(header))) << row;
    EXPECT_GT(lastBorderCell(row), columns - 5) << row;
    EXPECT_NE(row.find("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe6\x97\xa5"),
              std::string::npos)
        << row;

    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(displayWidth(view.row(r)), columns) << view.text;
        if (r >= 1 && r <= 3) {
            EXPECT_EQ(lastBorderCell(view.row(r)), columns - 1) << view.row(r);
        }
    }
    EXPECT_NE(view.row(1).find("From: \xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e"),
              std::string::npos)
        << view.text;
    EXPECT_NE(view.row(2).find("  To: \xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7"), std::string::npos)
        << view.text;
    EXPECT_NE(view.row(3).find("Subj: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"),
              std::string::npos)
        << view.text;
    // The IBM PC body shows its Greek letters; the search marks their four cells.
    EXPECT_EQ(view.line(5), "x \xce\x93\xcf\x80\xce\xa3\xcf\x83 y") << view.text;
    ASSERT_EQ(marks.size(), 8u);
    EXPECT_EQ(marks[0], marks[1]);
    for (int c = 2; c < 6; ++c) EXPECT_NE(marks[c], marks[0]) << "cell " << c;
    EXPECT_EQ(marks[6], marks[0]);
}

TEST_F(DesktopTest, Utf8FieldsKeepTheBordersAt80Columns) {
    utf8Screen(80, 24);
}

TEST_F(DesktopTest, Utf8FieldsKeepTheBordersAt132Columns) {
    utf8Screen(132, 43);
}

// A terminal that is not UTF-8 shows UTF-8 fields folded into its set: Latin letters with
// accents in the list, the header box and a list search typed in the console set.
TEST_F(DesktopTest, ByteTerminalShowsUtf8FieldsFolded) {
    test::TestService s;
    test::TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
    echo.letters = {
        {"J\xc3\xb6rg M\xc3\xbcller", "All",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         "text\n", 10, 0, false},
        {"Ann Smith", "All", "plain", "text\n", 11, 0, false},
    };
    s.areas = {echo};
    start(std::move(s));
    LetterListWindow& list = reading_->letterList();
    Shot shownList, view;
    SearchResult found = SEARCH_NOT_FOUND;
    screen_.type({key::Enter});
    screen_.then([&] {
        shownList = {screen_.text()};
        list.setCurrent(-1);
        found = list.searchFrom("m\x81ller");  // typed in the IBM PC set
    });
    screen_.type({key::Enter});
    screen_.then([&] { view = {screen_.text()}; });
    screen_.type({key::Exit});
    ui_->mainLoop();

    EXPECT_TRUE(shownList.has("J\xc3\xb6rg M\xc3\xbcller")) << shownList.text;
    EXPECT_TRUE(
        shownList.has("Gr\xc3\xbc\xc3\x9f"
                      "e"))
        << shownList.text;
    EXPECT_EQ(found, SEARCH_FOUND);
    EXPECT_NE(view.row(1).find("From: J\xc3\xb6rg M\xc3\xbcller"), std::string::npos) << view.text;
    EXPECT_NE(view.row(3).find("Subj: Gr\xc3\xbc\xc3\x9f"
                               "e"),
              std::string::npos)
        << view.text;
}

// Tab goes on to the next subject: UTF-8 subjects that differ only in case are one subject.
TEST_F(DesktopTest, TabTakesUtf8SubjectsAlikeInUnicodeCase) {
    test::TestService s;
    test::TestArea echo{"1", "ECHO", "Echo Area", AREA_ACTIVE, {}};
    echo.letters = {
        {"Ann", "All", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "one\n", 10, 0, false},
        {"Bob", "All", "Re: \xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2", "two\n", 11, 0,
         false},
        {"Cid", "All", "\xd0\xaf\xd0\xb1\xd0\xbb\xd0\xbe\xd0\xba\xd0\xbe", "three\n", 12, 0, false},
    };
    s.areas = {echo};
    start(std::move(s));
    Shot view;
    screen_.type({key::Enter, key::Home, key::Enter, '\t'});
    screen_.then([&] { view = {screen_.text()}; });
    screen_.type({key::Exit});
    ui_->mainLoop();
    EXPECT_NE(view.row(0).find("(#12)"), std::string::npos) << view.text;
}

// Row R of the letter list's window, where the first letter is row 4.
constexpr int kFirstLetterRow = 4;

TEST_F(DesktopTest, LetterListShowsRowsTheBarAndAFilter) {
    start(echoArea());
    std::vector<Shot> shots;
    std::vector<Attr> firstTwo;
    auto take = [&] {
        shots.push_back({screen_.text()});
        firstTwo.push_back(screen_.at(kFirstLetterRow, 10).attr);
        firstTwo.push_back(screen_.at(kFirstLetterRow + 1, 10).attr);
    };
    screen_.type({key::Enter});
    screen_.then(take);
    screen_.type({key::Down});
    screen_.then(take);
    screen_.type({'|'});
    screen_.typeText("zeb");
    screen_.type({key::Enter});
    screen_.then(take);
    screen_.type({'>'});
    screen_.then(take);
    screen_.type({key::Exit});
    ui_->mainLoop();
    ASSERT_EQ(shots.size(), 4u);

    const Shot& list = shots[0];
    EXPECT_NE(list.row(3).find("Msg#  From             To              Subject"), std::string::npos)
        << list.text;
    // Sorted by subject without regard to case.
    EXPECT_NE(list.row(4).find("11  Bob Jones        You             apple"), std::string::npos)
        << list.text;
    EXPECT_NE(list.row(5).find("12  Carl Adams       All             Mango"), std::string::npos)
        << list.text;
    EXPECT_NE(list.row(6).find("10  Ann Smith        All             Zebra"), std::string::npos)
        << list.text;
    EXPECT_NE(list.row(7).find("└"), std::string::npos) << "three rows, then the frame\n"
                                                        << list.text;

    // The bar stands on the first letter and moves down with the key: each row changes its
    // colour as the bar comes and goes.
    EXPECT_NE(firstTwo[0], firstTwo[2]) << "the first row loses the bar";
    EXPECT_NE(firstTwo[1], firstTwo[3]) << "the second row takes it";

    // The header filter leaves Zebra alone and marks the frame.
    const Shot& filtered = shots[2];
    EXPECT_NE(filtered.row(4).find("Zebra"), std::string::npos) << filtered.text;
    EXPECT_FALSE(filtered.has("apple")) << filtered.text;
    EXPECT_FALSE(filtered.has("Mango")) << filtered.text;
    EXPECT_FALSE(filtered.has("Filter on:")) << "the question is gone\n" << filtered.text;
    EXPECT_EQ(list.row(2).find("♦"), std::string::npos) << list.row(2);
    EXPECT_NE(filtered.row(2).find("─ ♦░│"), std::string::npos) << filtered.row(2);

    // The key bar: the first page, then the second after '>'.
    EXPECT_NE(list.row(20).find("A: Addressbook"), std::string::npos) << list.text;
    EXPECT_NE(list.row(22).find("Q: Back to area list"), std::string::npos) << list.text;
    const Shot& secondPage = shots[3];
    EXPECT_NE(secondPage.row(20).find("P: Print letters"), std::string::npos) << secondPage.text;
    EXPECT_NE(secondPage.row(21).find("S: Save letters"), std::string::npos) << secondPage.text;
    EXPECT_FALSE(secondPage.has("A: Addressbook")) << secondPage.text;
}

// The help box over the letter list and over the view; what it covered comes back.
TEST_F(DesktopTest, HelpBoxesCloseToTheScreenTheyCovered) {
    start(echoArea());
    std::vector<Shot> shots;
    auto take = [&] { shots.push_back({screen_.text()}); };
    screen_.type({key::Enter});
    screen_.then(take);
    screen_.type({'?'});
    screen_.then(take);
    screen_.type({key::Escape});
    screen_.then(take);
    screen_.type({key::Enter});
    screen_.then(take);
    screen_.type({key::F1});
    screen_.then(take);
    screen_.type({key::Escape});
    screen_.then(take);
    screen_.type({key::Exit});
    ui_->mainLoop();
    ASSERT_EQ(shots.size(), 6u);

    EXPECT_TRUE(shots[1].has("Keys working throughout the program:")) << shots[1].text;
    EXPECT_EQ(shots[2].text, shots[0].text);
    EXPECT_TRUE(shots[4].has("R: Reply to letter")) << shots[4].text;
    EXPECT_TRUE(shots[4].has("Q: Back to letter list")) << shots[4].text;
    // The clock in the top row may have moved on; the rest is as it was.
    for (int r = 1; r < 24; ++r) EXPECT_EQ(shots[5].row(r), shots[3].row(r)) << r;
}

TEST_F(DesktopTest, AResizedScreenIsDrawnAgainAtItsNewSize) {
    start(echoArea());
    Shot before, after;
    screen_.type({key::Enter});
    screen_.then([&] {
        before = {screen_.text()};
        screen_.resize(100, 30);
    });
    screen_.then([&] { after = {screen_.text()}; });
    screen_.type({key::Exit});
    ui_->mainLoop();

    EXPECT_TRUE(before.has("Letters in Echo Area")) << before.text;
    EXPECT_EQ(ui_->screen().columns(), 100);
    EXPECT_EQ(ui_->screen().lines(), 30);
    EXPECT_TRUE(after.has("Letters in Echo Area")) << after.text;
    EXPECT_NE(after.row(0).find("Tessaron Offline Mail Reader"), std::string::npos) << after.text;
    EXPECT_EQ(after.row(0).substr(after.row(0).size() - 3), "┐") << after.row(0);
    EXPECT_NE(after.row(29).find("┘"), std::string::npos) << after.text;
    EXPECT_NE(after.row(28).find("Q: Back to area list"), std::string::npos) << after.text;
}

}  // namespace
}  // namespace tessa
