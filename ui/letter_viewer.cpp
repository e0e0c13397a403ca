// The letter view: the header box, the letter's display lines and the status line; scrolling,
// search, moving between letters and the display toggles.
#include "ui/letter_viewer.h"

#include <algorithm>
#include <cstdio>

#include "app/platform.h"

#include "text/case_fold.h"
#include "text/charset.h"
#include "text/display_width.h"

#include "core/area_list.h"
#include "core/driver_set.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"

#include "ui/ansi_viewer.h"
#include "ui/area_list_window.h"
#include "ui/color_scheme.h"
#include "ui/display_text.h"
#include "ui/interface.h"
#include "ui/key_poll.h"
#include "ui/keys.h"
#include "ui/letter_body.h"
#include "ui/letter_list_window.h"
#include "ui/parts_window.h"
#include "ui/viewer_keys.h"

namespace tessa {
namespace {

// The option that holds the colour for a kind of line; drawRow asks for it anew at each drawing.
// The return behind the switch covers a value that is none of the named kinds and draws it as
// plain text.
Opt kindColour(LineKind kind) {
    switch (kind) {
        case LineKind::Text:
            return Opt::LetterText;
        case LineKind::Quoted:
            return Opt::LetterQuotedText;
        case LineKind::Tagline:
            return Opt::LetterTagline;
        case LineKind::Signature:
            return Opt::LetterSignature;
        case LineKind::Tearline:
            return Opt::LetterTearline;
        case LineKind::Origin:
            return Opt::LetterOrigin;
        case LineKind::Kludge:
            return Opt::LetterKludgeline;
    }
    return Opt::LetterText;
}

// The text of a display line as drawn: a kludge line without its marker.
std::string_view shownText(const ViewLine& line) {
    // Drawing and both searches take their text from here, so the byte positions in hits_ and
    // marks_ count from the same start as the text on the screen.
    std::string_view t = line.text;
    if (!t.empty() && (t[0] == 1 || t[0] == 2)) t.remove_prefix(1);
    return t;
}

// Reduces the ClockMode option to one of three letters: 'O' shows no clock, 'E' the elapsed time,
// 'T' the time of day. Only the first character counts, in either case; an unset, empty or unknown
// value gives 'T'.
char clockMode(const Options& store) {
    const char* mode = store.get(Opt::ClockMode);
    const char c = mode && *mode ? static_cast<char>(*mode & ~0x20) : 'T';
    return c == 'O' || c == 'E' ? c : 'T';
}

// Null as long as there is no mail service; the callers test the result before they use it.
MailManager* managerOf(const Interface& ui) {
    return ui.mailService() ? ui.mailService()->manager() : nullptr;
}

// The longest part of TEXT that fits in WIDTH columns: cells of UTF-8 text with CELLS, else
// bytes.
std::string_view prefixFor(std::string_view text, int width, bool cells) {
    // The test also protects the cast below, where a negative width would become a huge length.
    if (width <= 0) return {};
    if (cells) return text.substr(0, prefixByCells(text, width).bytes);
    return text.substr(0, static_cast<std::size_t>(width));
}

int columnsOf(std::string_view text, bool cells) {
    return cells ? displayWidth(text) : static_cast<int>(text.size());
}

}  // namespace

// Joins a name and its address within MAXLEN columns. The name comes first and the address gets
// what is left, so a long name can push the address out altogether. One leading blank of the name
// is dropped. The texts must already be in the form that CELLS tells, since widths are measured
// here.
std::string personField(std::string_view name, std::string_view address, bool internet, int maxLen,
                        bool cells) {
    if (maxLen <= 0) return std::string();
    if (!name.empty() && name[0] == ' ') name.remove_prefix(1);
    std::string out(prefixFor(name, maxLen, cells));
    if (address.empty()) return out;
    const std::string open = internet ? " <" : ", ";
    const int close = internet ? 1 : 0;
    // For "Ann" in 20 columns an Internet address gets 20 - 3 - 2 - 1 = 14 columns, a Fidonet one
    // 20 - 3 - 2 = 15. Without room for a single character the brackets or the comma are left out
    // too.
    const int room = maxLen - columnsOf(out, cells) - static_cast<int>(open.size()) - close;
    if (room <= 0) return out;
    out += open;
    out += prefixFor(address, room, cells);
    if (internet) out += '>';
    return out;
}

std::string viewStatusLine(int columns, bool listsOtherAreas, std::string_view tag,
                           std::string_view place, bool cells) {
    auto fit = [cells](std::string_view text, int width) {
        return cells ? fitToCells(text, width) : fitText(text, width);
    };
    std::string out;
    if (listsOtherAreas) {
        out = " " + std::string(tag) + " in: ";
        // The 22 columns are the leading blank, the five characters of " in: " and the sixteen of
        // the help text. On 80 columns with a tag of 5 the place gets 53.
        out += fit(place, std::max(columns - columnsOf(tag, cells) - 22, 0));
    } else {
        // Here only the leading blank and the help text are taken off, 1 + 16 = 17.
        out = " " + fit(place, std::max(columns - 17, 0));
    }
    return out + " F1 or ? - Help ";
}

std::string clockText(char mode, std::time_t now, std::time_t start) {
    char text[32];
    if (mode == 'T') return formatLocalTime(" %H:%M ", now);
    if (mode != 'E') return std::string();
    // A clock set back behind the start counts as zero. 3725 seconds are 62 minutes, shown as "
    // 01:02 "; the hours begin again at 00 after 99, so the text keeps its width.
    const long minutes = static_cast<long>(std::max<std::time_t>(now - start, 0) / 60);
    std::snprintf(text, sizeof text, " %02ld:%02ld ", (minutes / 60) % 100, minutes % 60);
    return text;
}

std::string_view subjectWithoutRe(std::string_view subject) {
    // The loop takes off repeated prefixes as well: "Re: RE: Disk" becomes "Disk". The result is a
    // view into SUBJECT and lives no longer than it does.
    while (subject.size() >= 4 && (subject[0] | 0x20) == 'r' && (subject[1] | 0x20) == 'e' &&
           subject[2] == ':' && subject[3] == ' ')
        subject.remove_prefix(4);
    return subject;
}

// The kludge and scroll options are read here once. The key that toggles the kludge lines changes
// the member and leaves the option as it was.
LetterViewer::LetterViewer(Interface& ui, Options& store)
    : ui_(ui),
      store_(store),
      showKludges_(store.getBool(Opt::DisplayKludgelines)),
      maxScroll_(store.getBool(Opt::LetterMaxScroll)) {}

LetterViewer::~LetterViewer() = default;

// The list belongs to LetterListWindow, which replaces it in prepare. It is therefore asked for
// again in each method instead of being kept, and is null when no window is set or no letters are
// held.
LetterList* LetterViewer::letters() const {
    return letterWindow_ ? letterWindow_->letters() : nullptr;
}

AreaList* LetterViewer::areas() const {
    MailManager* mgr = managerOf(ui_);
    return mgr ? mgr->areaList() : nullptr;
}

bool LetterViewer::inReplyArea() const {
    const LetterList* list = letters();
    return list && (list->mode() & LETTERS_REPLY);
}

// Creates the three windows for the present screen size and shows the current letter. Coming from
// the list counts as opening a letter (mode 2: top of the text, marked read); otherwise the
// position in the text and the read status stay.
void LetterViewer::open(bool fromList) {
    const int lines = ui_.screen().lines();
    // Five rows go to the header and one to the status line: 24 screen lines leave 18 for the
    // text, which begins at row 5.
    textHeight_ = lines - 6;
    headerWindow_ = std::make_unique<Window>(5, 0, 0, 0, colorOf(Opt::LetterHeaderText));
    textWindow_ = std::make_unique<Window>(textHeight_, 0, 5, 0, colorOf(Opt::LetterText));
    statusWindow_ = std::make_unique<Window>(1, 0, lines - 1, 0, colorOf(Opt::LetterBottomline));
    // returnFromReplies clears jumpActive_ only after its switch to the letter view, so that an
    // opening during the switch still finds it set and takes this way.
    if (jumpActive_ && fromList && !inReplyArea()) {
        // Back from the reply area: the letter is shown where it was left.
        top_ = jump_.top;
        // The found line was an index into other display lines; left in place it would highlight
        // an unrelated line here.
        searchLine_ = foundLine_ = -1;
        show(0);
        return;
    }
    show(fromList ? 2 : 0);
}

// Leaves the current letter for the reply area and remembers the way back in jump_: area, letter,
// scroll position, and the list's filter and sort state. The conditions are tested before anything
// changes, so a refused jump leaves options and windows alone.
void LetterViewer::jumpToReplies() {
    AreaList* all = areas();
    LetterList* list = letters();
    MailManager* mgr = managerOf(ui_);
    if (!store_.getBool(Opt::LongLetterList)) {
        ui_.warning("Option 'LongLetterList' must be set for this.", false);
        return;
    }
    if (!all || !list || !mgr || !mgr->driverSet() || !mgr->driverSet()->hasReplyDriver() ||
        !areaWindow_ || !letterWindow_)
        return;
    if (all->letterCount(REPLY_AREA) == 0) {
        ui_.info("There are no replies.", 2);
        return;
    }
    // Everything is noted before the first step back, because leaving the list lets its letters go
    // and resets its modes; LIST must not be used after that.
    jump_.area = all->current();
    jump_.letters = letterWindow_->saveState();
    jump_.letter = list->current();
    jump_.top = top_;
    const char* skip = store_.get(Opt::SkipLetterList);
    // The value is copied, since the option behind the pointer is overwritten next. An unset
    // option is kept apart from an empty one, so that returnFromReplies can unset it again.
    jump_.skipLetterList = skip ? std::optional<std::string>(skip) : std::nullopt;
    store_.set(Opt::SkipLetterList, "N");
    // From the letter view to the list, then, with the filter dropped, to the areas: the same
    // three steps with which nextLetter leaves the letters.
    ui_.back();
    letterWindow_->dropFilter();
    ui_.back();
    areaWindow_->setCurrent(0);
    areaWindow_->draw();
    ui_.select();
    // Set last: should returnFromReplies be called during the steps above, it finds no jump and
    // does not put SkipLetterList back too early.
    jumpActive_ = true;
}

// Ends a jump begun by jumpToReplies; without one it does nothing. With RESTORE the area, list and
// letter are set up again from jump_. Without it only the flag is cleared and SkipLetterList put
// back, which has to happen in both cases.
void LetterViewer::returnFromReplies(bool restore) {
    if (!jumpActive_) return;
    AreaList* all = areas();
    if (restore && all && areaWindow_ && letterWindow_) {
        all->setCurrent(jump_.area);
        areaWindow_->findCurrent();
        // The order matters: prepare takes over new letters and reads the sort orders from the
        // options again, so the saved state has to be put on top of it, and before the list is
        // shown.
        letterWindow_->prepare(all->openLetters());
        letterWindow_->restoreState(jump_.letters);
        ui_.switchTo(State::Letters);
        // The letter is chosen again only if its index still exists, as the list was opened anew
        // and may be shorter. findCurrent then moves the window to the letter, and syncCurrent
        // makes the list agree with the row the window ended on.
        if (LetterList* list = letters(); list && jump_.letter < list->count()) {
            list->setCurrent(jump_.letter);
            letterWindow_->findCurrent();
            letterWindow_->syncCurrent();
        }
        ui_.switchTo(State::LetterView);
        ui_.info("Returning from replies", 2);
    }
    jumpActive_ = false;
    store_.set(Opt::SkipLetterList, jump_.skipLetterList ? jump_.skipLetterList->c_str() : nullptr);
}

// Only the windows go. The text, the display lines and the scroll position stay for the next open,
// and the draw methods do nothing while their window is missing.
void LetterViewer::close() {
    headerWindow_.reset();
    textWindow_.reset();
    statusWindow_.reset();
}

// Forgets the letter text and everything derived from it, so that the next buildLines reads the
// letter again even if area and letter have the same indexes as before.
void LetterViewer::clear() {
    lines_.clear();
    body_.clear();
    bodyValid_ = false;
    built_ = BuildKey{};
    cachedArea_ = cachedLetter_ = -1;
}

void LetterViewer::fetchBody() {
    LetterList* list = letters();
    body_ = list && list->count() > 0 ? list->text() : std::string();
    // An empty text counts as fetched too; otherwise a letter without text would be read again at
    // each redraw.
    bodyValid_ = true;
}

// Brings lines_ up to date for the current letter in two stages: the letter's text is read again
// only for another letter or after clear, and the lines are built again only when the text was
// read or something in BuildKey changed. That lets show call it at each redraw.
void LetterViewer::buildLines(int width) {
    LetterList* list = letters();
    AreaList* all = areas();
    if (!list || !all || list->count() == 0) {
        lines_.clear();
        return;
    }
    const int area = all->current();
    const int letter = list->current();
    if (area != cachedArea_ || letter != cachedLetter_) bodyValid_ = false;
    cachedArea_ = area;
    cachedLetter_ = letter;
    const bool refetch = !bodyValid_;
    if (refetch) fetchBody();
    const ConsoleCharset console = displayCharset();
    const bool utf8 = utf8Display();
    // The key gathers what decides the look of the lines, such as width, toggles and display
    // charset. Flipping rot13_ or decoded_ is therefore enough to have the next show build new
    // lines.
    const BuildKey key{
        area,           letter,          width, showKludges_, rot13_, list->header().latin1(),
        console.latin1, console.toggled, utf8,  decoded_};
    // A freshly read text gets new lines even under an equal key, since the key knows the letter's
    // index but not its contents.
    if (!refetch && key == built_) return;
    const std::string text = letterDisplayBody(list->header(), body_, showKludges_ || !decoded_);
    LetterLines built = buildLetterLines(
        text, LineOptions{width, showKludges_, store_.getBool(Opt::ArrowNoQuote), utf8});
    // The letters are rotated after the lines are built, so that quotes, tear lines and kludges
    // are recognised, and lines broken, by the text as it was written.
    if (rot13_)
        for (ViewLine& line : built.lines) tessa::rot13(line.text);
    lines_ = std::move(built.lines);
    tagline_ = std::move(built.tagline);
    built_ = key;
}

// Redraws the whole view. Mode 0 keeps the scroll position, mode 1 goes to the top of the same
// letter and forgets the last match, mode 2 does so for a newly opened letter and marks it read as
// well.
void LetterViewer::show(int mode) {
    LetterList* list = letters();
    if (mode == 1 || mode == 2) {
        top_ = 0;
        searchLine_ = foundLine_ = -1;
    }
    if (mode == 2 && list && list->count() > 0) {
        tagline_.clear();
        LetterHeader& h = list->header();
        // Noted before markRead changes it: drawHeader uses it to leave "Read" unlit on the first
        // viewing, and toggleStatus to tell what the read key means.
        wasUnread_ = !list->isRead();
        if (wasUnread_) {
            list->markRead();
            ui_.markLastreadChanged();
        }
        if (h.isPersonal() && store_.getBool(Opt::BeepOnPersonalMail)) ui_.requestBeep();
    }
    buildLines(ui_.screen().columns());
    const int n = static_cast<int>(lines_.size());
    // New lines may be fewer than before. With 5 lines a position of 9 becomes 4, and without
    // lines it becomes 0.
    if (top_ >= n) top_ = std::max(n - 1, 0);
    drawHeader();
    drawText();
    drawStatus();
}

// Draws the header box from nothing: frame, labels, the fields of the current letter and its
// flags. Without letters the box keeps its frame and the "Msg:" label. Line counter and clock
// stand on the top border and so have to follow the frame.
void LetterViewer::drawHeader() {
    if (!headerWindow_) return;
    Window& w = *headerWindow_;
    const int cols = w.columns();
    w.fill(colorOf(Opt::LetterHeaderText));
    w.frame(colorOf(Opt::LetterHeaderBorder), nullptr, 0);
    LetterList* list = letters();
    AreaList* all = areas();
    w.setAttr(colorOf(Opt::LetterHeaderText));
    w.putText(0, 2, " Msg:");
    if (list && all && list->count() > 0) {
        LetterHeader& h = list->header();
        const bool latin1 = h.latin1();
        const bool cells = utf8Display();
        // Header fields as the screen shows them; on a UTF-8 terminal they are converted before
        // they are cut, so that every cut falls between whole characters.
        // A byte terminal gets UTF-8 fields folded into the console set the same way.
        const TextEncoding encoding = h.fieldEncoding();
        const bool converted = cells || encoding.kind != TextEncoding::Kind::Console;
        auto shown = [&](std::string_view text) {
            return converted ? displayText(text, encoding) : std::string(text);
        };
        // Together with shown this translates a text exactly once: what shown has converted is
        // only cut or drawn here, and what it passed on raw for a byte terminal is converted here.
        auto put = [&](int row, int column, const std::string& text, int width) {
            if (cells)
                w.putText(row, column, std::string(prefixFor(text, width, true)));
            else if (converted)
                w.putText(row, column, text, width);
            else
                w.putText(row, column, displayText(text, latin1), width);
        };
        const bool reply = inReplyArea();
        char text[80];
        std::snprintf(text, sizeof text, " %d of %d ", list->current() + 1, list->count());
        std::string msg = text;
        // In the reply area the position in the list stands alone, without a message number.
        if (!reply) {
            std::snprintf(text, sizeof text, "(#%d) ", h.msgNumber());
            msg += text;
        }
        w.setAttr(colorOf(Opt::LetterHeaderMsgnum));
        w.putText(0, 7, msg);

        // Each field keeps to its own columns with a blank before the next label. A screen
        // wider than 80 columns gives the date up to half of its extra room, so that a long
        // date keeps its time zone.
        const std::string date =
            converted ? displayText(h.date(), encoding) : displayText(h.date(), latin1);
        // On 80 columns the date has 26, on 100 between 26 and 36, so a date of 30 columns is then
        // shown whole.
        const int dateWidth = std::clamp(columnsOf(date, cells), 26, 26 + (cols - 80) / 2);
        // Counted from the right border: on 80 columns the date begins at column 53 and its label
        // at 47. FROMMAX is then 38, which fills columns 8 to 45 and leaves 46 blank. TOMAX gives
        // the same 38 before the "Stat:" label, also at 47.
        const int dateColumn = cols - 1 - dateWidth, dateLabel = dateColumn - 6;
        const int fromMax = std::max(dateLabel - 9, 0), toMax = std::max(cols - 42, 0);
        const bool netmail = all->hasFlag(AREA_NETMAIL);
        const bool internetArea = all->hasFlag(AREA_INTERNET);
        const NetAddress& address = h.address();
        const bool internetAddress = !address.isNumeric() && address.text();
        const std::string addressText = shown(address.format(internetAddress).value_or(""));
        std::string sender = shown(h.from());
        // Outside netmail the address is not written behind the name, so it can stand in for a
        // sender who left the name empty.
        if (!netmail && sender.empty()) sender = shown(address.format(internetArea).value_or(""));
        // The header has a single address. In the reply area it goes behind the recipient, in
        // other netmail areas behind the sender, and elsewhere behind neither.
        const std::string from = personField(sender, netmail && !reply ? addressText : "",
                                             internetAddress, fromMax, cells);
        const std::string to =
            personField(shown(h.to()), reply ? addressText : "", internetAddress, toMax, cells);
        w.setAttr(colorOf(Opt::LetterHeaderText));
        w.putText(1, 2, "From:");
        w.putText(1, dateLabel, "Date:");
        w.putText(2, 2, "  To:");
        w.putText(2, cols - 33, "Stat:");
        w.putText(3, 2, "Subj:");
        w.setAttr(colorOf(Opt::LetterHeaderFrom));
        put(1, 8, from, fromMax);
        w.setAttr(colorOf(Opt::LetterHeaderDate));
        // The date was converted above, before its width was measured, so it bypasses put, which
        // could translate it a second time.
        if (cells)
            w.putText(1, dateColumn, std::string(prefixFor(date, dateWidth, true)));
        else
            w.putText(1, dateColumn, date, dateWidth);
        w.setAttr(colorOf(Opt::LetterHeaderTo));
        put(2, 8, to, toMax);
        w.setAttr(colorOf(Opt::LetterHeaderSubject));
        put(3, 8, shown(h.subject()), cols - 9);

        const int word = list->statusWord();
        auto flag = [&](int column, const char* label, bool high) {
            w.setAttr(colorOf(high ? Opt::LetterHeaderFlagsHigh : Opt::LetterHeaderFlags));
            w.putText(2, column, label);
        };
        flag(cols - 27, "Pvt", h.isPrivate());
        if (!reply) {
            // Opening the letter has set the read bit already; wasUnread_ holds the highlight back
            // so that the reader can see the letter was new.
            flag(cols - 23, "Read", (word & STATUS_READ) && !wasUnread_);
            flag(cols - 18, "Replied", (word & STATUS_REPLIED) != 0);
            flag(cols - 10, "Marked", (word & STATUS_MARKED) != 0);
        }
        const std::string names = h.attributeNames();
        if (!names.empty()) {
            // At most 25 characters and two blanks make 27 columns, from COLS - 28 to COLS - 2,
            // which leaves the corner of the frame untouched.
            std::snprintf(text, sizeof text, " %.25s ", names.c_str());
            w.setAttr(colorOf(Opt::LetterHeaderFlagsHigh));
            w.putText(4, cols - 28, text);
        }
    }
    drawLineCounter();
    // Forced, because the frame has just been drawn over the clock, whatever minute it showed.
    drawClock(true);
    w.stage();
}

// Writes the first visible line and the number of lines onto the top border, counting from 1, or 0
// when the letter has no lines. It is called after each scroll step, so it touches its own columns
// alone.
void LetterViewer::drawLineCounter() {
    if (!headerWindow_ || store_.getBool(Opt::SuppressLineCounter)) return;
    Window& w = *headerWindow_;
    const int cols = w.columns();
    const int n = static_cast<int>(lines_.size());
    char text[48];
    std::snprintf(text, sizeof text, "%4d/%d ", n == 0 ? 0 : top_ + 1, n);
    w.setAttr(colorOf(Opt::LetterHeaderText));
    w.putText(0, cols - 34, " Line: ");
    w.setAttr(colorOf(Opt::LetterHeaderMsgnum));
    // The counter may have become shorter: the border shows again behind it.
    w.putText(0, cols - 27, text);
    w.setAttr(colorOf(Opt::LetterHeaderBorder));
    for (int c = cols - 27 + static_cast<int>(std::string_view(text).size()); c < cols - 9; ++c)
        w.putLineChar(0, c, LineChar::Horizontal);
    w.stage();
}

// Called at each clock tick, but draws without FORCE only when a new minute has begun since the
// last drawing.
void LetterViewer::drawClock(bool force) {
    if (!headerWindow_) return;
    const char mode = clockMode(store_);
    if (mode == 'O') return;
    const std::time_t now = std::time(nullptr);
    if (!force && now - clockStamp_ < 60) return;
    // The stamp is the start of the minute, in elapsed mode counted from the program's start.
    const std::time_t base = mode == 'E' ? startTime() : 0;
    // At 1000 seconds the stamp is 960, so the time of day changes at 1020. In elapsed mode with a
    // start at 970 the stamp is 970 and the next change comes at 1030.
    clockStamp_ = now - ((now - base) % 60);
    Window& w = *headerWindow_;
    w.setAttr(colorOf(Opt::LetterHeaderClock));
    w.putText(0, w.columns() - 9, clockText(mode, now, startTime()));
    w.stage();
}

// The bottom line names the area. In the reply and personal areas, whose letters belong to various
// other areas, it also tells where the current letter belongs: the follow-up group if the letter
// names one, else the description of its own area.
void LetterViewer::drawStatus() {
    if (!statusWindow_) return;
    LetterList* list = letters();
    AreaList* all = areas();
    const int cols = statusWindow_->columns();
    std::string text;
    const bool cells = utf8Display();
    if (list && all) {
        // Every part is converted before it is fitted, so that a cut falls between characters.
        if (list->mode() & (LETTERS_REPLY | LETTERS_PERSONAL)) {
            std::string place;
            if (list->count() > 0) {
                const LetterHeader& h = list->header();
                if (h.followupTo() && !h.followupTo()->empty()) {
                    place = displayText(*h.followupTo(), h.fieldEncoding());
                } else {
                    const int area = h.globalArea();
                    // An index outside the area list leaves the place empty instead of asking for
                    // a description that does not exist.
                    if (area >= 0 && area < all->count())
                        place = displayText(all->description(area), all->textEncoding(area));
                }
            }
            text = viewStatusLine(cols, true, displayText(all->tag(), all->textEncoding()), place,
                                  cells);
        } else {
            text = viewStatusLine(cols, false, "",
                                  displayText(all->description(), all->textEncoding()), cells);
        }
    }
    statusWindow_->setAttr(colorOf(Opt::LetterBottomline));
    statusWindow_->putText(0, 0, text);
    statusWindow_->stage();
}

// Draws one row of the text window, which must exist. The row is cleared first, so rows below the
// last line come out blank. A matched line is drawn in its own colour and the matches are then put
// over it.
void LetterViewer::drawRow(int row) {
    Window& w = *textWindow_;
    const int index = top_ + row;
    w.setAttr(colorOf(Opt::LetterText));
    w.clearLine(row, 0);
    if (index >= static_cast<int>(lines_.size())) return;
    const ViewLine& line = lines_[static_cast<std::size_t>(index)];
    const std::string_view text = shownText(line);
    w.setAttr(colorOf(kindColour(line.kind)));
    w.putText(row, 0, text);
    if (index == foundLine_ && !hits_.empty()) {
        // UTF-8 hits: each is drawn again at the cells where it stands.
        w.setAttr(colorOf(Opt::SearchResult));
        for (const Hit& hit : hits_) {
            if (hit.from >= text.size()) continue;
            // Hits are kept in bytes, the screen counts cells: behind one "é" a hit at byte 2 is
            // drawn at column 1.
            w.putText(row, displayWidth(text.substr(0, hit.from)),
                      std::string(text.substr(hit.from, hit.length)));
        }
    } else if (index == foundLine_) {
        w.setAttr(colorOf(Opt::SearchResult));
        // On a byte terminal one byte is one column, so marks_ is indexed by column; the loop ends
        // at the shortest of text, window and marks.
        const int n = std::min<int>(static_cast<int>(text.size()), w.columns());
        for (int c = 0; c < n && c < static_cast<int>(marks_.size()); ++c)
            if (marks_[static_cast<std::size_t>(c)])
                w.putByte(row, c, static_cast<unsigned char>(text[static_cast<std::size_t>(c)]));
    }
}

void LetterViewer::drawText() {
    if (!textWindow_) return;
    for (int row = 0; row < textHeight_; ++row) drawRow(row);
    textWindow_->stage();
    drawLineCounter();
}

// Moves the text by a line or a page, or to an end. A single line shifts the window contents and
// draws just the row that came free; the other moves fall through to a full drawText. An action
// that is no movement changes nothing.
void LetterViewer::scroll(ViewAction move) {
    const int h = textHeight_;
    const int n = static_cast<int>(lines_.size());
    switch (move) {
        case ViewAction::LineDown:
            // With maxScroll_ the last line may rise to the top row, without it the text stops
            // once its last line is visible: 30 lines in 18 rows end at position 29 or at 12.
            if (maxScroll_ ? top_ + 1 < n : top_ + h < n) {
                ++top_;
                textWindow_->scroll(1);
                drawRow(h - 1);
                textWindow_->stage();
                drawLineCounter();
            }
            return;
        case ViewAction::LineUp:
            if (top_ >= 1) {
                --top_;
                textWindow_->scroll(-1);
                drawRow(0);
                textWindow_->stage();
                drawLineCounter();
            }
            return;
        case ViewAction::PageDown:
            if (top_ + h < n) {
                top_ += h;
                // From the top of 30 lines in 18 rows a page leads to 18; without maxScroll_ that
                // is taken back to 12 to fill the window. The test above has made sure that N is
                // larger than H.
                if (!maxScroll_ && n < top_ + h) top_ = n - h;
            }
            break;
        case ViewAction::PageUp:
            top_ = top_ > h ? top_ - h : 0;
            break;
        case ViewAction::Top:
            top_ = 0;
            break;
        case ViewAction::Bottom:
            if (h < n) top_ = n - h;
            break;
        default:
            return;
    }
    drawText();
}

// DIRECTION is 1 or -1 and counts in rows of the list window, so letters hidden by a filter are
// passed over. KEY is the key that means the same movement in the area list.
void LetterViewer::nextLetter(int direction, int key) {
    LetterListWindow* window = letterWindow_;
    if (!window) return;
    const int position = window->current() + direction;
    if (position >= 0 && position < window->count()) {
        window->setCurrent(position);
        // The list's current letter has to follow the row before show reads it, or the old letter
        // would be displayed again.
        window->syncCurrent();
        show(2);
        return;
    }
    // Past the last (or before the first) letter: back to the area list, which moves on.
    ui_.back();
    window->dropFilter();
    ui_.back();
    // Fed only after both steps back, so that the area list is the one to receive it.
    ui_.feedKey(key);
}

// Flips one status bit of the current letter. Nothing happens in the reply area, without letters,
// or where the area does not support the status.
void LetterViewer::toggleStatus(int mask) {
    LetterList* list = letters();
    AreaList* all = areas();
    if (!list || !all || list->count() == 0 || inReplyArea()) return;
    if ((all->supportedStatus() & mask) == 0) return;
    if (mask == STATUS_READ) {
        // The letter was new when opened and show marked it read, so this first press takes that
        // mark back. Clearing wasUnread_ afterwards lets the header show the true bit from then
        // on, and the next press sets it again.
        if (wasUnread_)
            ui_.info("Message now marked as unread", 1);
        else
            ui_.markLastreadChanged();
        wasUnread_ = false;
    } else {
        ui_.markLastreadChanged();
    }
    list->setStatusWord(list->statusWord() ^ mask);
    drawHeader();
}

// Translates the key into an action, whose meaning may depend on being in the reply area.
// Composition actions go to composeKeys_ and are Ignored when none is set; the rest is answered as
// Handled, even if it had no effect.
KeyResult LetterViewer::handleKey(int key) {
    const ViewAction action = viewerAction(key, inReplyArea());
    if (isComposeAction(action)) return composeKeys_ ? composeKeys_(action) : KeyResult::Ignored;
    LetterList* list = letters();
    switch (action) {
        case ViewAction::None:
            break;
        case ViewAction::ClockTick:
            drawClock(false);
            break;
        case ViewAction::Rot13:
            rot13_ = !rot13_;
            show(0);
            break;
        case ViewAction::Kludges:
            showKludges_ = !showKludges_;
            // Kludge lines change the number of lines above the reader, so the old position would
            // point to other text; the view goes to the top.
            show(1);
            break;
        case ViewAction::ClockMode: {
            const char mode = clockMode(store_);
            // A clock that is switched off stays off; the key changes between time of day and
            // elapsed time only, and stores the choice in the option.
            if (mode == 'O') break;
            store_.set(Opt::ClockMode, mode == 'T' ? "E" : "T");
            drawClock(true);
            break;
        }
        case ViewAction::Translation:
            ui_.toggleTranslation();
            break;
        case ViewAction::QuotedPrintable:
            decoded_ = !decoded_;
            show(0);
            break;
        case ViewAction::ToggleRead:
            toggleStatus(STATUS_READ);
            break;
        case ViewAction::ToggleMark:
            toggleStatus(STATUS_MARKED);
            break;
        case ViewAction::AddressBook:
            if (ui_.list(State::AddressBook)) ui_.switchTo(State::AddressBook);
            break;
        case ViewAction::AnsiView:
            if (ansi_ && list && list->count() > 0) {
                // After clear the text may be gone while the letter is still current. The ANSI
                // view and the parts window get this text as read, not the display lines with
                // their toggles and line breaks.
                if (!bodyValid_) fetchBody();
                const LetterHeader& h = list->header();
                ansi_->showText(body_, h.subject(), h.latin1());
            }
            break;
        case ViewAction::Parts:
            if (parts_ && list && list->count() > 0) {
                if (!bodyValid_) fetchBody();
                if (parts_->load(list->header(), body_))
                    ui_.switchTo(State::MimeParts);
                else
                    ui_.info("This letter has no MIME parts", 1);
            }
            break;
        case ViewAction::SaveReplies:
            if (saveRepliesNow(ui_)) ui_.redrawState(false);
            break;
        case ViewAction::Jump:
            if (!inReplyArea()) {
                jumpToReplies();
            } else if (jumpActive_) {
                // The same way out as in nextLetter. In the reply area without a jump there is no
                // place to return to, and the key does nothing.
                ui_.back();
                if (letterWindow_) letterWindow_->dropFilter();
                ui_.back();
            }
            break;
        case ViewAction::NextLetter:
            nextLetter(1, key::Right);
            break;
        case ViewAction::PreviousLetter:
            nextLetter(-1, key::Left);
            break;
        case ViewAction::NextSubject:
            nextSubject();
            break;
        case ViewAction::PageOrNext:
            // Pages while there are lines below the window; once the last line is visible the same
            // key opens the next letter.
            if (top_ + textHeight_ < static_cast<int>(lines_.size()))
                scroll(ViewAction::PageDown);
            else
                nextLetter(1, key::Right);
            break;
        default:
            scroll(action);
            break;
    }
    return KeyResult::Handled;
}

// Skips forward to the first letter with another subject. The letters passed on the way are opened
// by nextLetter and so become read.
void LetterViewer::nextSubject() {
    const LetterList* list = letters();
    if (!list || list->count() == 0) return;
    // Copied, because nextLetter makes another letter current while the subject is still being
    // compared.
    const std::string subject(subjectWithoutRe(list->header().subject()));
    const bool utf8 = list->header().fieldEncoding().kind == TextEncoding::Kind::Utf8;
    // The same subject ignoring case: in Unicode when both are UTF-8, else in ASCII.
    auto same = [&](const LetterHeader& h) {
        const std::string_view other = subjectWithoutRe(h.subject());
        if (utf8 && h.fieldEncoding().kind == TextEncoding::Kind::Utf8)
            return compareFolded(other, subject) == 0;
        // The limit is larger than either subject, so a subject that is merely the beginning of
        // the other does not count as the same.
        return compareNoCase(other, subject, std::max(subject.size(), h.subject().size()) + 1,
                             store_.text(Opt::UpperLower)) == 0;
    };
    // At least one step is made. A step beyond the last letter leaves the view, so state and list
    // are asked again before the header is touched.
    do {
        nextLetter(1, key::Right);
    } while (ui_.currentState() == State::LetterView && letters() && letters()->count() > 0 &&
             same(letters()->header()));
}

// The next search starts at the first line again, as search begins at searchLine_ + 1. The marks
// get one entry per screen column.
void LetterViewer::resetSearch() {
    searchLine_ = foundLine_ = -1;
    hits_.clear();
    marks_.assign(static_cast<std::size_t>(ui_.screen().columns()), 0);
}

void LetterViewer::searchNext(std::string_view text) {
    // A search stopped by a key gives no warning, since lines remained untested.
    if (search(text) == VIEW_NO_MATCH) ui_.warning("No further matches", false);
}

// Looks for PATTERN from the line after the last match to the end, without starting over at the
// top. A match scrolls into view if needed and is highlighted; stopped or without a match, the
// position and the old highlight stay.
ViewSearch LetterViewer::search(std::string_view pattern) {
    if (utf8Display()) return searchUtf8(pattern);
    // drawRow prefers hits_ when there are some, so leftovers from a UTF-8 search would hide the
    // marks made here.
    hits_.clear();
    const SearchPattern p = parsePattern(pattern);
    const std::string_view pairs = store_.text(Opt::UpperLower);
    const int n = static_cast<int>(lines_.size());
    if (marks_.empty() && textWindow_)
        marks_.assign(static_cast<std::size_t>(textWindow_->columns()), 0);
    KeyPoll poll;
    for (int i = searchLine_ + 1; i < n; ++i) {
        if (textWindow_ && poll.due() && textWindow_->keyPressed()) return VIEW_STOPPED;
        const std::string_view text = shownText(lines_[static_cast<std::size_t>(i)]);
        if (matchPattern(text, p, pairs) == std::string_view::npos) continue;
        foundLine_ = searchLine_ = i;
        if (i < top_ || i >= top_ + textHeight_) {
            top_ = i;
            while (top_ > 0 && top_ + textHeight_ > n) --top_;
        }
        std::fill(marks_.begin(), marks_.end(), 0);
        auto mark = [&](std::size_t from, std::size_t length) {
            for (std::size_t c = from; c < from + length && c < marks_.size(); ++c) marks_[c] = 1;
        };
        // A negated pattern matches lines that lack the text, so there is no place to point at and
        // the whole line is marked.
        if (p.negated) {
            mark(0, text.size());
        } else {
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t found = findNoCase(text.substr(at), p.text, pairs);
                if (found == std::string_view::npos) break;
                mark(at + found, p.text.size());
                // Going on one byte behind the start of the match finds overlapping ones: "aa" in
                // "aaa" marks all three characters.
                at += found + 1;
            }
        }
        if (textWindow_) drawText();
        return VIEW_FOUND;
    }
    return VIEW_NO_MATCH;
}

}  // namespace tessa

