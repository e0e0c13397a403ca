// The texts the reading windows compute without a screen: packet and reply-packet names, letter
// list columns, header fields, the status line and the clock.
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/display_text.h"
#include "ui/letter_list_window.h"
#include "ui/letter_viewer.h"
#include "ui/packet_list.h"
#include "ui/reply_manager_list.h"

namespace tessa {
namespace {

// Checks functions that return finished text, so each result can be compared without drawing
// anything. Most tests walk a table whose last column says why the case matters and is printed on
// failure. Two measures of length occur: bytes for plain ASCII fields, and screen cells once text
// is UTF-8, where a character may take two cells or none. The list row tests first fix how
// letterColumns shares out the width, then use those widths to find each column in the row built
// by letterRowCells.
TEST(PacketNameTest, ColumnsShowTheRealNameAndMarkACut) {
    struct {
        const char* name;
        const char* columns;
    } cases[] = {
        {"demo.qwk", "demo.qwk        "},
        {"DEMO1.QWK", "DEMO1.QWK       "},
        {"noext", "noext           "},
        {"a.b.c", "a.b.c           "},
        {"x.longext", "x.longext       "},
        {"fifteen-chars.z", "fifteen-chars.z "},
        {"averylongname.zip", "averylongname.~ "},
        {"sixteen-chars.zz", "sixteen-chars.~ "},
    };
    // The field is 16 cells with a blank at the end. Names of up to 15 characters appear whole; a
    // longer one keeps 14, followed by "~" and the blank.
    for (const auto& c : cases) EXPECT_EQ(packetNameColumns(c.name), c.columns) << c.name;
}

TEST(PacketNameTest, RenameProposal) {
    struct {
        const char* name;
        int next;
        const char* proposal;
        const char* why;
    } cases[] = {
        {"board.qwk", 0, "board.000", "first numbered copy"},
        {"board.qwk", 7, "board.007", "one above the highest copy"},
        {"board.qwk", -1, "board.qwk", "999 is taken"},
        {"board.012", 13, "board.012", "a numbered packet keeps its name"},
        {"averylongname.qwk", 1, "averylon.001", "the base is cut to 8 characters"},
        {"noext", 2, "noext.002", "a name without extension gets one"},
    };
    // A next number of -1 means that none is left, so the name comes back unchanged. Otherwise the
    // number is padded to three digits and replaces the extension: 7 gives "board.007".
    for (const auto& c : cases) EXPECT_EQ(proposedPacketName(c.name, c.next), c.proposal) << c.why;
}

TEST(ReplyPacketNameTest, PlainNamesOnly) {
    struct {
        const char* base;
        const char* alternative;
        const char* extension;
        const char* name;
        const char* why;
    } cases[] = {
        {"mybbs", "", "rep", "mybbs.rep", "the entry's base"},
        {"mybbs", "OTHER", "new", "OTHER.new", "the alternative base wins"},
        {"averylongname", "", "repx", "averylon.rep", "8.3 cuts"},
        {"mybbs", "../../x", "rep", "", "a path in the alternative base"},
        {"mybbs", "", "../", "", "a path in the extension"},
        {"mybbs", "a\\b", "rep", "", "a backslash"},
        {"mybbs", "c:x", "rep", "", "a drive letter"},
        {"mybbs", "", "", "", "no extension"},
        {"..", "", "rep", "", "dot-dot as base"},
    };
    // An empty result is the refusal. A bad alternative base is refused outright and does not fall
    // back to the entry's own base, although "mybbs" would have been usable.
    for (const auto& c : cases)
        EXPECT_EQ(replyPacketName(c.base, c.alternative, c.extension), c.name) << c.why;
}

TEST(LetterColumnsTest, WidthsAddUp) {
    for (int width : {74, 78, 120, 994}) {
        for (bool news : {false, true}) {
            const LetterColumns c = letterColumns(width, news);
            // 13 cells of every row are fixed: 3 of status, 8 for the number and its blanks, and a
            // blank before each of the next two columns.
            EXPECT_EQ(c.from + c.to + c.subject, width - 13) << width << news;
            if (news) {
                EXPECT_EQ(c.to, 0);
                // Newsgroups have no recipient column, and the subject gains from it: at width 74
                // it gets 61 * 65 / 100 = 39 cells instead of 61 / 2 = 30.
                EXPECT_EQ(c.subject, (width - 13) * 65 / 100);
            } else {
                EXPECT_EQ(c.subject, (width - 13) / 2);
            }
        }
    }
}

TEST(LetterRowCellsTest, ColumnsStayInPlaceWhateverTheScript) {
    struct {
        const char* from;
        const char* subject;
        const char* why;
    } scripts[] = {
        {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80", "Cyrillic"},
        {"\xce\x93\xce\xb9\xcf\x8e\xcf\x81\xce\xb3\xce\xbf\xcf\x82",
         "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1", "Greek"},
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "CJK, two cells a character"},
        {"Ann \xf0\x9f\x98\x80",
         "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ok \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",
         "emoji with a skin tone and a flag"},
        {"Rene\xcc\x81 Mu\xcc\x88ller", "Cafe\xcc\x81 na\xcc\x88ive", "combining accents"},
    };
    for (const int width : {74, 126}) {  // the lists of 80 and 132 columns
        const LetterColumns c = letterColumns(width, false);
        for (const auto& script : scripts) {
            // One copy fits and nine are cut. Even the shortest subject, three wide characters,
            // then needs 54 cells. Width 74 has 30, and width 126 has 56, of which the tree marks
            // take 4 and the date with its blank 17.
            for (const int repeat : {1, 9}) {
                std::string from, subject;
                for (int i = 0; i < repeat; ++i) {
                    from += script.from;
                    subject += script.subject;
                }
                const std::string line =
                    letterRowCells({"M~*", 42, from, "All", "\xe2\x94\x82 \xe2\x94\x94\xe2\x94\x80",
                                    subject, "2026-12-26 06:00"},
                                   width, false, false);
                const std::string why = std::string(script.why) + " at " + std::to_string(width) +
                                        (repeat > 1 ? ", cut" : "");
                // A cut in the middle of a sequence would show up here. It is an assertion because
                // the cell positions below are measured on this text.
                ASSERT_TRUE(isValidUtf8(line)) << why;
                EXPECT_EQ(displayWidth(line), width) << why;
                // Each column begins at its own cell, behind a blank.
                auto at = [&line](int cell) {
                    // Cells are turned into a byte offset first, as the two differ in all of these
                    // scripts.
                    return std::string_view(line).substr(prefixByCells(line, cell).bytes);
                };
                // The status takes cells 0 to 2, the number with its blanks 3 to 10. From starts
                // at 11, the recipient one blank after it, and the subject at 13 + from + to.
                EXPECT_TRUE(at(3).starts_with("    42  ")) << why;
                EXPECT_EQ(at(10).substr(0, 1), " ") << why;
                EXPECT_TRUE(at(11 + c.from).starts_with(" All")) << why;
                EXPECT_TRUE(at(13 + c.from + c.to).starts_with("\xe2\x94\x82 \xe2\x94\x94")) << why;
                // Only the wider list has the date. The row's total width is the same either way,
                // so the date's 17 cells come out of the subject.
                if (width > 94) {
                    EXPECT_TRUE(line.ends_with(" 2026-12-26 06:00")) << why;
                } else {
                    EXPECT_EQ(line.find("2026"), std::string::npos) << why;
                }
                // Only the uncut row can contain the whole subject.
                if (repeat == 1) {
                    EXPECT_NE(line.find(subject), std::string::npos) << why;
                }
            }
        }
    }
}

TEST(LetterRowCellsTest, AreaColumnTakesTheNumberColumns) {
    // With the last argument set, the name begins at cell 4, where the number would stand. The 7
    // is passed in to prove that it is not drawn.
    const std::string line = letterRowCells(
        {"   ", 7, "\xd0\xad\xd1\x85\xd0\xbe", "Bob", "", "\xe6\x97\xa5", ""}, 74, false, true);
    EXPECT_EQ(displayWidth(line), 74);
    EXPECT_TRUE(line.starts_with("    \xd0\xad\xd1\x85\xd0\xbe   ")) << line;
    EXPECT_EQ(line.find('7'), std::string::npos);
}

TEST(PersonFieldTest, AddressesAppendedWithinTheField) {
    struct {
        const char* name;
        const char* address;
        bool internet;
        int max;
        const char* field;
        const char* why;
    } cases[] = {
        {"John Doe", "2:240/5", false, 39, "John Doe, 2:240/5", "Fidonet address"},
        {"John Doe", "j@x.org", true, 39, "John Doe <j@x.org>", "Internet address"},
        {" Lead", "", false, 39, "Lead", "a leading blank is not shown"},
        {"John Doe", "2:240/5", false, 14, "John Doe, 2:24", "the address is cut"},
        {"John Doe", "2:240/5", false, 10, "John Doe", "no room for the address"},
        {"John Doe", "j@x.org", true, 12, "John Doe <j>",
         "the Internet address is cut inside the brackets"},
        {"A very long name indeed", "", false, 6, "A very", "the name is cut"},
        {"x", "y", false, 0, "", "no room at all"},
    };
    for (const auto& c : cases) {
        // The separator counts as well: "John Doe" and ", " fill 10 cells, so at 10 nothing of the
        // address would fit and the separator is left out too. At 12, " <" and ">" leave a single
        // character of it.
        const std::string got = personField(c.name, c.address, c.internet, c.max);
        EXPECT_EQ(got, c.field) << c.why;
        EXPECT_LE(static_cast<int>(got.size()), std::max(c.max, 0)) << c.why;
    }
}

TEST(ViewStatusLineTest, FillsTheWidthAndNeverOverflows) {
    // 80 is one leading blank, 63 for the place and 16 for the help text.
    EXPECT_EQ(viewStatusLine(80, false, "", "Test Area"),
              " " + fitText("Test Area", 63) + " F1 or ? - Help ");
    EXPECT_EQ(viewStatusLine(80, true, "REPLY", "Test Area").size(), 80u);
    EXPECT_EQ(viewStatusLine(80, true, "REPLY", "Test Area").substr(0, 15), " REPLY in: Test");
    // A tag longer than the screen leaves no room for the place, and no negative width.
    const std::string tag(100, 'T');
    EXPECT_EQ(viewStatusLine(80, true, tag, "Place"), " " + tag + " in:  F1 or ? - Help ");
}

TEST(ClockTextTest, Modes) {
    const std::time_t start = 1000000;
    // The 59 seconds are dropped, not rounded up to 03:08.
    EXPECT_EQ(clockText('E', start + 3 * 3600 + 7 * 60 + 59, start), " 03:07 ");
    EXPECT_EQ(clockText('E', start + 101 * 3600, start), " 01:00 ") << "hours modulo 100";
    EXPECT_EQ(clockText('O', start, start), "");
    const std::string t = clockText('T', start, start);
    // The time of day depends on the local zone, so only the shape is checked.
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[3], ':');
}

TEST(SubjectTest, LeadingReplyPrefixesAreSkipped) {
    EXPECT_EQ(subjectWithoutRe("Re: RE: re: Topic"), "Topic");
    EXPECT_EQ(subjectWithoutRe("Topic Re: x"), "Topic Re: x");
    // A prefix counts only with a blank behind it.
    EXPECT_EQ(subjectWithoutRe("Re:Topic"), "Re:Topic");
}

TEST(TerminalSafeTextTest, ControlBytesCannotReachTheTerminal) {
    struct {
        const char* text;
        const char* safe;
    } cases[] = {
        {"unzip -o 'NEWS.ZIP'", "unzip -o 'NEWS.ZIP'"},
        {"vi '/tmp/a\x1b]2;PWNED\x07"
         "b'",
         "vi '/tmp/a?]2;PWNED?b'"},
        {"x\ty\r\nz\x7f", "x?y??z?"},
        {"caf\xc3\xa9 \xc4\x80", "caf\xc3\xa9 \xc4\x80"},
    };
    // Each control byte gives one "?", so a carriage return with its line feed gives two. The 0x80
    // in the last case stays, being the second byte of a valid character. One literal is split
    // after \x07 because the "b" would be read as another hex digit.
    for (const auto& c : cases) EXPECT_EQ(terminalSafeText(c.text), c.safe) << c.text;
}

TEST(FormatLocalTimeTest, EnglishMonthNames) {
    std::tm tm{};
    tm.tm_year = 97;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 21;
    tm.tm_min = 40;
    // -1 lets mktime work out daylight saving itself. As formatting converts back to local time,
    // the expected text holds in any zone.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(formatLocalTime("%d %b %Y %H:%M", t), "05 Mar 1997 21:40");
}

TEST(PersonFieldTest, Utf8FieldsAreCutByCells) {
    struct {
        const char* name;
        const char* address;
        bool internet;
        int max;
        const char* field;
        const char* why;
    } cases[] = {
        {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2", "",
         false, 8, "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82",
         "Cyrillic letters are one cell each"},
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e", "", false, 5,
         "\xe5\xb1\xb1\xe7\x94\xb0", "a wide character that does not fit is left out whole"},
        {"Jo\xc3\xabl", "j@x.org", true, 10, "Jo\xc3\xabl <j@x>",
         "the address gets the cells the name leaves"},
        {"Rene\xcc\x81", "", false, 4, "Rene\xcc\x81", "a combining accent takes no cell"},
        {"Rene\xcc\x81", "", false, 3, "Ren", "a letter is cut with its combining accent"},
        {"A\xf0\x9f\x98\x80"
         "B",
         "2:240/5", false, 9,
         "A\xf0\x9f\x98\x80"
         "B, 2:2",
         "an emoji counts two cells"},
    };
    for (const auto& c : cases) {
        // The last argument switches from bytes to cells. "Joël" takes 4, " <" and ">" take 3,
        // which leaves 3 of 10 for "j@x". A second wide character ends at cell 4 of 5, and a third
        // would need 6.
        const std::string got = personField(c.name, c.address, c.internet, c.max, true);
        EXPECT_EQ(got, c.field) << c.why;
        EXPECT_LE(displayWidth(got), c.max) << c.why;
    }
}

