// Writing a mailbox's new content safely: under its locks, never over changes made meanwhile,
// with the complete new content on disk before the mailbox is touched.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "drivers/mbox/status_rewrite.h"

namespace tessa::mbox {

// How a rewrite ended.
struct RewriteResult {
    enum class Kind {
        Saved,    // the mailbox holds the new content
        Locked,   // another program holds the mailbox; nothing was written
        Changed,  // the mailbox is not the one that was read (new mail, gone); nothing written
        Failed,   // nothing could be written, or (when keptCopy is set) the mailbox is damaged
    };
    Kind kind = Kind::Failed;
    std::string message;   // what the user is told (empty when Saved)
    std::string keptCopy;  // path of the file holding the complete new content, when kept
};

// Where a rewrite may put its copy of the new content.
struct RewritePlaces {
    // Used when the mailbox's own directory refuses the copy; empty for none.
    std::string copyDirectory;
    // False makes the rewrite copy back in place even where it could replace the mailbox.
    bool mayReplace = true;
};

// Rewrites the mailbox PATH, whose content when it was read was OLD_DATA (split into INDEX) with
// the file status READ_STATE, so that letter i carries STATUSES[i] (planStatusRewrite). The
// dot-lock is taken first, then an OFD write lock; a mailbox that differs from READ_STATE is left
// alone. The new content is written to a copy beside the mailbox (else in PLACES.copyDirectory),
// synced and checked to split into the same letters (verifyRewrite); then the copy replaces the
// mailbox by rename where the directory allows it and owner, mode and links can be kept, else
// the space is reserved and the changed part is copied back in place, cut and synced. On any
// failure the mailbox is unchanged, except when copying back in place fails half way; then the
// copy is kept and named in the result. Statuses that change nothing write nothing: Saved.
RewriteResult rewriteMailbox(const std::string& path, std::string_view oldData,
                             const struct stat& readState, const MailboxIndex& index,
                             std::span<const int> statuses, const RewritePlaces& places);

}  // namespace tessa::mbox
