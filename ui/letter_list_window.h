// The letter list: the letters of the current area with status marks, number, sender,
// recipient and subject; sorting, all/unread, filters in headers or bodies, marks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

#include "ui/list_pattern.h"
#include "ui/list_window.h"

namespace tessa {

class AreaList;
class Interface;
class LetterHeader;
class LetterList;
class LetterViewer;

// What the letter list keeps of itself while the letter view visits the reply area.
struct LetterListState {
    int netmailSort = 0;
    int echoSort = 0;
    std::optional<std::string> filter;
    bool savedHeaderFilter = true;
    bool headerFilter = true;
};

// Column widths of the From, To and Subject columns on a list WIDTH characters wide.
struct LetterColumns {
    int from, to, subject;
};
LetterColumns letterColumns(int width, bool newsgroup);

// One letter of the list on a UTF-8 terminal, WIDTH cells: the three MARKS, the NUMBER (none
// with AREACOLUMN, where FIRST is the area), the fields FIRST and SECOND, the SUBJECT behind its
// thread branch TREE, and DATE at the end of a list wide enough for it. The texts are UTF-8; each
// column is cut at whole clusters and padded to its cells.
struct LetterRow {
    std::string_view marks;
    int number = 0;
    std::string_view first, second, tree, subject, date;
};
std::string letterRowCells(const LetterRow& row, int width, bool newsgroup, bool areaColumn);

class LetterListWindow : public ListWindow {
  public:
    LetterListWindow(Interface& ui, Options& store, LetterViewer& viewer);
    ~LetterListWindow() override;

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    // Enter: the letter at the position opens in the letter view.
    void enter() override;
    // Leaving the list: the letters are let go, the modes and the sideways scroll reset.
    void release() override;
    void positionAfterOpen() override;
    std::span<const KeyBinding> keyTable() const override;
    void syncPosition() override { syncCurrent(); }

    // Takes the letters of a newly entered area; the sort orders come from the options again.
    void prepare(std::unique_ptr<LetterList> letters);
    LetterList* letters() const { return letters_.get(); }
    // Keys that write or keep letters go to KEYS first (letter composition), after the
    // position became the current entry; what it leaves Ignored is handled here.
    void setComposeKeys(std::function<KeyResult(int)> keys) { composeKeys_ = std::move(keys); }
    // The letters were read again (a reply added, changed or deleted): the filter mask is built
    // anew and the listed letters with it. Answers whether any letter is listed.
    bool lettersReloaded();
    // The letter at the position becomes the LetterList's current letter.
    void syncCurrent();
    // The position becomes that of the LetterList's current letter.
    void findCurrent();
    void nextUnread();
    // In thread order: the next unread letter below the current one in its thread, else a
    // warning.
    void nextUnreadInThread();
    // In thread order: folds the current letter's thread to its top letter, or unfolds it.
    void foldThread();
    void previousUnread();
    void resetModes() { headerFilter_ = savedHeaderFilter_ = true; }

    LetterListState saveState() const;
    void restoreState(const LetterListState& state);

    // The sort order of the current area.
    int sortOrder() const;
    bool areaColumn() const { return areaColumn_; }
    int subjectOffset() const { return subjectOffset_; }
    // The column header line of a list WIDTH characters wide.
    std::string headerLine(int width) const;

  protected:
    int sourceCount() const override;
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;
    void rebuildListed() override;

  private:
    AreaList* areas() const;
    bool inReplyArea() const;
    bool inPersonalArea() const;
    // The three text fields shown for letter SOURCE, not yet translated.
    void fields(int source, std::string& first, std::string& second, std::string& third) const;
    // The same fields as views into the letter and its area list; SCRATCH holds a sender's
    // address when the letter names no sender.
    void fieldViews(int source, std::string& scratch, std::string_view& first,
                    std::string_view& second, std::string_view& third) const;
    // PATTERN made ready for letters in Latin-1 (LATIN1) or the IBM set, their bytes translated
    // to the display charset; kept while the same pattern is tested again.
    const ListMatcher& matcherFor(std::string_view pattern, bool latin1) const;
    // The same for a UTF-8 terminal: PATTERN tested in Unicode.
    const FieldMatcher& unicodeMatcherFor(std::string_view pattern) const;
    // formatSource and sourceMatches on a UTF-8 terminal.
    std::string formatCells(int source, int width) const;
    bool fieldsMatchUnicode(int source, std::string_view pattern) const;
    // The encoding of the first field of letter H: the area's set in the area column.
    TextEncoding firstEncoding(const LetterHeader& h) const;
    // One list line WIDTH wide: the marks, the number, fields A, B and the subject C, and on a
    // list wide enough the DATE at its end.
    std::string format(int source, int width, char m1, char m2, char m3, int number,
                       const std::string& a, const std::string& b, const std::string& c,
                       std::string_view date = {}) const;
    void filterKey(bool inHeaders);
    void toggleStatus(int mask);

    Interface& ui_;
    Options& store_;
    LetterViewer& viewer_;
    std::unique_ptr<LetterList> letters_;
    int echoSort_ = 0, netmailSort_ = 0;
    bool headerFilter_ = true, savedHeaderFilter_ = true;
    bool areaColumn_ = false;
    int subjectOffset_ = 0;
    std::vector<unsigned char> mask_;
    // What the mask was built for: a body filter reads every letter, so it is built again only
    // when the filter, its mode, the letters, their number or their order changed. A reload that
    // keeps the number (a reply stored again) goes through lettersReloaded.
    struct MaskKey {
        std::optional<std::string> filter;
        bool headers = true;
        const LetterList* letters = nullptr;
        int count = 0;
        int order = -1;
        bool operator==(const MaskKey&) const = default;
    };
    MaskKey maskKey_;
    std::function<KeyResult(int)> composeKeys_;
    int sortedBy_ = -1;
    // By thread-order row: the thread of that top letter is folded.
    std::vector<unsigned char> folded_;
    bool building_ = false;
    // What matcherFor made last: the pattern, the display charset and a matcher per charset.
    struct Matchers {
        std::string pattern;
        int display = -1;
        std::optional<ListMatcher> forCharset[2];
    };
    mutable Matchers matchers_;
    mutable std::optional<std::string> unicodePattern_;
    mutable bool unicodeToggled_ = false;
    mutable std::optional<FieldMatcher> unicodeMatcher_;
};

}  // namespace tessa
