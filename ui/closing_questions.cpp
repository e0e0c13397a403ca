// The questions asked when an area list is left: last-read pointers, area marks and replies.
#include "ui/closing_questions.h"

#include <string>

namespace tessa {
namespace {

// Settles unsaved changes before a service closes, by storing them or asking first. Both functions
// return true when the closing may go on. An automatic-save option that is on stands in for a yes,
// and a changed flag in the state is cleared once its data is stored, so a retry after a false
// return does not store it again.
constexpr int YES = 1, CANCEL = -1;

}  // namespace

bool saveStatus(ClosingState& state, MailService& mail, Dialogs& ask, Options& store) {
    bool cancelled = false;
    if ((state.returnState == State::Packets || state.returnState == State::Files) &&
        state.lastreadChanged) {
        const int answer =
            store.getBool(Opt::SaveLastreadPointers) ? YES : ask.ask("Save lastread pointers?");
        if (answer == YES) {
            const SaveOutcome saved = mail.saveReadStatus();
            if (saved != SaveOutcome::Stored) {
                // The driver's reason where it gave one: locked, changed, disk full ...
                const std::string why = mail.errorText();
                ask.warning(why.empty() ? "Unable to save lastread pointers!" : why, true);
                // With the option off, a further attempt asks first, which gives the user the
                // chance to say no.
                store.set(Opt::SaveLastreadPointers, nullptr);
                // Nothing stored keeps the service open; a refusing driver lets it close.
                if (saved == SaveOutcome::Failed) cancelled = true;
            } else if (state.returnState == State::Packets) {
                mail.updatePacketStatistics();
            }
        } else if (answer == CANCEL) {
            cancelled = true;
        }
        // A no and a refused save clear the flag as well, so a retry does not raise the question
        // again.
        if (!cancelled) state.lastreadChanged = false;
    } else if (state.returnState == State::Packets) {
        mail.updatePacketStatistics();
    }
    if (cancelled) return false;

    if (!mail.isDemo() && state.marksChanged) {
        const int answer = store.getBool(Opt::SaveAreaMarks) ? YES : ask.ask("Save area marks?");
        if (answer == YES) {
            if (!mail.saveAreaMarks()) {
                ask.warning("Unable to save area marks!", true);
                store.set(Opt::SaveAreaMarks, nullptr);
                // The read statuses are settled by now and their flag is cleared, so the next
                // attempt asks only about the marks.
                return false;
            }
        } else if (answer == CANCEL) {
            return false;
        }
        state.marksChanged = false;
    }
    return true;
}

bool saveReplies(ClosingState& state, MailService& mail, Dialogs& ask, Options& store) {
    if (!state.repliesChanged) return true;
    // This comes before the automatic-save option is looked at, so that option cannot skip it;
    // anything but yes keeps the service open.
    if (!mail.allRepliesHaveArea()) {
        if (ask.ask("Cannot save reply in unknown area! Discard changes?") == YES) {
            state.repliesChanged = false;
            return true;
        }
        return false;
    }
    const int answer =
        store.getBool(Opt::SaveReplies)
            ? YES
            : ask.ask("The content of the reply packet has changed. Save new replies?");
    if (answer == YES) {
        if (mail.storeReplyPacket()) {
            state.repliesChanged = false;
            return true;
        }
        ask.warning("Unable to save new replies!", true);
        store.set(Opt::SaveReplies, nullptr);
        return false;
    }
    // A no lets the closing go on but leaves repliesChanged set.
    return answer != CANCEL;
}

}  // namespace tessa
