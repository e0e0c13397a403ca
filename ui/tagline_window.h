// The tagline box: the taglines file as a list to choose from, with keys to add, edit, delete,
// sort and pick at random; and the small box in which the letter view offers a tagline.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

#include "ui/list_window.h"
#include "ui/taglines.h"

namespace tessa {

class Interface;

class TaglineWindow : public ListWindow {
  public:
    // Where a chosen tagline goes (composition's setTagline); nothing clears it.
    using HandOver = std::function<void(std::optional<std::string>)>;
    // UI may be null (no screen: the keys then work without editing windows). RANDOM gives the
    // numbers of the random pick (std::rand in the program).
    TaglineWindow(Interface* ui, Options& store, std::string path, HandOver handOver,
                  std::function<int()> random);

    int count() const override { return ListWindow::count() + (adding_ ? 1 : 0); }
    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void close() override;
    void dropFilter() override;
    std::span<const KeyBinding> keyTable() const override;

    // Reads the file again, sorts it when asked to and lists what passes the filter.
    void load();
    // The tagline at listed position INDEX.
    std::string_view taglineAt(int index) const;
    bool sorted() const { return sorted_; }

    // Ctrl-T of the letter view: offers TEXT for adding, in a box of its own.
    void offer(const std::string& text);
    // What an edit of listed entry EXISTING (-1: a new tagline) that ended with TEXT does; the
    // screen part of edit calls it, tests call it directly.
    void applyEdit(int existing, std::string text);
    // Moves to the first listed tagline that is exactly TEXT; stays when there is none.
    void findTagline(std::string_view text);
    // R: another listed tagline at random.
    void randomTagline();

  protected:
    int sourceCount() const override { return static_cast<int>(order_.size()); }
    std::string formatSource(int source, int width) const override;
    bool sourceMatches(int source, std::string_view pattern) const override;

  private:
    void edit(int existing, const std::string& text);
    void deleteCurrent();
    void reportWrite(bool ok);
    void drawHelp(int boxWidth);
    int fileIndexAt(int index) const { return order_[static_cast<std::size_t>(sourceOf(index))]; }

    Interface* ui_;
    Options& store_;
    TaglineFile file_;
    HandOver handOver_;
    std::function<int()> random_;
    std::vector<int> order_;  // file indices in list order
    bool sorted_ = false;
    bool isOpen_ = false;
    bool adding_ = false;
};

}  // namespace tessa
