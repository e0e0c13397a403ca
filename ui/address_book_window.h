// The address book as a list: entries to choose a recipient from, with keys to add, edit,
// delete, sort, show subjects and pick the sender of the letter being read.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/net_address.h"

#include "ui/address_book.h"
#include "ui/list_window.h"

namespace tessa {

class Interface;

// The sender of the letter being read, for P: the name translated for display and the address.
struct LetterSender {
    std::string name;
    NetAddress address;
};

class AddressBookWindow : public ListWindow {
  public:
    // Where a chosen entry goes (composition's presets); null clears them.
    using HandOver = std::function<void(const AddressEntry*)>;
    // The sender of the current letter, or nothing (no letter, or the reply area).
    using SenderSource = std::function<std::optional<LetterSender>()>;

    // UI may be null (no screen: the keys then work without editing windows).
    AddressBookWindow(Interface* ui, Options& store, std::string path, HandOver handOver,
                      SenderSource sender);

    int count() const override { return ListWindow::count() + (adding_ ? 1 : 0); }
    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    std::span<const KeyBinding> keyTable() const override;
    bool listCondition(BarCondition c) const override;

    // Reads the file again, sorts it when asked to and lists what passes the filter.
    void load();
    const AddressEntry& entryAt(int index) const;
    bool sorted() const { return sorted_; }
    bool showAddresses() const { return showAddresses_; }
    // Whether P works: the address book was opened over a letter.
    bool canPick() const { return canPick_; }
    void setCanPick(bool on) { canPick_ = on; }

    // What an edit of listed entry EXISTING (-1: a new entry) that ended with NAME and ADDRESS
    // does; the screen part of the edit calls it, tests call it directly.
    void applyEdit(int existing, std::string name, const std::string& address);
    // The same for the subject of listed entry INDEX.
    void applySubject(int index, const std::string& subject);
    // P: adds the sender of the letter being read (twice when it has both address forms).
    void pickFromLetter();
    // Moves to the first listed entry called exactly NAME; stays when there is none.
    void findName(std::string_view name);

  protected:
    int sourceCount() const override { return static_cast<int>(order_.size()); }
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;
    void drawEntry(int row) override;

  private:
    std::string secondColumn(const AddressEntry& e) const;
    void deleteEntry(int index);
    void add(const std::string& name, const std::string& address);
    void reportWrite(bool ok);
    void editEntry(int existing);
    void editSubject(int index);
    void drawHelp(int boxWidth);
    int fileIndexAt(int index) const { return order_[static_cast<std::size_t>(sourceOf(index))]; }

    Interface* ui_;
    Options& store_;
    AddressBook book_;
    HandOver handOver_;
    SenderSource sender_;
    std::vector<int> order_;  // file indices in list order
    bool sorted_;
    bool showAddresses_ = true;
    bool adding_ = false;
    bool showBar_ = true;
    bool canPick_ = false;
    int nameWidth_ = 30, secondWidth_ = 40;
};

}  // namespace tessa
