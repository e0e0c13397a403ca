// The reply box: the header fields of a letter (from, to, address, subject and status toggles)
// edited one after another before the editor runs.
#include "ui/reply_box.h"

#include <memory>

#include "app/text_utils.h"

#include "core/letter_header.h"

#include "ui/color_scheme.h"
#include "ui/dialog_boxes.h"
#include "ui/dialogs.h"
#include "ui/interface.h"
#include "ui/keys.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tessa {
namespace {

// Edits the header fields of a letter row by row in a box over the screen. runReplyBox makes one
// row per field, pointing into the caller's ReplyFields, and starts at the row firstReplyField
// picks. Each pass of its loop edits a copy of one row, then stores it, checks it and moves on.
// statusToggles gives the list used to draw the status row, fill its help box and write the flags
// back. The flags change only when Enter on the last row ends the loop, while texts are stored as
// each row is edited.
constexpr int kValueColumn = 8;

// One row of the box.
struct Row {
    ReplyField field;
    const char* label;
    // Points into the caller's ReplyFields, so an address book choice written to the fields shows
    // at the next draw without touching the rows.
    std::string* text;
    int maxLen;
};

}  // namespace

std::vector<StatusToggle> statusToggles(const ReplyBoxSpec& spec) {
    switch (spec.toggles) {
        case ReplyBoxSpec::Toggles::Netmail:
            // The keys are control codes, the place of the letter in the alphabet: Ctrl-C is 3,
            // Ctrl-K is 11, Ctrl-R is 18.
            return {{3, "Crash", ATTR_CRASH, "Ctrl-C: Crash"},
                    {4, "Direct", ATTR_DIRECT, "Ctrl-D: Direct"},
                    {6, "w/File", ATTR_FILE, "Ctrl-F: File Attached"},
                    {11, "K/Sent", ATTR_KILL_SENT, "Ctrl-K: Kill when Sent"},
                    {8, "Hold", ATTR_HOLD, "Ctrl-H: Hold for Pickup"},
                    {18, "F/Req", ATTR_FILE_REQUEST, "Ctrl-R: Request a File"}};
        case ReplyBoxSpec::Toggles::Private:
            return {{16, "Pvt", ATTR_PRIVATE, "Ctrl-P: Private"}};
        case ReplyBoxSpec::Toggles::None:
            break;
    }
    return {};
}

ReplyField firstReplyField(const ReplyBoxSpec& spec, const ReplyFields& fields) {
    if (fields.to.empty()) return ReplyField::To;
    if (spec.netmail && fields.address.empty()) return ReplyField::Address;
    return ReplyField::Subject;
}

