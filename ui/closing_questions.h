// The questions asked when an area list is left: last-read pointers, area marks and replies.
#pragma once

#include "app/options.h"

#include "ui/dialogs.h"
#include "ui/mail_service.h"

namespace tessa {

// What changed since the service was opened, and where it was opened from (2 packet list,
// 3 file list, 4 reply manager, 1 the demo).
struct ClosingState {
    int returnState = 0;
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
