// The letter view: the header box, the letter's display lines and the status line; scrolling,
// search, moving between letters and the display toggles.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

#include "ui/letter_lines.h"
#include "ui/letter_list_window.h"
#include "ui/state_view.h"
#include "ui/viewer_keys.h"
#include "ui/window.h"

namespace tessa {

class AnsiViewer;
class AreaList;
class AreaListWindow;
class Interface;
class LetterHeader;
class LetterList;
class LetterListWindow;
class NetAddress;
class PartsWindow;

// Results of LetterViewer::search.
enum ViewSearch : int { VIEW_FOUND = 0, VIEW_NO_MATCH = 1, VIEW_STOPPED = 2 };

// A name field of the header box: NAME without a leading blank and, when given, ADDRESS behind
// it (", address" for a Fidonet address, " <address>" for an Internet one), all within MAXLEN
// characters; the address is cut to fit, and left out when no room remains. With CELLS the texts
// are UTF-8 and MAXLEN counts cells, cut at whole clusters; else bytes.
std::string personField(std::string_view name, std::string_view address, bool internet, int maxLen,
                        bool cells = false);

// The status line of the letter view on a screen COLUMNS wide: " TAG in: PLACE" for the reply
// and the personal area, else " DESCRIPTION", padded or cut, then " F1 or ? - Help ". With
// CELLS the texts are UTF-8 and are cut and padded by cells; else bytes.
std::string viewStatusLine(int columns, bool listsOtherAreas, std::string_view tag,
                           std::string_view place, bool cells = false);

// The clock text of MODE ('T' local time, 'E' elapsed since START) at NOW; empty for Off.
std::string clockText(char mode, std::time_t now, std::time_t start);

// The subject behind any leading "Re: " prefixes (either case).
std::string_view subjectWithoutRe(std::string_view subject);

class LetterViewer : public StateView {
  public:
    LetterViewer(Interface& ui, Options& store);
    ~LetterViewer() override;

    // The letter list whose letters are shown and the ANSI viewer of the key V.
    void connect(LetterListWindow* letters, AreaListWindow* areas, AnsiViewer* ansi) {
        letterWindow_ = letters;
        areaWindow_ = areas;
        ansi_ = ansi;
    }

    void open(bool fromList) override;
    void close() override;
    KeyResult handleKey(int key) override;
    void resetSearch() override;
    // Finds the next line that matches TEXT; "No further matches" when none does.
    void searchNext(std::string_view text) override;

    // Shows the current letter: 0 keeps the position, 1 goes to the top, 2 opens the letter as
    // new (marks it read).
    void show(int mode);
    ViewSearch search(std::string_view pattern);
    // Forgets the letter and its lines (the letter list was left).
    void clear();
    // Ends the visit to the reply area that J started: with RESTORE the letter list and the
    // letter it was left at come back.
    void lettersLeft(bool mayReturn) override { returnFromReplies(mayReturn); }
    void returnFromReplies(bool restore);
    bool jumpActive() const { return jumpActive_; }
    // The parts window that the key I opens over the view.
    void setParts(PartsWindow* parts) { parts_ = parts; }
    // The actions that write or keep letters go to KEYS (letter composition).
    void setComposeKeys(std::function<KeyResult(ViewAction)> keys) {
        composeKeys_ = std::move(keys);
    }
    // The letter text is fetched again on the next show (another letter's text was read).
    void forgetBody() { bodyValid_ = false; }

    // Builds the display lines of the current letter for WIDTH columns.
    void buildLines(int width);
    const std::vector<ViewLine>& lines() const { return lines_; }
    int top() const { return top_; }
    int textHeight() const { return textHeight_; }
    int foundLine() const { return foundLine_; }
    const std::vector<unsigned char>& marks() const { return marks_; }
    // On a UTF-8 terminal: the hits on the found line as byte ranges of its shown text.
    struct Hit {
        std::size_t from, length;
        bool operator==(const Hit&) const = default;
    };
    const std::vector<Hit>& hits() const { return hits_; }
    const std::string& tagline() const { return tagline_; }
    bool rot13() const { return rot13_; }
    bool showKludges() const { return showKludges_; }

  private:
    // search on a UTF-8 terminal: lines tested in Unicode, ignoring case.
    ViewSearch searchUtf8(std::string_view pattern);
    LetterList* letters() const;
    AreaList* areas() const;
    bool inReplyArea() const;
    void fetchBody();
    void drawHeader();
    void drawLineCounter();
    void drawClock(bool force);
    void drawStatus();
    void drawRow(int row);
    void drawText();
    // Moves the text for one of the scrolling actions; other actions change nothing.
    void scroll(ViewAction move);
    // Opens the next (DIRECTION 1) or previous (-1) letter; at the end the view is left and
    // the area list moves on with KEY.
    void nextLetter(int direction, int key);
    // Tab: the next letter until the subject, without "Re: ", changes.
    void nextSubject();
    void toggleStatus(int mask);
    void jumpToReplies();

    Interface& ui_;
    Options& store_;
    LetterListWindow* letterWindow_ = nullptr;
    AreaListWindow* areaWindow_ = nullptr;
    AnsiViewer* ansi_ = nullptr;
    PartsWindow* parts_ = nullptr;

    std::string body_;
    bool bodyValid_ = false;
    std::vector<ViewLine> lines_;
    // What the lines were built from.
    struct BuildKey {
        int area = -1, letter = -1, width = 0;
        bool kludges = false, rot13 = false, latin1 = false, consoleLatin1 = false, toggled = false,
             utf8 = false, decoded = true;
        bool operator==(const BuildKey&) const = default;
    };
    BuildKey built_;
    int cachedArea_ = -1, cachedLetter_ = -1;
    std::string tagline_;
    bool showKludges_;
    bool rot13_ = false;
    // Letters are shown decoded (MIME parts, quoted-printable, base64); the key '=' shows them
    // as they were sent instead.
    bool decoded_ = true;
    bool maxScroll_;
    int textHeight_ = 0;
    std::unique_ptr<Window> headerWindow_, textWindow_, statusWindow_;
    int top_ = 0;
    int searchLine_ = -1, foundLine_ = -1;
    std::vector<unsigned char> marks_;
    std::vector<Hit> hits_;
    bool wasUnread_ = false;
    std::time_t clockStamp_ = 0;
    std::function<KeyResult(ViewAction)> composeKeys_;
    // The visit to the reply area (J): where the reader came from.
    bool jumpActive_ = false;
    struct Jump {
        int area = 0;
        LetterListState letters;
        int letter = 0;
        int top = 0;
        std::optional<std::string> skipLetterList;
    };
    Jump jump_;
};

// The hits of the viewer search PATTERN in TEXT (UTF-8), found as UnicodeMatcher finds them,
// each from its first byte to the end of the first whole cluster that completes it; a negated
// pattern marks the whole text.
std::vector<LetterViewer::Hit> searchHits(std::string_view text, std::string_view pattern);

}  // namespace tessa