bool runReplyBox(Interface& ui, Options& store, const ReplyBoxSpec& spec, ReplyFields& fields,
                 const std::function<std::optional<AddressPick>()>& lookUp) {
    std::vector<Row> rows = {
        {ReplyField::From, "From:", &fields.from, spec.nameLength},
        {ReplyField::To, spec.newsgroup ? "  In:" : "  To:", &fields.to, spec.nameLength}};
    if (spec.netmail)
        rows.push_back({ReplyField::Address, "Addr:", &fields.address, spec.internet ? 99 : 23});
    rows.push_back({ReplyField::Subject, "Subj:", &fields.subject, spec.subjectLength});
    const std::vector<StatusToggle> toggles = statusToggles(spec);
    // Rows count from 1 inside the border, so the status row follows the last field: 5 with the
    // four netmail fields. 0 means there is no status row.
    const int statRow = toggles.empty() ? 0 : static_cast<int>(rows.size()) + 1;
    const int boxRows = static_cast<int>(rows.size()) + (toggles.empty() ? 0 : 1);

    ToggleBar bar{statRow, kValueColumn, {}};
    // The bar keeps the order of the toggles list; the loop that writes the flags back pairs the
    // two by index.
    for (const StatusToggle& t : toggles)
        bar.toggles.push_back({t.key, t.label, (fields.flags & t.bit) != 0, -1});

    int lines = 0, columns = 0;
    const Attr border = colorOf(Opt::ReplyBoxBorder), label = colorOf(Opt::ReplyBoxDescription),
               value = colorOf(Opt::ReplyBoxText), input = colorOf(Opt::ReplyBoxInput);
    // The boxes stay in front when the terminal changes its size during an edit; between two
    // fields they are made again for the new size.
    std::unique_ptr<ShadowWindow> box, help;
    // Declared after the boxes, so that on return they are destroyed before the windows they were
    // made from; closeBoxes keeps the same order.
    std::optional<Screen::Overlay> boxOverlay, helpOverlay;
    auto closeBoxes = [&] {
        helpOverlay.reset();
        boxOverlay.reset();
        help.reset();
        box.reset();
    };
    auto draw = [&] {
        closeBoxes();
        lines = ui.screen().lines();
        columns = ui.screen().columns();
        box = std::make_unique<ShadowWindow>(boxRows + 2, columns - 2, lines / 2 - 5, 1, border,
                                             nullptr, 0, 3, ui.shadows());
        // Repeats the position given to the box above, worked out from the current screen size;
        // the two formulas must stay the same.
        boxOverlay.emplace(*box, [&ui] { return std::pair(ui.screen().lines() / 2 - 5, 1); });
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            box->setAttr(label);
            box->putText(r, 2, rows[i].label);
            box->setAttr(value);
            box->putText(r, kValueColumn, *rows[i].text, rows[i].maxLen);
        }
        if (statRow) {
            box->setAttr(label);
            box->putText(statRow, 2, "Stat:");
        }
        box->present();
        if (!toggles.empty()) {
            const int helpRows = static_cast<int>(toggles.size()) + 2;
            help = std::make_unique<ShadowWindow>(
                helpRows, 27, lines / 2 - 3 + statRow, 6, colorOf(Opt::ReplyBoxHelpText),
                "Message Status Flags", colorOf(Opt::ReplyBoxBorder), 3, ui.shadows());
            for (std::size_t i = 0; i < toggles.size(); ++i)
                help->putText(static_cast<int>(i) + 1, 2, toggles[i].help);
            help->present();
            helpOverlay.emplace(*help, [&ui, statRow] {
                return std::pair(ui.screen().lines() / 2 - 3 + statRow, 6);
            });
        }
    };
    draw();

    const ReplyField first = firstReplyField(spec, fields);
    // The search needs no end test: From, To and Subject are in every set of rows, and Address is
    // asked for only in netmail, where it has a row.
    std::size_t at = 0;
    while (rows[at].field != first) ++at;
    const bool pos1 = store.getBool(Opt::Pos1Input);
    for (;;) {
        // lines and columns hold the size of the last draw. The state beneath is redrawn first,
        // then the boxes on top of it.
        if (lines != ui.screen().lines() || columns != ui.screen().columns()) {
            closeBoxes();
            ui.redrawState(false);
            draw();
        }
        Row& row = rows[at];
        box->setAttr(border);
        if (row.field != ReplyField::From) {
            box->putText(boxRows + 1, columns - 23, " ? for addressbook ");
        } else {
            box->box();
        }
        // Editing a copy leaves the field as it was when the user presses Esc or types "?".
        std::string text = *row.text;
        const int result =
            lineEdit(*box, static_cast<int>(at) + 1, kValueColumn, text, row.maxLen, input, value,
                     pos1, bar.toggles.empty() ? nullptr : &bar, nullptr, [&ui] { ui.runShell(); });
        if (result == EDIT_ESCAPE) return false;
        cleanText(text);
        // Tested before the text is stored, so the "?" never ends up in the field. In the From row
        // it is ordinary text.
        if (row.field != ReplyField::From && text == "?") {
            std::optional<AddressPick> pick = lookUp();
            if (pick) {
                const bool utf8 = ui.screen().utf8();
                fields.to = cutToBytes(pick->name, static_cast<std::size_t>(spec.nameLength), utf8);
                if (spec.netmail)
                    fields.address =
                        normalizeAddress(pick->address, spec.internet).value_or(pick->address);
                // A subject that is already there, such as that of a reply, wins over the one from
                // the address book.
                if (fields.subject.empty())
                    fields.subject = cutToBytes(pick->subject,
                                                static_cast<std::size_t>(spec.subjectLength), utf8);
                // Goes on from the row where "?" was typed: from To to Address in netmail, else to
                // Subject. On the last row it stays.
                if (at + 1 < rows.size()) ++at;
            }
            draw();
            continue;
        }
        *row.text = text;
        // A row cannot be left while empty, not even upwards; only Esc, handled above, gets out.
        if (text.empty()) continue;
        if (row.field == ReplyField::Address) {
            std::optional<std::string> normal = normalizeAddress(text, spec.internet);
            // The rejected text is already stored in the row, so the next pass offers it again for
            // correction.
            if (!normal) {
                dialogs().warning("Invalid address", false);
                draw();
                continue;
            }
            *row.text = *normal;
            box->setAttr(value);
            // The normalized address can be shorter than what was typed, so the old text is
            // cleared first.
            box->clearLine(static_cast<int>(at) + 1, kValueColumn);
            box->putText(static_cast<int>(at) + 1, kValueColumn, *row.text, row.maxLen);
        }
        const bool last = at + 1 == rows.size();
        // Any other key that ends the edit on the last row keeps the user there, or moves one row
        // up for EDIT_UP.
        if (result == EDIT_ENTER && last) break;
        if (result == EDIT_UP) {
            if (at > 0) --at;
        } else if (!last) {
            ++at;
        }
    }
    // Only the bits that have a toggle are set or cleared; other flags of the letter pass through
    // unchanged.
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        if (bar.toggles[i].on) {
            fields.flags |= toggles[i].bit;
        } else {
            fields.flags &= ~toggles[i].bit;
        }
    }
    return true;
}

}  // namespace tessa
