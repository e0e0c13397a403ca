// The address book list without a screen: hand-over, adding and editing entries, duplicates,
// subjects, deleting, sorting, the filter over both columns and picking a letter's sender.
#include "ui/address_book_window.h"

#include <gtest/gtest.h>

#include "ui/keys.h"

#include "tests/support/temp_dir.h"
#include "tests/ui/scripted_dialogs.h"

namespace tessa {
namespace {

// Drives an AddressBookWindow over a real address file in a temporary directory. The constructor
// writes two entries, and a test then builds the window through makeWindow, acts on it by keys or
// by the apply calls, and compares the bytes of the file, the dialogs recorded or the string
// handed over. A sender is read through a callback when the window asks for it, so a test sets
// sender_ before it sends the picking key.
class AddressBookWindowTest : public testing::Test {
  protected:
    AddressBookWindowTest() {
        // An entry is a name line, an address line, an optional subject line and a blank line. The
        // first entry has a subject and the second has none, so both shapes are read back.
        dir_.write("address.bk", "Zed Brown\n2:250/1\nHello\n\nann smith\nann@example.org\n\n");
    }

    std::unique_ptr<AddressBookWindow> makeWindow() {
        auto w = std::make_unique<AddressBookWindow>(
            nullptr, store_, (dir_ / "address.bk").string(),
            [this](const AddressEntry* e) {
                // The entry is flattened to name, address and subject with bars between, so one
                // comparison covers all three. A null entry becomes nullopt, which is how cleared
                // presets show.
                handedOver_ = e ? std::optional<std::string>(e->name + "|" + e->addressText() +
                                                             "|" + e->subject.value_or(""))
                                : std::nullopt;
            },
            [this] { return sender_; });
        w->open();
        return w;
    }
    std::string file() const { return dir_.read("address.bk"); }

    test::TempDir dir_;
    Options store_;
    test::ScriptedDialogs dialogs_;
    // Built from dialogs_, so it must be declared after it. Members are destroyed in reverse
    // order, so the guard also goes before the dialogs it refers to.
    test::DialogsGuard guard_{dialogs_};
    // Starts with a value so that the null hand-over made by open can be seen; an empty start
    // would pass even if the callback never ran.
    std::optional<std::string> handedOver_ = "stale";
    std::optional<LetterSender> sender_;
};

TEST_F(AddressBookWindowTest, EnterHandsTheEntryOver) {
    auto w = makeWindow();
    EXPECT_FALSE(handedOver_) << "open clears the presets";
    w->setCurrent(0);
    w->handleKey(key::Enter);
    EXPECT_EQ(handedOver_, "Zed Brown|2:250/1|Hello");
}

TEST_F(AddressBookWindowTest, NewAndChangedEntries) {
    auto w = makeWindow();
    // Index -1 means a new entry. It is appended to the file and becomes the current row.
    w->applyEdit(-1, "Carl Adams", "1:2/3.4");
    EXPECT_EQ(file(),
              "Zed Brown\n2:250/1\nHello\n\nann smith\nann@example.org\n\n"
              "Carl Adams\n1:2/3.4\n\n");
    EXPECT_EQ(w->entryAt(w->current()).name, "Carl Adams");

    dialogs_.shown.clear();
    w->applyEdit(-1, "Carl Adams", "1:2/3.4");
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"warning:Address already exists!"});

    // The subject is kept when name or address change; it cannot stay without an address.
    w->applyEdit(0, "Zed Brown", "2:250/2");
    EXPECT_EQ(w->entryAt(0).subject, "Hello");
    // 28 bytes are the whole first entry (10 + 8 + 6 + 1) and the three letters "ann", which shows
    // that the next entry still follows directly.
    EXPECT_EQ(file().substr(0, 28), "Zed Brown\n2:250/2\nHello\n\nann");
    dialogs_.shown.clear();
    w->applyEdit(0, "Zed Brown", "");
    EXPECT_EQ(dialogs_.shown,
              std::vector<std::string>{"warning:Entry with subject must have address"});

    // An emptied name asks whether to delete the entry.
    dialogs_.shown.clear();
    dialogs_.queryAnswers = {1};
    // With the name empty the address given does not matter: after the answer 1, row 1 is gone
    // from the file and Carl Adams follows Zed Brown.
    w->applyEdit(1, "", "whatever");
    EXPECT_EQ(dialogs_.shown,
              std::vector<std::string>{"query:Do you really want to delete this entry?"});
    EXPECT_EQ(file(), "Zed Brown\n2:250/2\nHello\n\nCarl Adams\n1:2/3.4\n\n");
}

