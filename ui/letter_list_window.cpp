// The letter list: the letters of the current area with status marks, number, sender,
// recipient and subject; sorting, all/unread, filters in headers or bodies, marks.
#include "ui/letter_list_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/display_width.h"

#include "core/area_list.h"
#include "core/letter_date.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/read_status.h"
#include "core/threading.h"

#include "ui/area_list_window.h"
#include "ui/color_scheme.h"
#include "ui/date_column.h"
#include "ui/display_text.h"
#include "ui/interface.h"
#include "ui/keys.h"
#include "ui/letter_body.h"
#include "ui/letter_viewer.h"
#include "ui/list_pattern.h"

namespace tessa {
namespace {

// Action numbers of the key tables below, run by the switch in handleKey(). Table entries with -1
// match none of these, since the numbering starts at 0.
enum Action : int {
    LIST_MODE,
    FILTER_BODIES,
    FILTER_HEADERS,
    SCROLL_RIGHT,
    SCROLL_LEFT,
    SAVE_REPLIES,
    TRANSLATION,
    SORT_ORDER,
    TOGGLE_READ,
    TOGGLE_MARK,
    PREVIOUS,
    NEXT,
    NEXT_IN_THREAD,
    FOLD_THREAD,
};

// The keys of every letter list but the reply area's.
constexpr KeyBinding kLetterKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'L', LIST_MODE, "L", ": List all/unread", barSlot(0, 0, 1), BarCondition::Always},
    {'U', TOGGLE_READ, "U", ": Unread/read toggle", barSlot(0, 0, 2), BarCondition::ReadBit},
    {'B', FILTER_BODIES, "B", ": filter in Bodies", barSlot(0, 1, 0), BarCondition::Always},
    {'M', TOGGLE_MARK, "M", ": Mark/unmark letter", barSlot(0, 1, 1), BarCondition::MarkBit},
    {'>', -1, ">", ": more...", barSlot(0, 1, 2), BarCondition::Always},
    {'E', -1, "E", ": Enter letter in area", barSlot(0, 2, 0), BarCondition::Always},
    // The personal area keeps the driver's order.
    {'O', SORT_ORDER, "O", ": change sort Order", barSlot(0, 2, 1), BarCondition::NotPersonal},
    {'Q', -1, "Q", ": Back to area list", barSlot(0, 2, 2), BarCondition::Always},
    {'P', -1, "P", ": Print letters", barSlot(1, 0, 0), BarCondition::Always},
    {'G', NEXT_IN_THREAD, "G", ": Go to unread in thread", barSlot(1, 0, 1), BarCondition::Always},
    {'Z', FOLD_THREAD, "Z", ": fold/unfold thread", barSlot(1, 2, 0), BarCondition::Always},
    {'!', SAVE_REPLIES, "!", ": save replies now", barSlot(1, 0, 2), BarCondition::RepliesChanged},
    {'S', -1, "S", ": Save letters", barSlot(1, 1, 0), BarCondition::Always},
    {'+', SCROLL_RIGHT, "+", ": scroll subject right", barSlot(1, 1, 1), BarCondition::Always},
    {'>', -1, ">", ": back...", barSlot(1, 1, 2), BarCondition::Always},
    {'-', SCROLL_LEFT, "-", ": scroll subject left", barSlot(1, 2, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Back to area list", barSlot(1, 2, 2), BarCondition::Always},
    {'|', FILTER_HEADERS, "|", ": filter in headers", NO_SLOT, BarCondition::Always},
    {'C', TRANSLATION, "C", ": Character set translation", NO_SLOT, BarCondition::Always},
    {key::Left, PREVIOUS, "Left", ": Previous unread letter", NO_SLOT, BarCondition::Always},
    {key::Right, NEXT, "Right", ": Next unread letter", NO_SLOT, BarCondition::Always},
};

// The reply area: the user's own letters.
constexpr KeyBinding kReplyKeys[] = {
    {'A', LIST_ADDRESS_BOOK, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'E', -1, "E", ": Edit letter header", barSlot(0, 0, 1), BarCondition::Always},
    {'S', -1, "S", ": Save letters", barSlot(0, 0, 2), BarCondition::Always},
    {'B', FILTER_BODIES, "B", ": filter in Bodies", barSlot(0, 1, 0), BarCondition::Always},
    {'K', -1, "K", ": Kill letter", barSlot(0, 1, 1), BarCondition::Always},
    {'!', SAVE_REPLIES, "!", ": save replies now", barSlot(0, 1, 2), BarCondition::RepliesChanged},
    {'D', -1, "D", ": move to Different area", barSlot(0, 2, 0), BarCondition::Always},
    {'P', -1, "P", ": Print letters", barSlot(0, 2, 1), BarCondition::Always},
    {'Q', -1, "Q", ": Back to area list", barSlot(0, 2, 2), BarCondition::Always},
    {'|', FILTER_HEADERS, "|", ": filter in headers", NO_SLOT, BarCondition::Always},
    {'C', TRANSLATION, "C", ": Character set translation", NO_SLOT, BarCondition::Always},
    {key::Left, PREVIOUS, "Left", ": Previous unread letter", NO_SLOT, BarCondition::Always},
    {key::Right, NEXT, "Right", ": Next unread letter", NO_SLOT, BarCondition::Always},
    {'L', LIST_MODE, "L", ": List all/unread", NO_SLOT, BarCondition::Always},
    {'+', SCROLL_RIGHT, "+", ": scroll subject right", NO_SLOT, BarCondition::Always},
    {'-', SCROLL_LEFT, "-", ": scroll subject left", NO_SLOT, BarCondition::Always},
    {'U', TOGGLE_READ, nullptr, nullptr, NO_SLOT, BarCondition::Always},
    {'M', TOGGLE_MARK, nullptr, nullptr, NO_SLOT, BarCondition::Always},
};

// The cells of an ASCII tree branch (treePrefix) in IBM PC line-drawing bytes, in place: each
// level is two bytes, "| " a line going on, "|-" a branch with more below, "`-" the last one.
void drawTreeCells(std::string& out, std::size_t at, std::size_t length) {
    // Steps over whole two-byte levels inside both LENGTH and the string, so a level cut by the
    // column's end stays ASCII. With length 5 the pairs at 0 and 2 are drawn and the fifth byte is
    // left as it is.
    for (std::size_t i = at; i + 2 <= at + length && i + 1 < out.size(); i += 2) {
        const char a = out[i], b = out[i + 1];
        if (a == '|' && b == ' ') {
            out[i] = '\xb3';
        } else if (a == '|' && b == '-') {
            out[i] = '\xc3';
            out[i + 1] = '\xc4';
        } else if (a == '`' && b == '-') {
            out[i] = '\xc0';
            out[i + 1] = '\xc4';
        }
    }
}

// Levels of a thread shown before the deepest ones are cut.
constexpr int TREE_LEVELS = 8;

// The date column, "2003-01-07 14:53" or the locale's form, stands at the end of letter lists this
// wide (those of a terminal of 100 columns and more), taken from the subject column.
constexpr int DATE_WIDTH = 16;
// open() makes the list 6 columns narrower than the screen, hence 100 - 6 = 94. A full-size list
// is just 2 columns narrower and so reaches this width at 96 columns.
constexpr int DATE_LIST_WIDTH = 94;

// One test for the row builders, the tree drawing and the sort mark. They must agree on it, or the
// tree and the mark would be placed by a column layout the line does not have.
bool dateShown(int width, bool areaColumn) {
    return !areaColumn && width >= DATE_LIST_WIDTH;
}

// Null as long as there is no mail service; areas() passes the null on, and its callers test for
// it.
MailManager* managerOf(const Interface& ui) {
    return ui.mailService() ? ui.mailService()->manager() : nullptr;
}

// TEXT behind its first COUNT clusters (the subject scrolled sideways by characters).
std::string_view skipClusters(std::string_view text, int count) {
    // Counts grapheme clusters, not bytes, so a scrolled UTF-8 subject never begins inside a
    // character. The loop also ends with the text: a subject shorter than COUNT gives an empty
    // view.
    std::size_t at = 0;
    for (int i = 0; i < count && at < text.size(); ++i) at = nextGrapheme(text, at).end;
    return text.substr(at);
}

}  // namespace

// Builds one row for a UTF-8 terminal, measured in cells; format() is its counterpart for byte
// terminals. Both use the same columns and the same separating blanks, so a change of layout has
// to be made in both, and the header line, which comes from format(), must still stand over these
// rows.
std::string letterRowCells(const LetterRow& row, int width, bool newsgroup, bool areaColumn) {
    const LetterColumns col = letterColumns(width, newsgroup);
    std::string out = fitToCells(row.marks, 3);
    if (!areaColumn) {
        char text[32];
        std::snprintf(text, sizeof text, "%6d ", row.number);
        out += text;
        out += ' ' + fitToCells(row.first, col.from);
        out += ' ' + fitToCells(row.second, col.to);
    } else {
        // The area column has no number, so its 7 places go to the two names: 6 to the first and 1
        // to the second. The row keeps the same total width and the subject starts at the same
        // place as in the other layout.
        out += ' ' + fitToCells(row.first, col.from + 6);
        out += ' ' + fitToCells(row.second, col.to + 1);
    }
    std::string subject(row.tree);
    subject += row.subject;
    if (dateShown(width, areaColumn)) {
        // The date and the blank before it come out of the subject column, so the total width does
        // not change. In a list 94 wide the subject has 40 cells; with the date it keeps 40 - 16 -
        // 1 = 23.
        out += ' ' + fitToCells(subject, col.subject - DATE_WIDTH - 1);
        out += ' ' + fitToCells(row.date, DATE_WIDTH);
    } else {
        out += ' ' + fitToCells(subject, col.subject);
    }
    return out;
}

LetterColumns letterColumns(int width, bool newsgroup) {
    // The 13 places outside the three columns are 3 marks, 7 for the number with its blank, and
    // one blank before each column. At width 74 that leaves 61: subject 30, to 15, from 16. For a
    // newsgroup the subject gets 39 and the sender 22. The last column is computed as the
    // remainder, so rounding loses no place.
    const int u = width - 13;
    LetterColumns c{};
    if (newsgroup) {
        c.subject = u * 65 / 100;
        c.to = 0;
        c.from = u - c.subject;
    } else {
        c.subject = u / 2;
        c.to = (u - c.subject) / 2;
        c.from = u - c.subject - c.to;
    }
    return c;
}

LetterListWindow::LetterListWindow(Interface& ui, Options& store, LetterViewer& viewer)
    : ui_(ui), store_(store), viewer_(viewer) {}

LetterListWindow::~LetterListWindow() = default;

// Looked up anew on each call instead of being stored, so the window holds no pointer that could
// outlive the manager. Null means that no mail is open.
AreaList* LetterListWindow::areas() const {
    MailManager* mgr = managerOf(ui_);
    return mgr ? mgr->areaList() : nullptr;
}

bool LetterListWindow::inReplyArea() const {
    return letters_ && (letters_->mode() & LETTERS_REPLY);
}

bool LetterListWindow::inPersonalArea() const {
    return letters_ && (letters_->mode() & LETTERS_PERSONAL);
}

// Takes over the letters of a newly entered area and drops what belonged to the former list:
// folds, filter mask and subject scrolling. The order -1 stands for "not sorted yet" and makes
// open() sort. Both sort orders are read from the options again, so a choice made with the sort
// key is lost here unless restoreState() follows.
void LetterListWindow::prepare(std::unique_ptr<LetterList> letters) {
    letters_ = std::move(letters);
    sortedBy_ = -1;
    folded_.clear();
    maskKey_ = MaskKey{};
    echoSort_ = sortOrderOf(store_.get(Opt::SortLettersBy));
    netmailSort_ = sortOrderOf(store_.get(Opt::SortNetmailBy));
    subjectOffset_ = 0;
}

// The current area decides which of the two orders counts. The SORT_ORDER key makes the same
// choice when it changes one of them; the two places must stay in step.
int LetterListWindow::sortOrder() const {
    const AreaList* list = areas();
    return list && list->hasFlag(AREA_NETMAIL) ? netmailSort_ : echoSort_;
}

int LetterListWindow::sourceCount() const {
    return letters_ ? letters_->count() : 0;
}

void LetterListWindow::fields(int source, std::string& first, std::string& second,
                              std::string& third) const {
    std::string scratch;
    std::string_view a, b, c;
    fieldViews(source, scratch, a, b, c);
    first = a;
    second = b;
    third = c;
}

// Gives views instead of copies, because a filter run calls this for each letter. The views point
// into the header, the area list or SCRATCH, so SCRATCH must live and stay unchanged as long as
// they are used. SCRATCH is filled just when the sender has no name and the address takes its
// place.
void LetterListWindow::fieldViews(int source, std::string& scratch, std::string_view& first,
                                  std::string_view& second, std::string_view& third) const {
    const LetterHeader& h = letters_->header(source);
    const AreaList* list = areas();
    const bool internet = list && list->hasFlag(AREA_INTERNET);
    // The name field: the name, else the address in the area's form, else nothing.
    std::string_view from = h.from();
    if (from.empty()) {
        scratch = h.address().format(internet).value_or("");
        from = scratch;
    }
    first = second = {};
    if (areaColumn_) {
        // A non-empty followup group goes before the area's description. With neither a group nor
        // a valid area number the field stays empty. firstEncoding() follows the same order and
        // must be changed together with this.
        if (h.followupTo() && !h.followupTo()->empty()) {
            first = *h.followupTo();
        } else if (list) {
            const int area = h.globalArea();
            if (area >= 0 && area < list->count()) first = list->description(area);
        }
        second = inReplyArea() ? std::string_view(h.to()) : from;
    } else {
        first = from;
        second = h.to();
    }
    const std::string_view subject = h.subject();
    // The offset is one number for the whole list, so it can lie behind the end of a short
    // subject, where substr() would throw. Such a subject shows as empty. The cut counts bytes;
    // the UTF-8 paths cut by clusters with skipClusters() instead.
    third = subjectOffset_ < static_cast<int>(subject.size())
                ? subject.substr(static_cast<std::size_t>(subjectOffset_))
                : std::string_view();
}

// Keeps one prepared matcher for letters in Latin-1 and one for the others, so a filter run over a
// whole area prepares the pattern at most twice. The reference returned holds until a call with
// another pattern or another console setting throws both matchers away.
const ListMatcher& LetterListWindow::matcherFor(std::string_view pattern, bool latin1) const {
    const ConsoleCharset console = displayCharset();
    // Packs the two console flags into one number from 0 to 3 for the comparison: a toggled
    // Latin-1 console gives 3. Both flags go into the byte map, so a change of either makes the
    // stored matchers stale.
    const int display = (console.latin1 ? 2 : 0) | (console.toggled ? 1 : 0);
    if (matchers_.pattern != pattern || matchers_.display != display) {
        matchers_.pattern = pattern;
        matchers_.display = display;
        for (auto& m : matchers_.forCharset) m.reset();
    }
    std::optional<ListMatcher>& m = matchers_.forCharset[latin1 ? 1 : 0];
    if (!m) {
        ByteMap map;
        // Works out the translation of all 256 bytes once per matcher. Comparing a field is then a
        // table lookup for each byte and needs no translated copy of the text.
        for (int c = 0; c < 256; ++c)
            map[c] = charToDisplay(static_cast<unsigned char>(c), latin1, console);
        m.emplace(pattern, &map);
    }
    return *m;
}

// Builds a row for byte terminals and also the column titles, which therefore line up with the
// rows without further care. The index is not used. The columns add up to WIDTH in both layouts,
// as in letterRowCells(), and formatSource() relies on that when it finds the subject from the end
// of the line.
std::string LetterListWindow::format(int, int width, char m1, char m2, char m3, int number,
                                     const std::string& a, const std::string& b,
                                     const std::string& c, std::string_view date) const {
    const AreaList* list = areas();
    const LetterColumns col = letterColumns(width, list && list->header().isNewsgroup());
    std::string out{m1, m2, m3};
    char text[64];
    if (!areaColumn_) {
        std::snprintf(text, sizeof text, "%6d ", number);
        out += text;
        out += ' ' + fitText(a, col.from);
        out += ' ' + fitText(b, col.to);
    } else {
        out += ' ' + fitText(a, col.from + 6);
        out += ' ' + fitText(b, col.to + 1);
    }
    if (dateShown(width, areaColumn_)) {
        out += ' ' + fitText(c, col.subject - DATE_WIDTH - 1);
        out += ' ' + fitText(date, DATE_WIDTH);
    } else {
        out += ' ' + fitText(c, col.subject);
    }
    return out;
}

// Each field is converted with its own encoding before the row is put together, because an area's
// description can be in another set than the letter's fields. The finished row therefore needs no
// further translation.
std::string LetterListWindow::formatCells(int source, int width) const {
    LetterHeader& h = letters_->header(source);
    const int word = h.statusWord();
    const AreaList* list = areas();
    const TextEncoding encoding = h.fieldEncoding();
    const bool internet = list && list->hasFlag(AREA_INTERNET);
    std::string from = displayText(h.from(), encoding);
    if (from.empty()) from = displayText(h.address().format(internet).value_or(""), encoding);
    std::string first, second;
    if (areaColumn_) {
        if (h.followupTo() && !h.followupTo()->empty()) {
            first = displayText(*h.followupTo(), encoding);
        } else if (list) {
            const int area = h.globalArea();
            if (area >= 0 && area < list->count())
                first = displayText(list->description(area), list->textEncoding(area));
        }
        second = inReplyArea() ? displayText(h.to(), encoding) : from;
    } else {
        first = std::move(from);
        second = displayText(h.to(), encoding);
    }
    const std::string subject = displayText(h.subject(), encoding);
    // In thread order the subject stands behind its branch of the tree, in the terminal's own
    // line-drawing characters.
    const std::vector<ThreadRow>& rows = letters_->threadRows();
    std::string tree;
    // Thread rows are numbered like the letters themselves, so SOURCE indexes both. Outside thread
    // order there are no rows and the subject stands alone.
    if (!areaColumn_ && static_cast<std::size_t>(source) < rows.size()) {
        const auto row = static_cast<std::size_t>(source);
        tree = treePrefix(rows, row, TreeStyle::Unicode, TREE_LEVELS);
        // A subtree end beyond the next row means that the letter has answers: row 4 with its end
        // at 7 has rows 5 and 6 below it. A folded letter without answers hides nothing and keeps
        // its branch, so "+" is shown just where there is something to unfold.
        if (row < folded_.size() && folded_[row] && rows[row].subtreeEnd > source + 1) tree = "+ ";
    }
    const char marks[] = {(word & STATUS_MARKED) ? 'M' : ' ', (word & STATUS_REPLIED) ? '~' : ' ',
                          (word & STATUS_READ) ? '*' : ' '};
    const std::string date = dateColumnText(h.dateTime(), dateStyleOf(store_.get(Opt::DateFormat)),
                                            userTimeLocale(), DATE_WIDTH, true);
    LetterRow row;
    row.marks = std::string_view(marks, 3);
    row.number = h.msgNumber();
    row.first = first;
    row.second = second;
    row.tree = tree;
    row.subject = skipClusters(subject, subjectOffset_);
    row.date = date;
    return letterRowCells(row, width, list && list->header().isNewsgroup(), areaColumn_);
}

// Makes the finished line for one letter. On a byte terminal the fields come either raw or already
// converted, and that decides whether the line is translated as a whole at the end; doing both
// would translate the same bytes twice.
std::string LetterListWindow::formatSource(int source, int width) const {
    if (utf8Display()) return formatCells(source, width);
    LetterHeader& h = letters_->header(source);
    const int word = h.statusWord();
    std::string a, b, c;
    fields(source, a, b, c);
    // UTF-8 fields come folded into the console set, each field in its own set.
    const TextEncoding encoding = h.fieldEncoding();
    const bool converted = encoding.kind != TextEncoding::Kind::Console;
    if (converted) {
        a = displayText(a, areaColumn_ ? firstEncoding(h) : encoding);
        b = displayText(b, encoding);
        c = displayText(c, encoding);
    }
    // In thread order the subject stands behind its branch of the tree.
    const std::vector<ThreadRow>& rows = letters_->threadRows();
    std::string tree;
    if (!areaColumn_ && static_cast<std::size_t>(source) < rows.size()) {
        tree = treePrefix(rows, static_cast<std::size_t>(source), TreeStyle::Ascii, TREE_LEVELS);
        // A folded thread shows "+" before its top letter's subject.
        const auto row = static_cast<std::size_t>(source);
        if (row < folded_.size() && folded_[row] && rows[row].subtreeEnd > source + 1) tree = "+ ";
    }
    std::string out = format(source, width, (word & STATUS_MARKED) ? 'M' : ' ',
                             (word & STATUS_REPLIED) ? '~' : ' ', (word & STATUS_READ) ? '*' : ' ',
                             h.msgNumber(), a, b, tree + c,
                             // The line is translated byte by byte below: ASCII dates only.
                             dateColumnText(h.dateTime(), dateStyleOf(store_.get(Opt::DateFormat)),
                                            userTimeLocale(), DATE_WIDTH, false));
    const ConsoleCharset console = displayCharset();
    // This has to come before the tree is drawn: the line-drawing bytes written below already
    // belong to the console's set and would be changed by the translation.
    if (!converted) toDisplay(out, h.latin1(), console);
    // The IBM PC set has line-drawing characters; a Latin-1 console keeps the ASCII branch.
    if (!tree.empty() && !console.latin1) {
        const AreaList* list = areas();
        const auto subject = static_cast<std::size_t>(
            letterColumns(width, list && list->header().isNewsgroup()).subject);
        // The date column, when shown, ends the line: the subject starts at the same place.
        const std::size_t shown =
            dateShown(width, areaColumn_) ? subject - DATE_WIDTH - 1 : subject;
        // The subject column, with or without the date in it, ends the line, so its start is
        // counted back from there: in a list 94 wide it begins at 94 - 40 = 54. The limit of 23
        // places with a date keeps the drawing out of the date column. The size test prevents a
        // wrap below zero.
        if (out.size() >= subject)
            drawTreeCells(out, out.size() - subject, std::min(tree.size(), shown));
    }
    return out;
}

// INDEX is a place among the entries listed at present, a source is a place in the sorted letters.
// Filters and folds make the two differ, so sourceOf() has to stand between them wherever a header
// or a thread row is read.
std::string LetterListWindow::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

std::string LetterListWindow::headerLine(int width) const {
    std::string out;
    if (!areaColumn_) {
        // The number 0 is just a filler. It would show at column 8, the last of the number's
        // columns 3 to 8, and the replacement of columns 5 to 8 covers it.
        out = format(0, width, ' ', ' ', ' ', 0, "From", "To", "Subject", "Date");
        // "Msg#" stands over the number, one column before the line's own column 6.
        out.replace(5, 4, "Msg#");
    } else {
        out = format(0, width, ' ', ' ', ' ', 0, "Area", inReplyArea() ? "To" : "From", "Subject");
    }
    return out;
}

// Keeps the matcher of the last pattern, since a filter run asks for it once per letter. It is
// made anew when the pattern or the translation toggle differs, and a reference from an earlier
// call is stale from then on.
const FieldMatcher& LetterListWindow::unicodeMatcherFor(std::string_view pattern) const {
    const bool toggled = displayCharset().toggled;
    if (!unicodePattern_ || *unicodePattern_ != pattern || unicodeToggled_ != toggled) {
        unicodePattern_ = std::string(pattern);
        unicodeToggled_ = toggled;
        unicodeMatcher_.emplace(pattern, toggled);
    }
    return *unicodeMatcher_;
}

// Tests the fields in their own encodings, without converting them first. The subject is cut by
// clusters if it is UTF-8, so that the search sees the same text as the row shows.
bool LetterListWindow::fieldsMatchUnicode(int source, std::string_view pattern) const {
    LetterHeader& h = letters_->header(source);
    const FieldMatcher& matcher = unicodeMatcherFor(pattern);
    const TextEncoding encoding = h.fieldEncoding();
    std::string scratch;
    std::string_view a, b, c;
    fieldViews(source, scratch, a, b, c);
    const TextEncoding first = areaColumn_ ? firstEncoding(h) : encoding;
    // The subject as shown: scrolled by characters, not bytes.
    const std::string_view subject =
        encoding.kind == TextEncoding::Kind::Utf8 ? skipClusters(h.subject(), subjectOffset_) : c;
    if (parseListPattern(pattern).negated)
        return matcher.matches(a, first) && matcher.matches(b, encoding) &&
               matcher.matches(subject, encoding);
    return matcher.matches(a, first) || matcher.matches(b, encoding) ||
           matcher.matches(subject, encoding);
}

// Must name the encoding of the text that fieldViews() puts into the first field, or the area's
// name would be read in the wrong set. That is why the followup group is asked first and the area
// number is checked against the same bounds.
TextEncoding LetterListWindow::firstEncoding(const LetterHeader& h) const {
    // The area column shows an area's description in the area's set, a newsgroup in the
    // letter's.
    if (h.followupTo() && !h.followupTo()->empty()) return h.fieldEncoding();
    const AreaList* list = areas();
    if (list && h.globalArea() >= 0 && h.globalArea() < list->count())
        return list->textEncoding(h.globalArea());
    return h.fieldEncoding();
}

bool LetterListWindow::sourceMatches(int source, std::string_view pattern) const {
    LetterHeader& h = letters_->header(source);
    // Bodies are searched just while rebuildListed() makes the mask. A call at another time tests
    // the visible fields, even if the filter itself is one for bodies.
    if (!headerFilter_ && building_) {
        // The body as the viewer shows it (MIME parts decoded; in Unicode on a UTF-8 terminal).
        const std::string& body = h.text();
        const std::string text = letterDisplayBody(h, body, false);
        viewer_.forgetBody();
        return listPatternMatches(text, pattern);
    }
    if (utf8Display()) return fieldsMatchUnicode(source, pattern);
    // A search reads every letter's fields: they are tested where they lie, translated byte by
    // byte as they are compared, with the pattern made ready once.
    std::string scratch;
    std::string_view a, b, c;
    fieldViews(source, scratch, a, b, c);
    if (const TextEncoding encoding = h.fieldEncoding();
        encoding.kind != TextEncoding::Kind::Console) {
        // UTF-8 fields are tested as the byte terminal shows them, folded.
        const bool fa =
            listPatternMatches(displayText(a, areaColumn_ ? firstEncoding(h) : encoding), pattern);
        const bool fb = listPatternMatches(displayText(b, encoding), pattern);
        const bool fc = listPatternMatches(displayText(c, encoding), pattern);
        // A negated pattern has to hold in all three fields. With "or", a letter whose sender
        // contains the unwanted text would still pass because its subject does not. The other two
        // field tests follow the same rule.
        return parseListPattern(pattern).negated ? fa && fb && fc : fa || fb || fc;
    }
    const ListMatcher& matcher = matcherFor(pattern, h.latin1());
    if (parseListPattern(pattern).negated)
        return matcher.matches(a) && matcher.matches(b) && matcher.matches(c);
    return matcher.matches(a) || matcher.matches(b) || matcher.matches(c);
}

// Later tests override earlier ones: unread, then from the user, then to the user, then read. A
// read letter therefore has the read colour, whoever wrote it.
Attr LetterListWindow::entryAttr(int index) const {
    LetterHeader& h = letters_->header(sourceOf(index));
    Attr a = colorOf(Opt::LetterListUnread);
    const std::string& from = h.from();
    for (Opt name : {Opt::LoginName, Opt::AliasName}) {
        const char* user = store_.get(name);
        // Equal lengths are required before comparing, so a user name does not match a longer
        // sender that begins with it. An unset or empty name is skipped; otherwise it would match
        // letters without a sender name.
        if (user && *user && from.size() == std::string_view(user).size() &&
            compareNoCase(from, user, from.size(), store_.text(Opt::UpperLower)) == 0)
            a = colorOf(Opt::LetterListFromUser);
    }
    if (h.isPersonal()) a = colorOf(Opt::LetterListToUser);
    if (h.isRead()) a = colorOf(Opt::LetterListRead);
    return a;
}

// Works in three steps: the filter gives a mask over all letters, the letter list picks its
// visible letters with that mask, and the answers in folded threads are left out of those. What
// remains becomes the window's list of sources.
void LetterListWindow::rebuildListed() {
    if (!letters_) {
        setListed({});
        return;
    }
    // Holds what the mask depends on. The sort order is part of it because the mask is indexed by
    // position and sorting moves the letters. While the key is unchanged the old mask is used
    // again, which spares reading all bodies once more after a fold or a redraw.
    MaskKey key{filter(), headerFilter_, letters_.get(), letters_->count(), sortedBy_};
    if (!(key == maskKey_)) {
        mask_.assign(static_cast<std::size_t>(letters_->count()), 1);
        if (filter()) {
            building_ = true;
            for (int i = 0; i < letters_->count(); ++i)
                mask_[static_cast<std::size_t>(i)] = sourceMatches(i, *filter()) ? 1 : 0;
            building_ = false;
        }
        maskKey_ = std::move(key);
    }
    letters_->setFilter(&mask_);
    letters_->rebuild(false);
    // The answers in a folded thread are not listed; parents come before their answers.
    const std::vector<ThreadRow>& rows = letters_->threadRows();
    // A different number of rows means that the old flags belong to another arrangement, so all
    // threads start unfolded. Outside thread order both are empty and nothing is hidden.
    if (folded_.size() != rows.size()) folded_.assign(rows.size(), 0);
    std::vector<unsigned char> hidden(folded_.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int parent = rows[r].parent;
        if (parent < 0) continue;
        const auto p = static_cast<std::size_t>(parent);
        // A row is hidden if its parent is folded or is hidden itself. With row 0 folded, row 1
        // answering 0 and row 2 answering 1, row 1 is hidden by the fold and row 2 by row 1. One
        // pass is enough because the parent's flag is already final.
        hidden[r] = folded_[p] || hidden[p];
    }
    std::vector<int> listed;
    for (int i = 0; i < letters_->visibleCount(); ++i) {
        const int source = letters_->visibleLetter(i);
        if (static_cast<std::size_t>(source) < hidden.size() &&
            hidden[static_cast<std::size_t>(source)])
            continue;
        listed.push_back(source);
    }
    setListed(std::move(listed));
}

// Works from any letter of a thread by climbing to its top, and a second call unfolds the thread
// again. Needs the rows of thread order; without them it warns and changes nothing.
void LetterListWindow::foldThread() {
    if (!letters_ || count() == 0) return;
    const std::vector<ThreadRow>& rows = letters_->threadRows();
    if (rows.empty()) {
        ui_.warning("Sort order THREAD must be chosen for this.", true);
        return;
    }
    // The fold belongs to the top of the thread, which stays listed and becomes current.
    auto top = static_cast<std::size_t>(sourceOf(current()));
    while (rows[top].parent >= 0) top = static_cast<std::size_t>(rows[top].parent);
    if (folded_.size() != rows.size()) folded_.assign(rows.size(), 0);
    folded_[top] = !folded_[top];
    // Must come before the list is rebuilt and searched: the letter under the cursor may be among
    // those just hidden, and findCurrent() goes by the letter list's current letter, not by the
    // old cursor position.
    letters_->setCurrent(static_cast<int>(top));
    rebuildListed();
    findCurrent();
    ui_.redrawState(true);
}

// Builds the window for the letters given to prepare(); without letters or an area list it does
// nothing. Sorting comes first, then filtering, and the box last, because its height depends on
// how many letters are listed.
void LetterListWindow::open() {
    AreaList* list = areas();
    if (!letters_ || !list) return;
    const bool sortMark = store_.getBool(Opt::DrawSortMark);
    // Sorting renumbers the letters, so it must run before the mask and the list are made from
    // their positions. The fold flags are indexed the same way and would land on other threads, so
    // they are dropped.
    if (sortedBy_ != sortOrder()) {
        sortedBy_ = sortOrder();
        letters_->sort(sortedBy_);
        folded_.clear();
    }
    const bool fullsize = store_.getBool(Opt::FullsizeLetterList);
    setPageScroll(store_.getBool(Opt::SmartScrollLetterList));
    const int lines = ui_.screen().lines(), columns = ui_.screen().columns();
    // On a screen of 80 by 25 this gives 74 columns and 14 lines, or 78 columns and 22 lines at
    // full size. The box adds 2 columns and 3 lines around them.
    const int w = columns - 6 + (fullsize ? 4 : 0);
    int h = lines - 11 + (fullsize ? 8 : 0);
    setGeometry(h, w);
    rebuildListed();
    // A filter that no letter here passes is dropped, so that an area with letters does not open
    // as an empty list.
    if (count() == 0 && filter()) clearFilter();
    if (count() < h) h = count();
    setGeometry(h, w);

    const std::string title =
        "Letters in " +
        (utf8Display() ? fitToCells(displayText(list->description(), list->textEncoding()), w - 15)
                       : fitText(displayText(list->description(), list->textEncoding()), w - 15));
    std::string trimmed = title;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    box_ = std::make_unique<ListBox>(fullsize ? lines : h + 3, w + 2, fullsize ? 0 : 2,
                                     (columns - w - 2) / 2, colorOf(Opt::LetterListBorder),
                                     trimmed.c_str(), colorOf(Opt::LetterListArea), 3, 2, 3);
    ShadowWindow& frame = box_->frame();
    frame.setAttr(colorOf(Opt::LetterListTopText));
    // Written over the same words of the box title, which was drawn in the colour of the area
    // name; after this just the name keeps that colour.
    frame.putText(0, 3, "Letters in ");

    areaColumn_ = inReplyArea() || inPersonalArea();
    frame.setAttr(colorOf(Opt::LetterListHeader));
    frame.putText(1, 1, headerLine(w));
    if (!areaColumn_ && sortMark) {
        const LetterColumns col = letterColumns(w, list->header().isNewsgroup());
        const int order = sortOrder();
        // Frame columns are one higher than line columns, since the header is put at column 1. The
        // mark stands right behind its title: "From" fills 12 to 15, so 16 follows. With from 16
        // and to 15, "Subject" starts at 45 and its mark at 52. The number's mark stands in front
        // of "Msg#" instead.
        const int column = order == SORT_BY_NUMBER     ? 3
                           : order == SORT_BY_LASTNAME ? 16
                           : order == SORT_BY_DATE     ? (dateShown(w, false) ? w - 10 : -1)
                                                       : 21 + col.from + col.to;
        // Without its column the date order has no mark.
        if (column >= 0) {
            frame.putByte(1, column, '(');
            frame.putByte(1, column + 1, 0x19);
            frame.putByte(1, column + 2, ')');
        }
    }
    frame.setAttr(colorOf(Opt::LetterListBorder));
    drawFilterMark(w);
    box_->stage(true);
    if (inReplyArea()) ui_.resetTranslation();
    forceRedraw();
    draw();
    syncCurrent();
}

void LetterListWindow::dropFilter() {
    if (filter()) clearFilter();
}

// The letters may have changed while the list, its count and the filter are the same, which the
// key cannot tell. Clearing it makes the filter run again. False means that nothing is left to
// show.
bool LetterListWindow::lettersReloaded() {
    maskKey_ = MaskKey{};
    rebuildListed();
    return count() > 0;
}

// Carries the window's cursor over to the letter list. Code that acts on the current letter, such
// as toggleStatus() and the letter view, reads it there, so this must follow each move of the
// cursor. findCurrent() goes the other way.
void LetterListWindow::syncCurrent() {
    if (letters_ && count() > 0) {
        clampPosition(count());
        letters_->setCurrent(sourceOf(current()));
    }
}

// Relies on the listed sources being in rising order and stops at the first one not before the
// current letter. With 0, 3 and 7 listed and letter 4 current, the cursor goes to the entry of 7.
// If none follows, the position runs past the end and is clamped.
void LetterListWindow::findCurrent() {
    if (!letters_) return;
    int position = 0;
    while (position < count() && sourceOf(position) < letters_->current()) ++position;
    setCurrent(position);
    clampPosition(count());
}

void LetterListWindow::enter() {
    if (!letters_ || count() == 0) return;
    syncCurrent();
    ui_.switchTo(State::LetterView);
}

void LetterListWindow::release() {
    letters_.reset();
    // The key contains the list's address, and a later list could be given the same one. Without
    // this the mask of the freed letters could be taken for that list's own.
    maskKey_ = MaskKey{};
    setListed({});
    folded_.clear();
    subjectOffset_ = 0;
    resetModes();
    viewer_.clear();
}

// Starts before the first entry because nextUnread() moves before it looks, so the first letter is
// tested too. If no letter is unread the search ends on the last one; that one being read shows
// the failure, and the cursor goes to the top.
void LetterListWindow::positionAfterOpen() {
    setCurrent(-1);
    forceRedraw();
    nextUnread();
    if (count() > 0 && current() == count() - 1 && letters_->header(sourceOf(current())).isRead())
        setCurrent(0);
    clampPosition(count());
    draw();
    syncCurrent();
}

void LetterListWindow::nextUnread() {
    if (!letters_ || count() == 0) return;
    // Moves at least once, so a repeated key leaves an unread letter instead of staying on it. The
    // search ends at the last entry even if that letter is read.
    do {
        move(ListMove::Down);
    } while (current() < count() - 1 && letters_->header(sourceOf(current())).isRead());
    draw();
    syncCurrent();
}

// Looks ahead without moving the cursor, unlike nextUnread(): if the rest of the thread is read,
// the cursor stays and a warning appears. Letters hidden by a filter or a fold are not found, as
// just the listed entries are searched.
void LetterListWindow::nextUnreadInThread() {
    if (!letters_ || count() == 0) return;
    const std::vector<ThreadRow>& rows = letters_->threadRows();
    if (rows.empty()) {
        ui_.warning("Sort order THREAD must be chosen for this.", true);
        return;
    }
    // The rows of one thread stand together; the shown rows keep their order.
    const auto row = [&rows, this](int i) { return rows[static_cast<std::size_t>(sourceOf(i))]; };
    const int thread = row(current()).thread;
    for (int i = current() + 1; i < count() && row(i).thread == thread; ++i) {
        if (letters_->header(sourceOf(i)).isRead()) continue;
        setCurrent(i);
        clampPosition(count());
        draw();
        syncCurrent();
        return;
    }
    ui_.warning("No unread letter further on in this thread.", true);
}

void LetterListWindow::previousUnread() {
    if (!letters_ || count() == 0) return;
    do {
        move(ListMove::Up);
    } while (current() > 0 && letters_->header(sourceOf(current())).isRead());
    draw();
    syncCurrent();
}

LetterListState LetterListWindow::saveState() const {
    return {netmailSort_, echoSort_, filter(), savedHeaderFilter_, headerFilter_};
}

// Has to run after prepare(), which sets both sort orders from the options and would overwrite the
// ones restored here.
void LetterListWindow::restoreState(const LetterListState& state) {
    netmailSort_ = state.netmailSort;
    echoSort_ = state.echoSort;
    savedHeaderFilter_ = state.savedHeaderFilter;
    headerFilter_ = state.headerFilter;
    restoreFilter(state.filter);
}

std::span<const KeyBinding> LetterListWindow::keyTable() const {
    if (inReplyArea()) return kReplyKeys;
    return kLetterKeys;
}

// The kind of filter is set before the question, because a list rebuilt with the new pattern must
// already know whether to search headers or bodies. If askFilter() returns false the former kind
// comes back; an empty filter resets the modes.
void LetterListWindow::filterKey(bool inHeaders) {
    savedHeaderFilter_ = headerFilter_;
    headerFilter_ = inHeaders;
    if (!askFilter()) {
        headerFilter_ = savedHeaderFilter_;
    } else if (!filter()) {
        resetModes();
    }
    ui_.redrawState(true);
}

// Flips one status bit of the letter list's current letter, so the cursor must have been synced,
// as handleKey() does. Nothing happens where the area does not support the bit or no letter is
// listed.
void LetterListWindow::toggleStatus(int mask) {
    const AreaList* list = areas();
    if (!list || (list->supportedStatus() & mask) == 0 || count() == 0) return;
    letters_->setStatusWord(letters_->statusWord() ^ mask);
    ui_.markLastreadChanged();
    // Comes after the change, so that the status goes to the letter the cursor was on. Pressing
    // the key again then treats the next letter.
    move(ListMove::Down);
    forceRedraw();
    draw();
    syncCurrent();
}

KeyResult LetterListWindow::handleKey(int key) {
    // This handler gets the key before the table does, with the current letter already synced. A
    // key it does not take goes on to the table as usual.
    if (composeKeys_ && letters_) {
        syncCurrent();
        if (composeKeys_(key) == KeyResult::Handled) return KeyResult::Handled;
    }
    const KeyBinding* b = findKey(keyTable(), key);
    if (!b || !letters_) return KeyResult::Ignored;
    syncCurrent();
    // A table entry whose action has no case here does nothing but still counts as handled, so the
    // key is not offered further.
    switch (b->action) {
        case LIST_MODE:
            // The letter list changes its own selection first; the window then copies it, and
            // findCurrent() puts the cursor back on the current letter or the next one still
            // listed.
            letters_->rebuild(true);
            rebuildListed();
            findCurrent();
            ui_.redrawState(true);
            break;
        case FILTER_BODIES:
            filterKey(false);
            break;
        case FILTER_HEADERS:
            filterKey(true);
            break;
        case SCROLL_RIGHT:
            // The longest subject of the area limits the offset, which is shared by all rows.
            // Shorter subjects run empty before the end is reached.
            if (const AreaList* list = areas(); list && subjectOffset_ < list->maxSubjectLength()) {
                ++subjectOffset_;
                forceRedraw();
                draw();
            }
            break;
        case SCROLL_LEFT:
            if (subjectOffset_ > 0) {
                --subjectOffset_;
                forceRedraw();
                draw();
            }
            break;
        case SAVE_REPLIES:
            if (saveRepliesNow(ui_)) ui_.redrawState(true);
            break;
        case TRANSLATION:
            ui_.toggleTranslation();
            break;
        case SORT_ORDER: {
            if (inPersonalArea()) break;
            // A reference, so that the step below changes the order of the current kind of area
            // and leaves the other alone. The letters are not sorted here: open() sees that the
            // order differs from sortedBy_ and sorts them then.
            int& order = areas() && areas()->hasFlag(AREA_NETMAIL) ? netmailSort_ : echoSort_;
            order = (order + 1) % SORT_ORDER_COUNT;
            viewer_.clear();
            ui_.redrawState(true);
            break;
        }
        case TOGGLE_READ:
            toggleStatus(STATUS_READ);
            break;
        case TOGGLE_MARK:
            toggleStatus(STATUS_MARKED);
            break;
        case PREVIOUS:
            previousUnread();
            break;
        case NEXT:
            nextUnread();
            break;
        case NEXT_IN_THREAD:
            nextUnreadInThread();
            break;
        case FOLD_THREAD:
            foldThread();
            break;
    }
    return KeyResult::Handled;
}

}  // namespace tessa
