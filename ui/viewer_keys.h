// Keys as data for the letter view and the ANSI view: for each a table that the view's key
// handler and its help box read (for the letter view also the composition keys).
#pragma once

#include <span>

#include "ui/key_binding.h"

namespace tessa {

// What a key of the letter view does.
enum class ViewAction {
    None,  // explained in the help only: the interface handles the key
    ClockTick,
    Rot13,
    Kludges,
    ClockMode,
    Translation,
    QuotedPrintable,
    ToggleRead,
    ToggleMark,
    AddressBook,
    AnsiView,
    SaveReplies,
    Jump,
    LineDown,
    LineUp,
    PageDown,
    PageUp,
    Top,
    Bottom,
    PageOrNext,
    NextLetter,
    PreviousLetter,
    NextSubject,
    Parts,
    // The keys that write or keep letters, carried out by letter composition.
    Reply,
    ReplyToAddressee,
    ReplyElsewhere,
    NetmailReply,
    NewLetter,
    Forward,
    Taglines,
    OfferTagline,
    Print,
    Save,
    EditHeader,
    EditBody,
    MoveToArea,
    Kill,
};

// Whether ACTION belongs to letter composition.
constexpr bool isComposeAction(ViewAction action) {
    return action >= ViewAction::Reply;
}

// In which areas a key works: everywhere, outside the reply area, or in the reply area only.
enum class ViewArea { Both, Reading, Replies };

// The column of the help box a key's line stands in: the keys of the view on the left, the
// moves on the right, search beside them, the clock and the save key at the top right.
enum class HelpColumn { Left, Right, Search, Corner };

// One key of the letter view: the key code (-1 for a line of the help box that is left empty),
// its action, where it works, its line in the help box (null for none) and the condition under
// which that line is shown. Within a column the lines follow the table's order.
struct ViewerKey {
    int key;
    ViewAction action;
    ViewArea area;
    const char* help;
    HelpColumn column;
    BarCondition condition;
};

// The letter view's table.
std::span<const ViewerKey> viewerKeys();

// Whether entry K applies in the reply area (REPLYAREA) or in the other areas.
constexpr bool appliesIn(const ViewerKey& k, bool replyArea) {
    return k.area == ViewArea::Both || (k.area == ViewArea::Replies) == replyArea;
}

// The action of KEY in the reply area (REPLYAREA) or in the other areas; None for keys without
// one there.
ViewAction viewerAction(int key, bool replyArea);

// What a key of the ANSI view does.
enum class AnsiAction {
    None,
    LineDown,
    LineUp,
    PageDown,
    PageUp,
    Top,
    Bottom,
    Translation,
    Animate
};

// One key of the ANSI view: the key code (-1 for an empty line of the help box), its action
// (None for keys the interface handles) and its line of the help box, which take the rows from
// the first in the table's order (null: no line).
struct AnsiKey {
    int key;
    AnsiAction action;
    const char* help;
};

// The ANSI view's table.
std::span<const AnsiKey> ansiKeys();

// The action of KEY in the ANSI view.
AnsiAction ansiAction(int key);

}  // namespace tessa