TEST_F(AddressBookWindowTest, Subjects) {
    auto w = makeWindow();
    w->applySubject(1, "About it");
    EXPECT_EQ(file(), "Zed Brown\n2:250/1\nHello\n\nann smith\nann@example.org\nAbout it\n\n");
    // An empty subject takes the third line away again, so the file returns to its first bytes
    // instead of keeping an empty line, which would read as the end of the entry.
    w->applySubject(1, "");
    EXPECT_EQ(file(), "Zed Brown\n2:250/1\nHello\n\nann smith\nann@example.org\n\n");

    w->applyEdit(-1, "No Address", "");
    dialogs_.shown.clear();
    // The new entry was appended after the two of the file, so its index is 2.
    w->setCurrent(2);
    w->handleKey('S');
    // The key 'S' has to switch the column to subjects first, because the warning below belongs to
    // editing a subject.
    ASSERT_FALSE(w->showAddresses());
    w->handleKey(5);
    EXPECT_EQ(dialogs_.shown[0], "warning:Entries without address cannot have subjects");
}

TEST_F(AddressBookWindowTest, SortingAndFilter) {
    auto w = makeWindow();
    w->handleKey('O');
    ASSERT_TRUE(w->sorted());
    // Zed Brown stays ahead of ann smith, although comparing the whole names without regard to
    // case would put ann first.
    EXPECT_EQ(w->entryAt(0).name, "Zed Brown");
    EXPECT_EQ(w->entryAt(1).name, "ann smith");

    // The filter looks at the name and the column shown.
    dialogs_.inputs = {{"example", EDIT_ENTER}};
    w->listKey('|');
    EXPECT_EQ(w->count(), 1);
    // Dropped first so that the next filter starts from both entries.
    w->dropFilter();
    dialogs_.inputs = {{"!example", EDIT_ENTER}};
    w->listKey('|');
    ASSERT_EQ(w->count(), 1);
    EXPECT_EQ(w->entryAt(0).name, "Zed Brown");
}

TEST_F(AddressBookWindowTest, PickingTheSenderAddsBothAddressForms) {
    sender_ = LetterSender{"Fred Sender", {}};
    // The sender carries a numeric and an internet address at once, and picking stores them as two
    // entries. The final 0 is not written, so the text is 1:2/3.
    sender_->address.setNumbers(1, 2, 3, 0);
    sender_->address.set(std::string_view("fred@example.org"));
    auto w = makeWindow();
    w->setCanPick(true);
    dialogs_.shown.clear();
    w->handleKey('P');
    EXPECT_EQ(file(),
              "Zed Brown\n2:250/1\nHello\n\nann smith\nann@example.org\n\n"
              "Fred Sender\n1:2/3\n\nFred Sender\nfred@example.org\n\n");
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"info:Additional address"});
    EXPECT_EQ(w->entryAt(w->current()).name, "Fred Sender");

    dialogs_.shown.clear();
    // A second pick tries both address forms again. Both are duplicates, so a warning comes before
    // and after the notice about the additional address.
    w->handleKey('P');
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"warning:Address already exists!",
                                                        "info:Additional address",
                                                        "warning:Address already exists!"}));
    w->setCanPick(false);
    const std::string before = file();
    w->handleKey('P');
    EXPECT_EQ(file(), before);
}

TEST_F(AddressBookWindowTest, LongUtf8NamesAreCutBetweenCharactersWhenEntered) {
    // "ö" takes the bytes 77 and 78 of a name kept to 78 bytes.
    const std::string head(76, 'J');
    auto w = makeWindow();
    // The 76 letters and the x fill bytes 0 to 76. Keeping 78 bytes would take the first half of
    // the two-byte character, so the name ends after the x.
    w->applyEdit(-1, head + "x\xC3\xB6rg M\xC3\xBCller", "1:2/3");
    EXPECT_EQ(w->entryAt(w->current()).name, head + "x");
    sender_ = LetterSender{head + "y\xC3\xB6rg", {}};
    // Here the two-byte character takes bytes 126 and 127, and the stored address stops before it,
    // at 126 bytes, with the rest of the address dropped too.
    sender_->address.set(std::string_view(std::string(126, 'a') + "\xC3\xA9@example.org"));
    w->setCanPick(true);
    w->handleKey('P');
    const AddressEntry& picked = w->entryAt(w->current());
    EXPECT_EQ(picked.name, head + "y");
    EXPECT_EQ(picked.addressText(), std::string(126, 'a'));
    EXPECT_NE(file().find(head + "y\n" + std::string(126, 'a') + "\n\n"), std::string::npos)
        << file();
}

}  // namespace
}  // namespace tessa
