// The tagline box without a screen: choosing, adding, editing, deleting, sorting, the random
// pick and the letter view's offer, all written to the taglines file at once.
#include "ui/tagline_window.h"

#include <gtest/gtest.h>

#include "ui/keys.h"

#include "tests/support/temp_dir.h"
#include "tests/ui/scripted_dialogs.h"

namespace tessa {
namespace {

// Drives the tagline box through its keys and its edit call, then compares the file on disk, the
// questions asked and the tagline handed over. The fixture writes four taglines to a temporary
// directory, and every window made in a test reads that same file. Dialog answers are queued
// before the key that triggers them, because a script that has run out answers as if the question
// were cancelled.
class TaglineWindowTest : public testing::Test {
  protected:
    // The 90 characters exceed TAGLINE_MAX: the list shows that line cut, while rewriting the file
    // keeps it whole.
    TaglineWindowTest() {
        dir_.write("taglines", "Zebra stripes\nalpha\nAlpha\n" + std::string(90, 'L') + "\n");
    }

    // The callback stores into the fixture, so a window must not outlive it. The default random
    // source always returns 0.
    std::unique_ptr<TaglineWindow> makeWindow(std::function<int()> random = [] { return 0; }) {
        auto w = std::make_unique<TaglineWindow>(
            nullptr, store_, (dir_ / "taglines").string(),
            [this](std::optional<std::string> t) { handedOver_ = std::move(t); }, random);
        w->open();
        return w;
    }
    std::string file() const { return dir_.read("taglines"); }

    test::TempDir dir_;
    Options store_;
    test::ScriptedDialogs dialogs_;
    // Declared after dialogs_, so it is destroyed first and the program's dialogs are restored
    // while the scripted ones still exist.
    test::DialogsGuard guard_{dialogs_};
    // A value to begin with, so that a test can see open() reset it.
    std::optional<std::string> handedOver_ = "stale";
};

TEST_F(TaglineWindowTest, EnterHandsTheTaglineOver) {
    auto w = makeWindow();
    EXPECT_FALSE(handedOver_) << "open clears the hand-over";
    ASSERT_EQ(w->count(), 4);
    w->setCurrent(3);
    w->handleKey(key::Enter);
    EXPECT_EQ(handedOver_, std::string(TAGLINE_MAX, 'L'));
    EXPECT_EQ(w->formatEntry(3, 80), std::string(TAGLINE_MAX, 'L') + std::string(4, ' '));
}

TEST_F(TaglineWindowTest, AddingEditingAndDeletingRewriteTheFile) {
    auto w = makeWindow();
    // Index -1 adds a tagline; the blanks at its end are dropped.
    w->applyEdit(-1, "New one  ");
    EXPECT_EQ(file(), "Zebra stripes\nalpha\nAlpha\n" + std::string(90, 'L') + "\nNew one\n");
    EXPECT_EQ(w->taglineAt(w->current()), "New one");

    dialogs_.shown.clear();
    // The duplicate is not added, but the existing entry becomes current, and the next edit relies
    // on that. "Alpha" differs in case and counts as another tagline.
    w->applyEdit(-1, "alpha");
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"warning:Tagline already exists!"});
    EXPECT_EQ(w->taglineAt(w->current()), "alpha");

    w->applyEdit(w->current(), "beta");
    EXPECT_EQ(file(), "Zebra stripes\nbeta\nAlpha\n" + std::string(90, 'L') + "\nNew one\n");

    // Emptying an existing tagline asks whether to delete it.
    dialogs_.shown.clear();
    dialogs_.queryAnswers = {1};
    // Without the blanks and the control byte nothing is left, which counts as emptied.
    w->applyEdit(w->current(), " \x01 ");
    EXPECT_EQ(dialogs_.shown,
              std::vector<std::string>{"query:Do you really want to delete this tagline?"});
    EXPECT_EQ(file(), "Zebra stripes\nAlpha\n" + std::string(90, 'L') + "\nNew one\n");

    dialogs_.queryAnswers = {0};
    w->handleKey('K');
    EXPECT_EQ(w->count(), 4);
    dialogs_.queryAnswers = {1};
    w->setCurrent(0);
    w->handleKey('K');
    EXPECT_EQ(file(), "Alpha\n" + std::string(90, 'L') + "\nNew one\n");
}

TEST_F(TaglineWindowTest, TheLetterViewsOfferIsAppendedWhileTheBoxIsClosed) {
    auto w = makeWindow();
    w->close();
    // The new line has to reach the file without an open list; the second window then reads all
    // five back.
    w->applyEdit(-1, "From a letter");
    EXPECT_EQ(file(), "Zebra stripes\nalpha\nAlpha\n" + std::string(90, 'L') + "\nFrom a letter\n");
    TaglineWindow again(
        nullptr, store_, (dir_ / "taglines").string(), [](std::optional<std::string>) {},
        [] { return 0; });
    EXPECT_EQ(again.count(), 5);
}

TEST_F(TaglineWindowTest, SortedOrderAndRandomPick) {
    auto w = makeWindow();
    w->handleKey('O');
    ASSERT_TRUE(w->sorted());
    std::vector<std::string> shown;
    for (int i = 0; i < w->count(); ++i) shown.emplace_back(w->taglineAt(i));
    // Case is ignored first and only settles the tie between "Alpha" and "alpha".
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "alpha", std::string(TAGLINE_MAX, 'L'),
                                               "Zebra stripes"}));

    // The pick draws until it leaves the current position.
    int draws = 0;
    auto picker = makeWindow([&draws] { return draws++; });
    picker->setCurrent(0);
    picker->handleKey('R');
    EXPECT_EQ(picker->current(), 1);
    // The first draw gives 0, the current position, and is rejected; the second gives 1.
    EXPECT_EQ(draws, 2);
}

TEST_F(TaglineWindowTest, FilterHidesTaglinesAndIsDroppedWhenLeft) {
    auto w = makeWindow();
    dialogs_.inputs = {{"alp", EDIT_ENTER}};
    w->listKey('|');
    // "alp" matches both "alpha" and "Alpha".
    EXPECT_EQ(w->count(), 2);
    w->dropFilter();
    EXPECT_EQ(w->count(), 4);
}

}  // namespace
}  // namespace tessa
