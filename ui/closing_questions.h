// The questions asked when an area list is left: last-read pointers, area marks and replies.
#pragma once

#include "app/options.h"

#include "ui/dialogs.h"
#include "ui/interface_state.h"
#include "ui/mail_service.h"

namespace tessa {

// What changed since the service was opened, and the list it was opened from (packets, files,
// the reply manager, or the service list for the demo).
struct ClosingState {
    State returnState = State::None;
    bool lastreadChanged = false;
    bool marksChanged = false;
    bool repliesChanged = false;
};

// Saves (or asks about) the read statuses and the area marks. False when the user cancelled
// or the closing must not go on; the caller then keeps the service open. A failed save
// switches its automatic-save option off for the rest of the run.
bool saveStatus(ClosingState& state, MailService& mail, Dialogs& ask, Options& store);

// Saves (or asks about) changed replies. False when the service must stay open.
bool saveReplies(ClosingState& state, MailService& mail, Dialogs& ask, Options& store);

}  // namespace tessa
