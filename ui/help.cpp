// The key bar at the bottom of the desktop and the help boxes.
#include "ui/help.h"

#include <algorithm>
#include <cstring>

#include "app/options.h"

#include "ui/color_scheme.h"
#include "ui/screen.h"
#include "ui/viewer_keys.h"

namespace tessa {
namespace {

// Turns key tables into the texts of the bottom key bar and of the help boxes, and draws both.
// Free functions work out what stands where as plain BarPage and HelpLine values; the Help methods
// then put those values into windows. A conditional binding appears when the caller's test says
// that its condition holds at the time of drawing. The bar stays up in bar_ until it is replaced
// or hidden, while a help box lives inside showBox() and goes at the next key.
int len(const char* s) {
    // Null counts as width 0, so the empty places of a page add nothing to a column in
    // barColumns().
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

// Falls back to the minimum size while no Screen exists, so the layout arithmetic still has a
// usable width.
int screenColumns() {
    return Screen::current() ? Screen::current()->columns() : MIN_COLUMNS;
}
int screenLines() {
    return Screen::current() ? Screen::current()->lines() : MIN_LINES;
}

}  // namespace

// Page 0 takes slots 0 to 8 and page 1 slots 9 to 17; slot 11 on page 1 lands at index 2. If two
// entries of one slot pass, the later one in the table wins. With an empty HOLDS, conditional
// entries are left out.
BarPage barPage(std::span<const KeyBinding> table, int page, const BarConditionTest& holds) {
    BarPage out{};
    for (const KeyBinding& b : table) {
        if (b.slot < page * 9 || b.slot >= page * 9 + 9 || !b.keyText) continue;
        if (b.condition != BarCondition::Always && !(holds && holds(b.condition))) continue;
        out[static_cast<std::size_t>(b.slot - page * 9)] = {b.keyText, b.description};
    }
    return out;
}

// Looks at slots and key texts alone; the conditions play no part in the answer.
bool hasSecondPage(std::span<const KeyBinding> table) {
    return std::any_of(table.begin(), table.end(),
                       [](const KeyBinding& b) { return b.slot >= 9 && b.keyText; });
}

// Splits the free space evenly on both sides of the middle column. With 80 columns, margin 2 and
// widths 10, 12 and 14, the result is 10 + 40 / 2 + 1 = 31. The first column then covers 1 to 10,
// the second 31 to 42 and the third starts at 63, which leaves 20 blanks in both gaps.
int centreColumn(int margin, int w1, int w2, int w3, int columns) {
    return w1 + (columns - margin - w1 - w3 - w2 - 2) / 2 + 1;
}

int rightColumn(int margin, int width, int columns) {
    return columns - margin - width - 1;
}

BarColumns barColumns(const BarPage& page, int columns) {
    BarColumns c{};
    for (int k = 0; k < 9; ++k) {
        const BarEntry& e = page[static_cast<std::size_t>(k)];
        // Places run row by row, so k % 3 is the column; a column is as wide as its longest key
        // and description together.
        c.widths[k % 3] = std::max(c.widths[k % 3], len(e.key) + len(e.description));
    }
    c.first = 1;
    c.third = rightColumn(2, c.widths[2], columns);
    c.second = centreColumn(2, c.widths[0], c.widths[1], c.widths[2], columns);
    return c;
}

// The three rows start at screenLines() - 4, directly below the separator that drawDesktop() draws
// at lines - 5 and above the bottom border.
void Help::showBar(std::span<const KeyBinding> table, const BarConditionTest& holds) {
    const int columns = screenColumns();
    bar_ = std::make_unique<Window>(3, columns - 2, screenLines() - 4, 1,
                                    colorOf(Opt::HelpDescription));
    // page_ holds 0 or 9, the first slot of the page, while barPage() wants the page number 0 or
    // 1.
    const BarPage page = barPage(table, page_ == 0 ? 0 : 1, holds);
    const BarColumns c = barColumns(page, columns);
    const int starts[3] = {c.first, c.second, c.third};
    for (int k = 0; k < 9; ++k) {
        const BarEntry& e = page[static_cast<std::size_t>(k)];
        if (!e.key) continue;
        const int row = k / 3, column = starts[k % 3];
        bar_->setAttr(colorOf(Opt::HelpKeys));
        bar_->putText(row, column, e.key);
        bar_->setAttr(colorOf(Opt::HelpDescription));
        bar_->putText(row, column + len(e.key), e.description ? e.description : "");
    }
    bar_->stage();
}

void Help::blankBar() {
    bar_ = std::make_unique<Window>(3, screenColumns() - 2, screenLines() - 4, 1,
                                    colorOf(Opt::HelpDescription));
    bar_->stage();
}

void Help::flipPage(std::span<const KeyBinding> table, const BarConditionTest& holds) {
    page_ = page_ == 0 ? 9 : 0;
    // Destroys the old bar before the new one is made; the assignment in showBar() alone would
    // build the new window while the old one still exists.
    hideBar();
    showBar(table, holds);
}

std::vector<HelpLine> letterHelpLines(bool replyArea, bool repliesChanged) {
    // Each column starts at its own row and takes the table's lines in order; the reply area's
    // box is two rows shorter, so its right-hand columns start higher.
    struct Place {
        int column, row;
    };
    Place places[] = {{2, 1}, {42, replyArea ? 6 : 8}, {46, replyArea ? 3 : 4}, {47, 1}};
    std::vector<HelpLine> lines;
    for (const ViewerKey& k : viewerKeys()) {
        if (!k.help || !appliesIn(k, replyArea)) continue;
        if (k.condition == BarCondition::RepliesChanged && !repliesChanged) continue;
        // A reference, so the row count of a column carries over from one key to the next.
        Place& p = places[static_cast<int>(k.column)];
        // An empty help text draws nothing but still uses up its row, which leaves a gap in the
        // box. A null text was skipped above and takes no row.
        if (*k.help) lines.push_back({p.row, p.column, k.help});
        ++p.row;
    }
    return lines;
}

std::vector<HelpLine> listHelpLines(std::span<const KeyBinding> table,
                                    const BarConditionTest& holds) {
    std::vector<const KeyBinding*> keys;
    std::size_t keyWidth = 0;
    for (const KeyBinding& b : table) {
        if (!b.keyText || !b.description) continue;
        if (b.condition != BarCondition::Always && !(holds && holds(b.condition))) continue;
        // Compares the texts, not the pointers. The first entry whose condition holds is kept, so
        // table order decides which description a repeated key gets.
        const bool seen = std::any_of(keys.begin(), keys.end(), [&b](const KeyBinding* k) {
            return std::strcmp(k->keyText, b.keyText) == 0;
        });
        if (seen) continue;
        keys.push_back(&b);
        keyWidth = std::max(keyWidth, std::strlen(b.keyText));
    }
    std::vector<HelpLine> lines;
    // Rounds up, so the left column takes the odd entry: 5 keys give 3 rows, with entries 0 to 2
    // on the left and 3 and 4 on the right.
    const int listRows = static_cast<int>(keys.size() + 1) / 2;
    if (!keys.empty()) {
        lines.push_back({1, 2, "Keys of this list:", true});
        for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
            const KeyBinding& b = *keys[static_cast<std::size_t>(i)];
            // Right-aligns the keys so that the descriptions line up: with a longest key of 5
            // characters, a key of 2 gets 4 spaces before it.
            std::string text(keyWidth + 1 - std::strlen(b.keyText), ' ');
            text += b.keyText;
            text += b.description;
            lines.push_back({2 + i % listRows, i < listRows ? 2 : 40, std::move(text)});
        }
    }
    // Leaves one blank row after the list. With 3 rows of keys in rows 2 to 4, this heading goes
    // to row 6.
    const int top = keys.empty() ? 1 : listRows + 3;
    lines.push_back({top, 2, "Keys working throughout the program:", true});
    // Every list names its filter key itself.
    const char* left[] = {" /: Search",
                          " .: Find next",
                          " F1, ?: Help",
                          " Alt-D: Invoke shell",
                          " Alt-P: Call user program",
                          " Alt-Q: Back to service list",
                          " Alt-X: Exit immediately"};
    const char* right[] = {
        "    Up: Up one line",     "  Down: Down one line", "  PgUp: Up one screen",
        "  PgDn: Down one screen", "  Home: First entry",   "   End: Last entry",
        " Enter: Select",          "   Esc: Cancel",        "     Q: Back to last window"};
    for (int i = 0; i < static_cast<int>(std::size(left)); ++i)
        lines.push_back({top + 1 + i, 2, left[i]});
    // The longer column has to be added last, because showListHelp() takes the height of the box
    // from the last line.
    for (int i = 0; i < static_cast<int>(std::size(right)); ++i)
        lines.push_back({top + 1 + i, 40, right[i]});
    return lines;
}

std::vector<HelpLine> ansiHelpLines() {
    std::vector<HelpLine> lines;
    int row = 1;
    for (const AnsiKey& k : ansiKeys()) {
        if (!k.help) continue;
        if (*k.help) lines.push_back({row, 2, k.help});
        ++row;
    }
    return lines;
}

void Help::showListHelp(std::span<const KeyBinding> table, const BarConditionTest& holds) {
    std::vector<HelpLine> lines = listHelpLines(table, holds);
    // Adds the bottom border to the last text row: with no list keys the last line is in row 10
    // and the box gets 12 rows, 0 to 11.
    showBox(lines.back().row + 2, 78, true, lines);
}

void Help::showLetterHelp(bool replyArea, bool repliesChanged) {
    showBox(replyArea ? 20 : 22, 70, true, letterHelpLines(replyArea, repliesChanged));
}

void Help::showAnsiHelp() {
    std::vector<HelpLine> lines = ansiHelpLines();
    // The row is fixed here and not worked out from ansiKeys(), so adding or removing a key there
    // moves the other lines but not this heading.
    lines.push_back({14, 2, "Only when viewing bulletins:", true});
    // The picture's colours stay visible beside the box: no shadow.
    showBox(21, 41, false, lines);
}

void Help::showBox(int rows, int columns, bool shaded, const std::vector<HelpLine>& lines) {
    const Attr border = colorOf(Opt::HelpBorder);
    // A function and not two numbers, since the centre depends on the screen size at the time of
    // the call; the overlay gets it together with the box.
    const auto place = [rows, columns] {
        return std::pair((screenLines() - rows) / 2, (screenColumns() - columns) / 2);
    };
    ShadowWindow box(rows, columns, place().first, place().second, border, nullptr, 0, 3, shaded);
    // Declared after the box, so it is destroyed first and does not outlast the window it refers
    // to.
    Screen::Overlay overlay(box, place);
    for (const HelpLine& l : lines) {
        box.setAttr(l.heading ? border : colorOf(Opt::HelpText));
        box.putText(l.row, l.column, l.text);
    }
    box.present();
    box.getKey();
}

}  // namespace tessa
