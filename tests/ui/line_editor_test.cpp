// The one-line editor: proposed text, editing keys, insert and overwrite, the field window.
#include "ui/line_editor.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "text/utf8.h"

#include "ui/dialogs.h"
#include "ui/keys.h"

namespace tessa {
namespace {

// Feeds KEYS and returns the result of the finishing key (or -1 when none finished).
int feed(LineEditor& e, const std::vector<int>& keys) {
    for (int k : keys) {
        if (auto done = e.key(k)) return *done;
    }
    return -1;
}

TEST(LineEditorTest, TypingFirstReplacesTheProposedText) {
    LineEditor e("old text", 56, 56, false);
    EXPECT_EQ(feed(e, {'n', 'e', 'w', key::Enter}), EDIT_ENTER);
    EXPECT_EQ(e.text(), "new");
}

TEST(LineEditorTest, EditingKeysFirstKeepTheProposedText) {
    for (int first : {key::Left, key::Right, key::Home, key::End}) {
        LineEditor e("abc", 56, 56, false);
        feed(e, {first});
        EXPECT_EQ(e.text(), "abc") << "first key " << first;
    }
    LineEditor e("abc", 56, 56, false);
    EXPECT_EQ(feed(e, {key::Left, 'X', key::Enter}), EDIT_ENTER);
    EXPECT_EQ(e.text(), "abXc");
}

TEST(LineEditorTest, KeysThatInsertNothingFirstKeepTheProposedText) {
    // A control key that is no toggle of the reply box here (Ctrl-P, Ctrl-C) or a function key
    // must not wipe a proposed subject; the next typed letter still replaces it.
    for (int first : {16, 3, key::F1, key::PageDown}) {
        LineEditor e("Re: subject", 71, 71, false);
        EXPECT_EQ(feed(e, {first, key::Enter}), EDIT_ENTER) << "first key " << first;
        EXPECT_EQ(e.text(), "Re: subject") << "first key " << first;
        LineEditor typed("Re: subject", 71, 71, false);
        EXPECT_EQ(feed(typed, {first, 'N', 'e', 'w', key::Enter}), EDIT_ENTER);
        EXPECT_EQ(typed.text(), "New") << "first key " << first;
    }
}

TEST(LineEditorTest, ReadlineKeysEditTheText) {
    using namespace key;
    struct Case {
        const char* proposed;
        std::vector<int> keys;
        const char* text;
        int position;
    } cases[] = {
        // Movement: Ctrl-A, Ctrl-E, Ctrl-B, Ctrl-F beside Home, End and the arrows.
        {"hello world", {CtrlA, 'X'}, "Xhello world", 1},
        {"hello world", {CtrlA, CtrlE, '!'}, "hello world!", 12},
        {"hello", {CtrlB, CtrlB, 'X'}, "helXlo", 4},
        {"hello", {CtrlA, CtrlF, CtrlF, 'X'}, "heXllo", 3},
        {"hello", {CtrlA, CtrlB}, "hello", 0},
        {"hello", {CtrlF, CtrlF}, "hello", 5},
        // Ctrl-U kills to the start, Ctrl-K to the end.
        {"hello world", {CtrlU}, "", 0},
        {"hello world", {Left, Left, Left, Left, Left, CtrlU}, "world", 0},
        {"hello world", {CtrlA, CtrlF, CtrlF, CtrlK}, "he", 2},
        {"hello world", {CtrlK}, "hello world", 11},
        // Ctrl-W kills the word before the cursor with the blanks after it.
        {"one two three", {CtrlW}, "one two ", 8},
        {"one two  ", {End, ' ', ' ', CtrlW}, "one ", 4},
        {"one two three", {CtrlB, CtrlB, CtrlW}, "one two ee", 8},
        {"one two", {CtrlA, CtrlW}, "one two", 0},
        {"one two three", {CtrlW, CtrlW, CtrlW, CtrlW}, "", 0},
        // Ctrl-Y yanks back what was killed, where the cursor is.
        {"hello world", {CtrlW, CtrlA, CtrlY}, "worldhello ", 5},
        {"abc def", {CtrlA, CtrlK, CtrlY, CtrlY}, "abc defabc def", 14},
        {"abc", {CtrlY}, "abc", 3},
        // Kills in a row make one killed text; another key between them starts a new one.
        {"one two three", {CtrlW, CtrlW, CtrlY}, "one two three", 13},
        {"one two three", {CtrlW, Left, CtrlW, End, CtrlY}, "one  two", 8},
        {"ab cd", {Left, Left, CtrlK, CtrlU, CtrlY}, "ab cd", 5},
    };
    for (const Case& c : cases) {
        LineEditor e(c.proposed, 56, 56, false);
        feed(e, std::vector<int>(c.keys));
        EXPECT_EQ(e.text(), c.text) << '"' << c.proposed << "\" keys " << c.keys.size();
        EXPECT_EQ(e.position(), c.position) << '"' << c.proposed << "\" keys " << c.keys.size();
    }
}

TEST(LineEditorTest, ReadlineKeysFirstKeepTheProposedText) {
    // Like the arrows, the readline keys as first key edit the proposal; the letter typed after
    // them goes into it instead of replacing it.
    struct {
        int first;
        const char* text;
    } cases[] = {{key::CtrlA, "xRe: subject"}, {key::CtrlB, "Re: subjecxt"},
                 {key::CtrlE, "Re: subjectx"}, {key::CtrlF, "Re: subjectx"},
                 {key::CtrlW, "Re: x"},        {key::CtrlK, "Re: subjectx"},
                 {key::CtrlY, "Re: subjectx"}, {'y', "yx"}};
    for (const auto& c : cases) {
        LineEditor e("Re: subject", 56, 56, false);
        EXPECT_EQ(feed(e, {c.first, 'x', key::Enter}), EDIT_ENTER) << "first key " << c.first;
        EXPECT_EQ(e.text(), c.text) << "first key " << c.first;
    }
}

TEST(LineEditorTest, YankStopsAtMaxLen) {
    LineEditor e("abcdef", 8, 8, false);
    feed(e, {key::CtrlU, 'x', key::CtrlY, key::CtrlY});
    EXPECT_EQ(e.text(), "xabcdefa");
    EXPECT_EQ(e.position(), 7);
}

TEST(LineEditorTest, FinishingKeysGiveTheirResults) {
    struct {
        int key;
        int result;
    } cases[] = {{key::Escape, EDIT_ESCAPE},
                 {key::Enter, EDIT_ENTER},
                 {key::Up, EDIT_UP},
                 {key::Tab, EDIT_DOWN},
                 {key::Down, EDIT_DOWN}};
    for (const auto& c : cases) {
        LineEditor e("keep", 56, 56, false);
        EXPECT_EQ(feed(e, {c.key}), c.result) << c.key;
        EXPECT_EQ(e.text(), "keep");
    }
}

TEST(LineEditorTest, DeleteBackspaceHomeAndEnd) {
    LineEditor e("hello", 56, 56, false);
    feed(e, {key::Backspace, key::Home, key::Delete, key::End, '!'});
    EXPECT_EQ(e.text(), "ell!");
    LineEditor h("hello", 56, 56, false);
    feed(h, {key::Home, key::CtrlH});
    EXPECT_EQ(h.text(), "hello") << "backspace at the start changes nothing";
}

TEST(LineEditorTest, InsertKeyTogglesOverwrite) {
    LineEditor e("abcd", 56, 56, false);
    feed(e, {key::Home, key::Insert, 'X', 'Y'});
    EXPECT_FALSE(e.insertMode());
    EXPECT_EQ(e.text(), "XYcd");
    feed(e, {key::Insert, 'Z'});
    EXPECT_TRUE(e.insertMode());
    EXPECT_EQ(e.text(), "XYZcd");
}

TEST(LineEditorTest, ProposedTextIsCleanedAndCut) {
    LineEditor e("a\tb\x01  ", 56, 56, false);
    EXPECT_EQ(e.text(), "a b");
    LineEditor cut("0123456789", 4, 4, false);
    EXPECT_EQ(cut.text(), "0123");
}

TEST(LineEditorTest, TextNeverExceedsMaxLen) {
    LineEditor e("", 5, 5, false);
    feed(e, {'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    EXPECT_LE(e.text().size(), 5u);
    EXPECT_EQ(e.text().substr(0, 4), "abcd");
    EXPECT_LT(e.position(), 5);
}

TEST(LineEditorTest, FunctionKeysInsertNothing) {
    LineEditor e("x", 56, 56, false);
    feed(e, {key::End, key::PageDown, key::F1, key::Resize, key::Insert, key::Insert});
    EXPECT_EQ(e.text(), "x");
}

TEST(LineEditorTest, LongFieldScrollsSideways) {
    const std::string longText(100, 'a');
    LineEditor e(longText, 127, 56, false);
    // The proposal is shown with its end in view.
    EXPECT_EQ(e.initialOffset(), 100 - 56 + 1);
    feed(e, {key::End});
    EXPECT_EQ(e.offset(), 100 - 56 + 1);
    EXPECT_GE(e.position() - e.offset(), 0);
    EXPECT_LT(e.position() - e.offset(), 56);
    feed(e, {key::Home});
    EXPECT_EQ(e.offset(), 0);
    EXPECT_EQ(e.field(), std::string(56, 'a'));
}

TEST(LineEditorTest, FullFieldOpensAtItsStart) {
    // A text that fills both maxLen and the field: the cursor rests on its last character, so
    // nothing needs to scroll out of view.
    const std::string subject = "Re: [p5ml] karie kahimi b";
    struct Case {
        int maxLen, visible, offset;
        const char* why;
    } cases[] = {
        {25, 25, 0, "field as wide as the limit"},
        {25, 69, 0, "field wider than the limit"},
        {26, 25, 1, "one more character fits behind it"},
    };
    for (const Case& c : cases) {
        LineEditor e(subject, c.maxLen, c.visible, false);
        EXPECT_EQ(e.initialOffset(), c.offset) << c.why;
        EXPECT_EQ(e.field().substr(0, 3), subject.substr(c.offset, 3)) << c.why;
        feed(e, {key::End});
        EXPECT_EQ(e.offset(), c.offset) << c.why;
        EXPECT_LT(e.position() - e.offset(), e.visible()) << c.why;
    }
}

TEST(LineEditorTest, StartAtBeginShowsTheStartAndKeepsTheCursorThere) {
    const std::string longText(80, 'b');
    LineEditor e(longText, 127, 56, true);
    EXPECT_EQ(e.initialOffset(), 0);
    feed(e, {key::Right});
    EXPECT_EQ(e.position(), 1);
    EXPECT_EQ(e.text(), longText);
}

TEST(LineEditorTest, TypingOverALongProposalShowsTheNewText) {
    // The proposal's end was in view; the typed text replaces it and shows from its start.
    LineEditor e(std::string(100, 'a'), 127, 56, false);
    feed(e, {'x'});
    EXPECT_EQ(e.text(), "x");
    EXPECT_EQ(e.offset(), 0);
    EXPECT_EQ(e.field(), "x" + std::string(55, ' '));
    EXPECT_EQ(e.cursorColumn(), 1);
}

// Keys of typed UTF-8 TEXT, as a UTF-8 screen gives them.
std::vector<int> typed(std::string_view text) {
    std::vector<int> keys;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decodeUtf8(text, pos);
        keys.push_back(key::textKey(c.code));
        pos += c.length;
    }
    return keys;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LineEditorTest, Utf8TextIsEditedByCluster) {
    using namespace key;
    const std::string text = "Grüße 日本😀";
    struct Case {
        std::vector<int> keys;
        const char* text;
        int position;  // in bytes
    } cases[] = {
        {{Backspace}, "Grüße 日本", 14},
        {{Left, Left, Backspace}, "Grüße 本😀", 8},
        {{Home, Right, Right, Delete}, "Grße 日本😀", 2},
        {{Home, CtrlF, CtrlF, CtrlF, CtrlB, CtrlH}, "Güße 日本😀", 1},
        {{CtrlW}, "Grüße ", 8},
        {{CtrlW, CtrlW}, "", 0},
        {{Left, CtrlK, CtrlA, CtrlY}, "😀Grüße 日本", 4},
        {{Left, Left, CtrlU}, "本😀", 0},
        {std::vector<int>{Home} + typed("äж"), "äжGrüße 日本😀", 4},
        {std::vector<int>{Home, Insert} + typed("日"), "日rüße 日本😀", 3},
        {std::vector<int>{Home, Right, Insert} + typed("xy"), "Gxyße 日本😀", 3},
        {std::vector<int>{Left} + typed("e\u0301"), "Grüße 日本e\u0301😀", 17},
        {{End, Left, Left, Left, Left, Left, Left, Left, Left, Left, Left, Left}, "Grüße 日本😀", 0},
    };
    for (const Case& c : cases) {
        LineEditor e(text, 56, 56, false, true);
        feed(e, c.keys);
        EXPECT_EQ(e.text(), c.text) << c.text;
        EXPECT_EQ(e.position(), c.position) << c.text;
    }
    // A typed first character replaces the proposal here too.
    LineEditor e(text, 56, 56, false, true);
    feed(e, typed("ß"));
    EXPECT_EQ(e.text(), "ß");
}

TEST(LineEditorTest, Utf8CombiningMarksAndDecomposedLetters) {
    LineEditor e("e\u0301x", 56, 56, false, true);
    feed(e, {key::Home, key::Right});
    EXPECT_EQ(e.position(), 3) << "the mark goes with its letter";
    feed(e, {key::Backspace});
    EXPECT_EQ(e.text(), "x");
}

TEST(LineEditorTest, Utf8FieldIsMeasuredInCells) {
    // Twelve cells in a field of five: the end is in view with the cursor behind it.
    LineEditor e("日本語日本語", 56, 5, false, true);
    EXPECT_EQ(e.initialOffset(), 12);
    EXPECT_EQ(e.initialCursor(), 4);
    EXPECT_EQ(e.cursorColumn(), 4);
    EXPECT_EQ(e.field(), "本語 ");
    feed(e, {key::Home});
    EXPECT_EQ(e.offset(), 0);
    EXPECT_EQ(e.field(), "日本 ") << "a wide character never shows by half";
    feed(e, {key::Right});
    EXPECT_EQ(e.offset(), 0);
    EXPECT_EQ(e.cursorColumn(), 2);
    feed(e, {key::Right});
    // The cursor on 語 at cell 4 needs the whole character in view.
    EXPECT_EQ(e.offset(), 3);
    EXPECT_EQ(e.cursorColumn(), 2);
    EXPECT_EQ(e.field(), "本語 ");
}

TEST(LineEditorTest, Utf8MaxLenCountsBytesAndNeverSplitsACharacter) {
    LineEditor e("", 7, 7, false, true);
    feed(e, typed("Grüße"));
    EXPECT_EQ(e.text(), "Grüße") << "seven bytes";
    // As in byte mode the cursor rests on the last character of a full text, and what goes
    // in there pushes that character out.
    EXPECT_EQ(e.position(), 6);
    feed(e, typed("x"));
    EXPECT_EQ(e.text(), "Grüßx");
    LineEditor wide("Grüß", 7, 7, false, true);
    feed(wide, std::vector<int>{key::End} + typed("日"));
    EXPECT_EQ(wide.text(), "Grüß") << "three more bytes do not fit";
    feed(wide, typed("!"));
    EXPECT_EQ(wide.text(), "Grüß!");

    LineEditor cut("ab日本", 4, 4, false, true);
    EXPECT_EQ(cut.text(), "ab");
    EXPECT_EQ(cutToBytes("ab日本", 5, true), "ab日");
    EXPECT_EQ(cutToBytes("ab日本", 4, false), "ab\xE6\x97");
}

TEST(LineEditorTest, Utf8ProposalIsCleaned) {
    LineEditor e(
        "a\xFF"
        "b\x01"
        "c\xC2\x85 \x7F",
        56, 56, false, true);
    EXPECT_EQ(e.text(), "a\uFFFDb c");
}

}  // namespace
}  // namespace tessa
