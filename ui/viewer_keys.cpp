// Keys as data for the letter view and the ANSI view: for each a table that the view's key
// handler and its help box read (for the letter view also the composition keys).
#include "ui/viewer_keys.h"

#include "ui/keys.h"

namespace tessa {
namespace {

// Finds the action for a key by scanning a constant table from the top, and hands out the same
// table as a span from which a help box can be drawn. A row with a null help text works as a key
// without a help line, while a row with action None gives at most a help line and yields nothing
// in the lookup. For the letter view the reply-area flag also decides which rows count, so one key
// can have two meanings. The tables are constant and last as long as the program, so the functions
// need no set-up and no order of calls.
constexpr int kCtrlE = 5;
// A control key sends the low five bits of its letter: 'T' is 84, and 84 & 31 is 20; 'E' is 69,
// which gives 5.
constexpr int kCtrlT = 20;
// Rows with this code only take up a line of the help box. Their action is None, so the lookups
// pass over them even when asked for -1.
constexpr int kGap = -1;

using A = ViewAction;
using W = ViewArea;
using C = HelpColumn;
// The condition concerns the help line alone: viewerAction does not read it, so '!' gives
// SaveReplies whether or not its line is shown.
constexpr BarCondition kAlways = BarCondition::Always;

// The order counts twice: help lines follow it within a column, and viewerAction takes the first
// row that fits. A key may have two actions only if their areas do not overlap, as with 'D'
// (ReplyElsewhere in Reading, MoveToArea in Replies); otherwise the later row is never reached.
// Letters are compared exactly, so 'k' does not find the row of 'K'.
constexpr ViewerKey kViewerKeys[] = {
    // The view's own keys and the composition keys, in the order of the help box's left column.
    {'#', A::Rot13, W::Both, " #: rot13 decryption", C::Left, kAlways},
    {'=', A::QuotedPrintable, W::Both, " =: quoted-printable decoding", C::Left, kAlways},
    {'A', A::AddressBook, W::Both, " A: Addressbook", C::Left, kAlways},
    {'C', A::Translation, W::Both, " C: toggle Character set translation", C::Left, kAlways},
    {kGap, A::None, W::Replies, "", C::Left, kAlways},
    {kGap, A::None, W::Replies, "", C::Left, kAlways},
    {'D', A::ReplyElsewhere, W::Reading, " D: reply to Different area", C::Left, kAlways},
    {'D', A::MoveToArea, W::Replies, " D: move to Different area", C::Left, kAlways},
    {'E', A::NewLetter, W::Reading, " E: Enter letter to area", C::Left, kAlways},
    {'E', A::EditHeader, W::Replies, " E: Edit letter header", C::Left, kAlways},
    {kCtrlE, A::EditBody, W::Replies, "^E: Edit letter body", C::Left, kAlways},
    {'F', A::Forward, W::Reading, " F: Forward letter to area", C::Left, kAlways},
    {'J', A::Jump, W::Reading, " J: Jump to replies", C::Left, kAlways},
    {'J', A::Jump, W::Replies, " J: return from Jump to replies", C::Left, kAlways},
    {'K', A::Kill, W::Replies, " K: Kill letter", C::Left, kAlways},
    {key::Delete, A::Kill, W::Replies, nullptr, C::Left, kAlways},
    {'M', A::ToggleMark, W::Reading, " M: Mark/unmark letter", C::Left, kAlways},
    {'N', A::NetmailReply, W::Reading, " N: Netmail reply", C::Left, kAlways},
    {'O', A::ReplyToAddressee, W::Reading, " O: reply to Original sender", C::Left, kAlways},
    {'R', A::Reply, W::Reading, " R: Reply to letter", C::Left, kAlways},
    {'T', A::Taglines, W::Reading, " T: Tagline management", C::Left, kAlways},
    {kCtrlT, A::OfferTagline, W::Reading, "^T: get Tagline from letter", C::Left, kAlways},
    {'U', A::ToggleRead, W::Reading, " U: Unread/read toggle", C::Left, kAlways},
    {kGap, A::None, W::Replies, "", C::Left, kAlways},
    {kGap, A::None, W::Replies, "", C::Left, kAlways},
    {'P', A::Print, W::Both, " P: Print letter", C::Left, kAlways},
    {'S', A::Save, W::Both, " S: Save letter", C::Left, kAlways},
    {'V', A::AnsiView, W::Both, " V: ANSI Viewer", C::Left, kAlways},
    {'X', A::Kludges, W::Both, " X: toggle kludge line display", C::Left, kAlways},
    {'Q', A::None, W::Both, " Q: Back to letter list", C::Left, kAlways},
    // Moving through the letter and the area.
    {key::Up, A::LineUp, W::Both, "    Up: Up one line", C::Right, kAlways},
    {key::Down, A::LineDown, W::Both, "  Down: Down one line", C::Right, kAlways},
    {key::PageUp, A::PageUp, W::Both, "  PgUp: Up one screen", C::Right, kAlways},
    {key::PageDown, A::PageDown, W::Both, "  PgDn: Down one screen", C::Right, kAlways},
    {key::Home, A::Top, W::Both, "  Home: Start of letter", C::Right, kAlways},
    {key::End, A::Bottom, W::Both, "   End: End of letter", C::Right, kAlways},
    {key::LowerLeft, A::Bottom, W::Both, nullptr, C::Right, kAlways},
    {kGap, A::None, W::Both, "", C::Right, kAlways},
    {key::Right, A::NextLetter, W::Both, " Right: Next letter", C::Right, kAlways},
    {key::Left, A::PreviousLetter, W::Both, "  Left: Previous letter", C::Right, kAlways},
    {key::Enter, A::NextLetter, W::Both, " Enter: Next letter", C::Right, kAlways},
    {kGap, A::None, W::Both, "", C::Right, kAlways},
    {' ', A::PageOrNext, W::Both, " Space: Page through area", C::Right, kAlways},
    {key::Tab, A::NextSubject, W::Both, "   Tab: Next subject", C::Right, kAlways},
    // Search, which the interface runs, and the parts window below it.
    {'/', A::None, W::Both, " /: Search", C::Search, kAlways},
    {'.', A::None, W::Both, " .: Find next", C::Search, kAlways},
    {'I', A::Parts, W::Both, " I: MIME parts", C::Search, kAlways},
    // The clock and the replies.
    {':', A::ClockMode, W::Both, ":: change clock mode", C::Corner, kAlways},
    {'!', A::SaveReplies, W::Both, "!: save replies now", C::Corner, BarCondition::RepliesChanged},
    // The time-out of the timed key read while a clock runs.
    {key::None, A::ClockTick, W::Both, nullptr, C::Left, kAlways},
};

// Each row with a help text, even an empty one, takes a line of the box; the null ones for space
// and LowerLeft take none. Counted so, the row kept for the heading is the 14th line, and a line
// added or removed above it shifts that place.
constexpr AnsiKey kAnsiKeys[] = {
    {'/', AnsiAction::None, " /: Search"},
    {'.', AnsiAction::None, " .: Find next"},
    {kGap, AnsiAction::None, ""},
    {'C', AnsiAction::Translation, " C: toggle Character set translation"},
    {'V', AnsiAction::Animate, " V: animate"},
    {kGap, AnsiAction::None, ""},
    {key::Up, AnsiAction::LineUp, "   Up: Up one line"},
    {key::Down, AnsiAction::LineDown, " Down: Down one line"},
    {key::PageUp, AnsiAction::PageUp, " PgUp: Up one screen"},
    {key::PageDown, AnsiAction::PageDown, " PgDn: Down one screen"},
    {' ', AnsiAction::PageDown, nullptr},
    {key::Home, AnsiAction::Top, " Home: Start of text"},
    {key::End, AnsiAction::Bottom, "  End: End of text"},
    {key::LowerLeft, AnsiAction::Bottom, nullptr},
    {kGap, AnsiAction::None, ""},
    // The row of the heading "Only when viewing bulletins:".
    {kGap, AnsiAction::None, ""},
    {key::Right, AnsiAction::None, " Right: Next bulletin"},
    {key::Left, AnsiAction::None, "  Left: Previous bulletin"},
    {key::Enter, AnsiAction::None, " Enter: Next bulletin"},
    {kGap, AnsiAction::None, ""},
    {'Q', AnsiAction::None, " Q: Back to letter/bulletins"},
};

}  // namespace

std::span<const AnsiKey> ansiKeys() {
    return kAnsiKeys;
}

AnsiAction ansiAction(int key) {
    for (const AnsiKey& k : kAnsiKeys) {
        // Rows without an action are passed over instead of ending the search, so a help-only row
        // cannot hide a later row that gives the same key an action.
        if (k.key == key && k.action != AnsiAction::None) return k.action;
    }
    // Unknown keys and help-only ones such as 'Q' or Right both end here, so the result does not
    // tell them apart.
    return AnsiAction::None;
}

std::span<const ViewerKey> viewerKeys() {
    return kViewerKeys;
}

ViewAction viewerAction(int key, bool replyArea) {
    for (const ViewerKey& k : kViewerKeys) {
        // For 'E' in the reply area the NewLetter row fails because it is for Reading, and the row
        // after it gives EditHeader; elsewhere the first of the two already fits.
        if (k.key == key && k.action != ViewAction::None && appliesIn(k, replyArea))
            return k.action;
    }
    // A key used outside its area also ends here, such as 'K' when replyArea is false.
    return ViewAction::None;
}

}  // namespace tessa
