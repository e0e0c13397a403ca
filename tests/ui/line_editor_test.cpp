// The one-line editor: proposed text, editing keys, insert and overwrite, the field window.
#include "ui/line_editor.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace tessa
