// The ANSI view: a bulletin or a letter with ANSI colour sequences shown as a coloured picture
// that scrolls, searches and can be replayed as an animation.
#include "ui/ansi_viewer.h"

#include <algorithm>
#include <cstdio>

#include "text/charset.h"

#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/interface.h"
#include "ui/key_poll.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/viewer_keys.h"

namespace tessa {
namespace {

// The animation window as the picture's screen.
class WindowScreen : public AnsiScreen {
  public:
    // W is borrowed and must outlive this object; animate() declares the window first, so it is
    // destroyed last.
    explicit WindowScreen(Window& w) : w_(w) {}
    int rows() const override { return w_.lines(); }
    void clear() override {
        w_.fill(colorOf(Opt::Ansiview));
        w_.present();
    }
    void scrollUp(int n) override { w_.scroll(n); }
    // Presenting after each cell is what makes the replay visible as movement.
    void put(int row, int column, Cell cell) override {
        w_.putChar(row, column, cell);
        w_.present();
    }
    bool keyPressed() override { return w_.keyPressed(); }

  private:
    Window& w_;
};

}  // namespace

// Reads at most LIMIT bytes and cuts the result at the first 0x1A byte. A read error ends the text
// just as the end of the file does.
std::string readAnsiFile(std::FILE* file, std::size_t limit) {
    std::string out;
    char buffer[8192];
    while (out.size() < limit) {
        const std::size_t n =
            std::fread(buffer, 1, std::min(sizeof buffer, limit - out.size()), file);
        if (n == 0) break;
        out.append(buffer, n);
    }
    if (const std::size_t eof = out.find('\x1a'); eof != std::string::npos) out.resize(eof);
    return out;
}

AnsiViewer::AnsiViewer(Interface& ui, Options& store) : ui_(ui), store_(store) {}

AnsiViewer::~AnsiViewer() = default;

// The members are filled before the state switch because open() builds the picture from them.
void AnsiViewer::showText(std::string text, std::string title, bool latin1) {
    text_ = std::move(text);
    title_ = std::move(title);
    latin1_ = latin1;
    top_ = 0;
    searchLine_ = foundLine_ = -1;
    ui_.switchTo(State::AnsiView);
}

void AnsiViewer::open(bool) {
    Screen& screen = ui_.screen();
    const int lines = screen.lines(), columns = screen.columns();
    textHeight_ = lines - 1;
    headerWindow_ = std::make_unique<Window>(1, 0, 0, 0, colorOf(Opt::AnsiviewHeader));
    textWindow_ = std::make_unique<Window>(textHeight_, 0, 1, 0, colorOf(Opt::Ansiview));
    screen.reservePairs(colorOf(Opt::AnsiviewHeader), colorOf(Opt::Ansiview),
                        colorOf(Opt::SearchResult));
    picture_ = std::make_unique<AnsiPicture>(
        columns, colorOf(Opt::Ansiview),
        [&screen](Attr ansi, bool markOnly) { return screen.markOrConvert(ansi, markOnly); });
    picture_->parse(text_, latin1_, displayCharset(), nullptr);
    // This pass comes after the parse because it works on the stored cells; during the parse the
    // converter is called with markOnly set.
    if (screen.borrowPair())
        picture_->forEachLine([&screen](Cell* cells, int n) { screen.replacePair0(cells, n); });
    ui_.setShadows(false);
    const int n = picture_->lineCount();
    // top_ can remain from an earlier open, while the number of lines depends on the screen width,
    // so a position past the end is pulled back to the last line.
    if (top_ >= n) top_ = std::max(n - 1, 0);
    drawHeader("ANSI View");
    drawAll();
}

// Frees the windows and the picture but keeps text, title and top_, so open() can build the view
// again. The null pointers make drawHeader(), drawAll(), handleKey() and search() return early.
void AnsiViewer::close() {
    ui_.screen().releasePairs();
    ui_.setShadows(true);
    picture_.reset();
    headerWindow_.reset();
    textWindow_.reset();
}

void AnsiViewer::drawHeader(const char* prefix) {
    if (!headerWindow_) return;
    // At 80 columns, "ANSI View" leaves 80 - 9 - 4 = 67 for the title; with ": " the text fills
    // columns 1 to 78 and a blank stays at either edge.
    const int room = std::max(
        headerWindow_->columns() - static_cast<int>(std::string_view(prefix).size()) - 4, 0);
    char text[1100];
    std::snprintf(text, sizeof text, "%s: %-*.*s", prefix, room, room, title_.c_str());
    headerWindow_->fill(colorOf(Opt::AnsiviewHeader));
    headerWindow_->putText(0, 1, displayText(text, latin1_));
    headerWindow_->stage();
}

void AnsiViewer::drawRow(int row) {
    Window& w = *textWindow_;
    const int line = top_ + row;
    const int columns = w.columns();
    if (!picture_ || line >= picture_->lineCount()) {
        w.setAttr(colorOf(Opt::Ansiview));
        w.clearLine(row, 0);
        return;
    }
    for (int c = 0; c < columns; ++c) {
        Cell cell = picture_->cell(line, c);
        // marks_ belongs to foundLine_ alone. ATTR_PC_GLYPH is carried over so that a marked IBM
        // PC byte is still drawn as its picture.
        if (line == foundLine_ && c < static_cast<int>(marks_.size()) &&
            marks_[static_cast<std::size_t>(c)])
            cell = makeCell(cellByte(cell),
                            colorOf(Opt::SearchResult) | (cellAttr(cell) & ATTR_PC_GLYPH));
        w.putChar(row, c, cell);
    }
}

void AnsiViewer::drawAll() {
    if (!textWindow_) return;
    for (int row = 0; row < textHeight_; ++row) drawRow(row);
    textWindow_->stage();
}

KeyResult AnsiViewer::handleKey(int key) {
    if (!picture_) return KeyResult::Ignored;
    const int h = textHeight_, n = picture_->lineCount();
    const bool maxScroll = store_.getBool(Opt::LetterMaxScroll);
    switch (ansiAction(key)) {
        case AnsiAction::PageDown:
            if (top_ + h < n) {
                top_ += h;
                // Without maximum scrolling the last page stays full: with 100 lines and 24 rows,
                // paging down from 70 gives 94, then 76.
                if (!maxScroll && n < top_ + h) top_ = n - h;
            }
            break;
        case AnsiAction::LineDown:
            if (maxScroll ? top_ + 1 < n : top_ + h < n) {
                ++top_;
                // The window shifts its contents, so just the row that comes in is drawn and the
                // full drawAll() below is skipped.
                textWindow_->scroll(1);
                drawRow(h - 1);
                textWindow_->stage();
            }
            return KeyResult::Handled;
        case AnsiAction::LineUp:
            if (top_ >= 1) {
                --top_;
                textWindow_->scroll(-1);
                drawRow(0);
                textWindow_->stage();
            }
            return KeyResult::Handled;
        case AnsiAction::PageUp:
            top_ = top_ > h ? top_ - h : 0;
            break;
        case AnsiAction::Top:
            top_ = 0;
            break;
        case AnsiAction::Bottom:
            if (h < n) top_ = n - h;
            break;
        case AnsiAction::Translation:
            ui_.toggleTranslation();
            return KeyResult::Handled;
        case AnsiAction::Animate:
            animate();
            return KeyResult::Handled;
        case AnsiAction::None:
            return KeyResult::Ignored;
    }
    drawAll();
    return KeyResult::Handled;
}

void AnsiViewer::animate() {
    Window animation(textHeight_, 0, 1, 0, colorOf(Opt::Ansiview));
    animation.present();
    drawHeader("Animating");
    headerWindow_->present();
    WindowScreen screen(animation);
    // A second picture of the same width wraps at the same columns as the stored one and leaves
    // that one as it was.
    AnsiPicture replay(picture_->width(), colorOf(Opt::Ansiview), [this](Attr ansi, bool markOnly) {
        return ui_.screen().markOrConvert(ansi, markOnly);
    });
    replay.parse(text_, latin1_, displayCharset(), &screen);
    // A key that stopped the replay is already consumed, so the view returns at once; a replay
    // that ran to its end waits for a key. The prefixes are equally long, so the title does not
    // shift.
    if (!replay.stopped()) {
        drawHeader("     Done");
        headerWindow_->present();
        animation.getKey();
    }
    drawHeader("ANSI View");
    textWindow_->redraw();
    drawAll();
}

void AnsiViewer::resetSearch() {
    searchLine_ = foundLine_ = -1;
}

void AnsiViewer::searchNext(std::string_view text) {
    if (search(text) == 1) ui_.warning("No further matches", false);
}

// Returns 0 for a match, 1 for none and 2 when a key interrupted the scan. It starts below
// searchLine_, so a repeated call finds the next matching line, and a failed one leaves
// searchLine_ unchanged.
int AnsiViewer::search(std::string_view pattern) {
    if (!picture_) return 1;
    const SearchPattern p = parsePattern(pattern);
    const std::string_view pairs = store_.text(Opt::UpperLower);
    const int n = picture_->lineCount();
    marks_.assign(static_cast<std::size_t>(picture_->width()), 0);
    KeyPoll poll;
    for (int i = searchLine_ + 1; i < n; ++i) {
        if (textWindow_ && poll.due() && textWindow_->keyPressed()) return 2;
        std::string text = picture_->text(i);
        if (matchPattern(text, p, pairs) == std::string::npos) continue;
        foundLine_ = searchLine_ = i;
        if (i < top_ || i >= top_ + textHeight_) {
            top_ = i;
            while (top_ > 0 && top_ + textHeight_ > n) --top_;
        }
        // A negated pattern has no place of its own to mark, so the whole used part of the line is
        // marked.
        if (p.negated) {
            std::fill(marks_.begin(),
                      marks_.begin() + static_cast<long>(std::min(text.size(), marks_.size())), 1);
        } else {
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t found =
                    findNoCase(std::string_view(text).substr(at), p.text, pairs);
                if (found == std::string::npos) break;
                for (std::size_t c = at + found;
                     c < at + found + p.text.size() && c < marks_.size(); ++c)
                    marks_[c] = 1;
                // Stepping one past the start of a match finds overlapping ones too: "aa" in "aaa"
                // is found at 0 and 1, which marks columns 0 to 2.
                at += found + 1;
            }
        }
        drawAll();
        return 0;
    }
    return 1;
}

}  // namespace tessa
