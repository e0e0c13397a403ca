// The one-line editor: proposed text, editing keys, insert and overwrite, the field window.
#include "ui/line_editor.h"

#include <gtest/gtest.h>
#include <initializer_list>

#include "ui/dialogs.h"
#include "ui/keys.h"

namespace tessa {
namespace {

// Feeds KEYS and returns the result of the finishing key (or -1 when none finished).
int feed(LineEditor& e, std::initializer_list<int> keys) {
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