TEST(ViewStatusLineTest, Utf8PlacesFillTheWidthInCells) {
    for (const int columns : {80, 132}) {
        for (const char* place :
             {"\xd0\xa4\xd0\xb8\xd0\xb4\xd0\xbe-\xd1\x8d\xd1\x85\xd0\xbe",
              "\xe6\x97\xa5\xe6\x9c\xac", "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1"}) {
            std::string longPlace;
            // Thirty copies overrun both screens: even the shortest place, at 4 cells, comes to
            // 120, and 132 columns leave 115.
            for (int i = 0; i < 30; ++i) longPlace += place;
            for (const std::string& p : {std::string(place), longPlace}) {
                EXPECT_EQ(displayWidth(viewStatusLine(columns, false, "", p, true)), columns);
                EXPECT_EQ(displayWidth(viewStatusLine(columns, true, "REPLY", p, true)), columns);
            }
        }
    }
    // The wide place is padded by cells, not bytes.
    EXPECT_EQ(viewStatusLine(80, false, "", "\xe6\x97\xa5", true),
              " \xe6\x97\xa5" + std::string(61, ' ') + " F1 or ? - Help ");
}

TEST(SearchHitsTest, HitsAreWholeClustersFoundIgnoringCase) {
    struct {
        const char* text;
        const char* pattern;
        // A hit is a byte offset and a byte length. The second Cyrillic word starts at 12 + 2 = 14
        // and is 12 bytes long.
        std::vector<LetterViewer::Hit> hits;
        const char* why;
    } cases[] = {
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
         "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82!",
         "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2",
         {{0, 12}, {14, 12}},
         "a Cyrillic word in capitals finds both cases"},
        {"Stra\xc3\x9f"
         "e",
         "STRASSE",
         {{0, 7}},
         "a sharp s is found as SS and marked whole"},
        {"x cafe\xcc\x81 y",
         "CAF\xc3\x89",
         {{2, 6}},
         "a precomposed pattern finds a decomposed letter"},
        {"the end", "!zzz", {{0, 7}}, "a negated pattern marks the line"},
        {"ASCII only here", "only", {{6, 4}}, "ASCII stays a byte search"},
        {"nothing", "zzz", {}, "no hit"},
    };
    // Matching folds the text, so lengths come from the text and not from the pattern: "Straße" is
    // 7 bytes, and "café" with a separate accent is 6. A negated pattern that is absent marks all
    // 7 bytes of "the end".
    for (const auto& c : cases) EXPECT_EQ(searchHits(c.text, c.pattern), c.hits) << c.why;
}

}  // namespace
}  // namespace tessa