namespace tessa {

// The places in TEXT to highlight for PATTERN, in bytes and from left to right. A pattern without
// text gives none, a negated one gives the whole line.
std::vector<LetterViewer::Hit> searchHits(std::string_view text, std::string_view pattern) {
    std::vector<LetterViewer::Hit> hits;
    const SearchPattern p = parsePattern(pattern);
    if (p.text.empty()) return hits;
    if (p.negated) {
        hits.push_back({0, text.size()});
        return hits;
    }
    // The pattern's text alone, escaped so that it is not read as a negation again.
    std::string plain(p.text);
    // The text "!a" is handed on as "\!a"; a leading backslash is doubled for the same reason.
    if (plain[0] == '!' || plain[0] == '\\') plain.insert(0, 1, '\\');
    const UnicodeMatcher matcher(plain);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = matcher.find(text.substr(at));
        if (found == std::string_view::npos) break;
        const std::size_t from = at + found;
        // The hit ends at the first cluster boundary that holds the whole pattern: folding may
        // change lengths ("SS" for "\xc3\x9f"), so the pattern's own length does not tell.
        std::size_t end = nextGrapheme(text, from).end;
        // Adds one cluster after another until the pattern is found at the very start of the
        // piece, and ends at the end of TEXT at the latest.
        while (end < text.size() && matcher.find(text.substr(from, end - from)) != 0)
            end = nextGrapheme(text, end).end;
        hits.push_back({from, end - from});
        // The search goes on behind the hit, so hits do not overlap: "aa" in "aaa" gives one hit
        // of two bytes.
        at = end;
    }
    return hits;
}

// The counterpart of search for a UTF-8 terminal, with the same start, stop and scrolling rules.
// The matcher is made once for all lines, and hits are worked out just for the line that is shown
// as found.
ViewSearch LetterViewer::searchUtf8(std::string_view pattern) {
    const UnicodeMatcher matcher(pattern);
    const int n = static_cast<int>(lines_.size());
    KeyPoll poll;
    for (int i = searchLine_ + 1; i < n; ++i) {
        if (textWindow_ && poll.due() && textWindow_->keyPressed()) return VIEW_STOPPED;
        const std::string_view text = shownText(lines_[static_cast<std::size_t>(i)]);
        if (!matcher.matches(text)) continue;
        foundLine_ = searchLine_ = i;
        if (i < top_ || i >= top_ + textHeight_) {
            top_ = i;
            while (top_ > 0 && top_ + textHeight_ > n) --top_;
        }
        hits_ = searchHits(text, pattern);
        if (textWindow_) drawText();
        return VIEW_FOUND;
    }
    return VIEW_NO_MATCH;
}

}  // namespace tessa
