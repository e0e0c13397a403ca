// The key bar at the bottom of the desktop and the help boxes.
#include "ui/help.h"

#include <algorithm>
#include <cstring>

#include "app/options.h"

#include "ui/color_scheme.h"
#include "ui/screen.h"

namespace tessa {
namespace {

int len(const char* s) {
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

constexpr const char* kMovement[] = {"    Up: Up one line",   "  Down: Down one line",
                                     "  PgUp: Up one screen", "  PgDn: Down one screen",
                                     "  Home: Top of screen", "   End: End of screen"};

int screenColumns() {
    return Screen::current() ? Screen::current()->columns() : MIN_COLUMNS;
}
int screenLines() {
    return Screen::current() ? Screen::current()->lines() : MIN_LINES;
}

}  // namespace

BarPage barPage(std::span<const KeyBinding> table, int page, const BarConditionTest& holds) {
    BarPage out{};
    for (const KeyBinding& b : table) {
        if (b.slot < page * 9 || b.slot >= page * 9 + 9 || !b.keyText) continue;
        if (b.condition != BarCondition::Always && !(holds && holds(b.condition))) continue;
        out[static_cast<std::size_t>(b.slot - page * 9)] = {b.keyText, b.description};
    }
    return out;
}

bool hasSecondPage(std::span<const KeyBinding> table) {
    return std::any_of(table.begin(), table.end(),
                       [](const KeyBinding& b) { return b.slot >= 9 && b.keyText; });
}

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
        c.widths[k % 3] = std::max(c.widths[k % 3], len(e.key) + len(e.description));
    }
    c.first = 1;
    c.third = rightColumn(2, c.widths[2], columns);
    c.second = centreColumn(2, c.widths[0], c.widths[1], c.widths[2], columns);
    return c;
}

void Help::showBar(std::span<const KeyBinding> table, const BarConditionTest& holds) {
    const int columns = screenColumns();
    bar_ = std::make_unique<Window>(3, columns - 2, screenLines() - 4, 1,
                                    colorOf(Opt::HelpDescription));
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
    hideBar();
    showBar(table, holds);
}

std::vector<HelpLine> generalHelpLines() {
    std::vector<HelpLine> lines = {
        {3, 2, " /: Search"},
        {4, 2, " .: Find next"},
        {5, 2, " |: Filter"},
        {7, 2, " F1, ?: Help"},
        {9, 2, " Alt-D: Invoke shell"},
        {10, 2, " Alt-P: Call user program"},
        {11, 2, " Alt-Q: Back to service list"},
        {12, 2, " Alt-X: Exit immediately"},
    };
    for (int i = 0; i < 6; ++i) lines.push_back({3 + i, 32, kMovement[i]});
    lines.push_back({10, 32, " Enter: Select"});
    lines.push_back({11, 32, "   Esc: Cancel"});
    lines.push_back({12, 32, "     Q: Back to last window"});
    return lines;
}

std::vector<HelpLine> letterHelpLines(bool replyArea, bool repliesChanged) {
    std::vector<const char*> left = {" #: rot13 decryption", " =: quoted-printable decoding",
                                     " A: Addressbook", " C: toggle Character set translation"};
    if (replyArea) {
        for (const char* t :
             {"", "", " D: move to Different area", " E: Edit letter header",
              "^E: Edit letter body", " J: return from Jump to replies", " K: Kill letter", "", ""})
            left.push_back(t);
    } else {
        for (const char* t :
             {" D: reply to Different area", " E: Enter letter to area",
              " F: Forward letter to area", " J: Jump to replies", " M: Mark/unmark letter",
              " N: Netmail reply", " O: reply to Original sender", " R: Reply to letter",
              " T: Tagline management", "^T: get Tagline from letter", " U: Unread/read toggle"})
            left.push_back(t);
    }
    for (const char* t : {" P: Print letter", " S: Save letter", " V: ANSI Viewer",
                          " X: toggle kludge line display", " Q: Back to letter list"})
        left.push_back(t);
    // The clock key shares the first line, at its column 45.
    std::vector<HelpLine> lines = {{1, 2 + 45, ":: change clock mode"}};
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (*left[i]) lines.push_back({static_cast<int>(i) + 1, 2, left[i]});
    }
    const int moveRow = replyArea ? 6 : 8;
    const char* right[] = {kMovement[0],
                           kMovement[1],
                           kMovement[2],
                           kMovement[3],
                           kMovement[4],
                           kMovement[5],
                           "",
                           " Right: Next letter",
                           "  Left: Previous letter",
                           " Enter: Next letter",
                           "",
                           " Space: Page through area",
                           "   Tab: Next subject"};
    for (int i = 0; i < 13; ++i) {
        if (*right[i]) lines.push_back({moveRow + i, 42, right[i]});
    }
    const int searchRow = replyArea ? 3 : 4;
    lines.push_back({searchRow, 46, " /: Search"});
    lines.push_back({searchRow + 1, 46, " .: Find next"});
    if (repliesChanged) {
        lines.push_back({2, 47, "!"});
        lines.push_back({2, 48, ": save replies now"});
    }
    return lines;
}

std::vector<HelpLine> ansiHelpLines() {
    const char* texts[] = {" /: Search",
                           " .: Find next",
                           "",
                           " C: toggle Character set translation",
                           " V: animate",
                           "",
                           kMovement[0],
                           kMovement[1],
                           kMovement[2],
                           kMovement[3],
                           kMovement[4],
                           kMovement[5],
                           "",
                           "",
                           " Right: Next bulletin",
                           "   Left: Previous bulletin",
                           " Enter: Next bulletin",
                           "",
                           " Q: Back to letter/bulletins"};
    std::vector<HelpLine> lines;
    for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
        const char* t = texts[i];
        if (!*t) continue;
        // Lines that start with two blanks lose one, so this narrow box keeps its columns.
        if (t[0] == ' ' && t[1] == ' ') ++t;
        lines.push_back({i + 1, 2, t});
    }
    return lines;
}

void Help::showHelpBox(HelpBox which, bool replyArea, bool repliesChanged) {
    int rows = 14, columns = 62;
    bool shaded = true;
    std::vector<HelpLine> lines;
    const char* heading = nullptr;
    int headingRow = 1;
    switch (which) {
        case HelpBox::General:
            lines = generalHelpLines();
            heading = "Keys working throughout the program:";
            break;
        case HelpBox::LetterView:
            rows = replyArea ? 20 : 22;
            columns = 70;
            lines = letterHelpLines(replyArea, repliesChanged);
            break;
        case HelpBox::AnsiView:
            rows = 21;
            columns = 41;
            shaded = false;
            lines = ansiHelpLines();
            heading = "Only when viewing bulletins:";
            headingRow = 14;
            break;
    }
    const Attr border = colorOf(Opt::HelpBorder);
    const auto place = [rows, columns] {
        return std::pair((screenLines() - rows) / 2, (screenColumns() - columns) / 2);
    };
    ShadowWindow box(rows, columns, place().first, place().second, border, nullptr, 0, 3, shaded);
    Screen::Overlay overlay(box, place);
    box.setAttr(colorOf(Opt::HelpText));
    for (const HelpLine& l : lines) box.putText(l.row, l.column, l.text);
    if (heading) {
        box.setAttr(border);
        box.putText(headingRow, 2, heading);
    }
    box.present();
    box.getKey();
}

}  // namespace tessa
