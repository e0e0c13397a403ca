// The key bar at the bottom of the desktop and the help boxes.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/key_binding.h"
#include "ui/window.h"

namespace tessa {

// One entry of a key-bar page; both texts null when the place is empty.
struct BarEntry {
    const char* key = nullptr;
    const char* description = nullptr;
};
using BarPage = std::array<BarEntry, 9>;

// Answers whether a key-bar condition holds now.
using BarConditionTest = std::function<bool(BarCondition)>;

// The entries of page PAGE (0 or 1) of TABLE whose conditions hold.
BarPage barPage(std::span<const KeyBinding> table, int page, const BarConditionTest& holds);
// Whether TABLE has entries on a second page.
bool hasSecondPage(std::span<const KeyBinding> table);

// Column layout of the key bar: centreColumn (margin, width1, width2, width3) and
// rightColumn (margin, width) on a screen COLUMNS wide.
int centreColumn(int margin, int w1, int w2, int w3, int columns);
int rightColumn(int margin, int width, int columns);

// Where the three columns of a page start on a screen COLUMNS wide.
struct BarColumns {
    int first, second, third;
    int widths[3];
};
BarColumns barColumns(const BarPage& page, int columns);

// A line of a help box at its row and column; headings are drawn in the border's colour.
struct HelpLine {
    int row, column;
    std::string text;
    bool heading = false;
};
// The help box of a list: the entries of TABLE that have texts and whose conditions hold, each
// key once, then the keys working throughout the program.
std::vector<HelpLine> listHelpLines(std::span<const KeyBinding> table,
                                    const BarConditionTest& holds);
// The letter view's help lines, from its key table: in the reply area, or in other areas.
std::vector<HelpLine> letterHelpLines(bool replyArea, bool repliesChanged);
std::vector<HelpLine> ansiHelpLines();

// The key bar and the help boxes of the interface.
class Help {
  public:
    // Draws TABLE on the bar at the current page.
    void showBar(std::span<const KeyBinding> table, const BarConditionTest& holds);
    void hideBar() { bar_.reset(); }
    // Shows the bar's rows empty, for a window whose own key help covers most of them.
    void blankBar();
    void firstPage() { page_ = 0; }
    // Shows the other page of TABLE.
    void flipPage(std::span<const KeyBinding> table, const BarConditionTest& holds);
    int page() const { return page_; }

    // Show a help box until a key is pressed: of a list with TABLE, of the letter view (in the
    // reply area when REPLYAREA; the save key when REPLIESCHANGED), of the ANSI view.
    void showListHelp(std::span<const KeyBinding> table, const BarConditionTest& holds);
    void showLetterHelp(bool replyArea, bool repliesChanged);
    void showAnsiHelp();

  private:
    void showBox(int rows, int columns, bool shaded, const std::vector<HelpLine>& lines);

    std::unique_ptr<Window> bar_;
    int page_ = 0;
};

}  // namespace tessa
