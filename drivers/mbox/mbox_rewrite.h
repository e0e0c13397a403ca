// Writing a mailbox's new content safely: under its locks, in place so that programs waiting
// for those locks write into the same file, never over changes made meanwhile, with the new
// content and a copy of the original on disk before the mailbox is touched.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

#include "app/result.h"

#include "drivers/mbox/mbox_lock.h"
#include "drivers/mbox/mbox_status_rewrite.h"

namespace tessa::mbox {

// How a rewrite ended.
struct RewriteResult {
    enum class Kind {
        Saved,    // the mailbox holds the new content
        Locked,   // another program holds the mailbox; nothing was written
        Changed,  // the letters read are no longer in the mailbox as they were; nothing written
        Failed,   // nothing could be written, or (when keptCopy is set) the mailbox is damaged
    };
    Kind kind = Kind::Failed;
    std::string message;   // what the user is told (empty when Saved)
    std::string keptCopy;  // path of the kept copy of the original, when the mailbox is damaged
    // Saved by replacing the bytes of status lines alone, in a mailbox that was as read: the
    // letters kept their places and lines. STATE is then the mailbox's state now and
    // FINGERPRINT the HeaderFingerprint of the letters read.
    bool inPlace = false;
    struct stat state {};
    std::uint64_t fingerprint = 0;
};

// The mailbox as it was read: its file status, its letters and their HeaderFingerprint.
struct ReadMailbox {
    struct stat state {};
    const MailboxIndex* index = nullptr;
    std::uint64_t fingerprint = 0;
};

// Where a rewrite may put its copies, and how it waits for locks.
struct RewritePlaces {
    // Used when the mailbox's own directory refuses the copies; empty for none.
    std::string copyDirectory;
    LockWait wait;
    // Called once the locks are held, before anything is read or written (a test starts a
    // delivery there).
    std::function<void()> whileLocked;
    // Told now and then how far the rewrite is: DONE of the TOTAL bytes its passes go through
    // (writing the new content, checking it, copying the original, copying back).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Rewrites the mailbox PATH, read as READ, so that letter i carries STATUSES[i]
// (planStatusRewrite). The dot-lock is taken first (a stale one removed), then an OFD write lock
// and an flock lock. Letters appended since the read are kept; a mailbox whose letters read are
// not as they were is left alone (Changed). The new content is written to a copy beside the
// mailbox (else in PLACES.copyDirectory), synced and checked to split into the same letters
// (verifyRewrite); then a complete copy of the original is made and synced, the space is
// reserved, and the changed part is copied back in place, cut and synced: the mailbox keeps its
// inode, so a program that opened it and waits for its lock appends to the new content. When
// copying back fails, the original is copied back; only when that fails too is the mailbox
// damaged, and the copy of the original is kept and named. Statuses that change nothing write
// nothing: Saved.
// When every changed letter carries status lines of the size the new ones take
// (planStatusPatches), no copies are made: their bytes are replaced in place and synced, and a
// failed write puts the old bytes back. Letters never move then, so an interrupted save leaves
// each letter whole, with its old or its new status lines.
RewriteResult rewriteMailbox(const std::string& path, const ReadMailbox& read,
                             std::span<const int> statuses, const RewritePlaces& places);

// The copies a rewrite of PATH makes: the new content and the original, beside the mailbox or,
// with COPY_DIRECTORY, there.
std::string newCopyPath(const std::string& path, const std::string& copyDirectory = {});
std::string originalCopyPath(const std::string& path, const std::string& copyDirectory = {});

// Looks for copies that a rewrite of PATH left when it was killed (beside the mailbox and in
// COPY_DIRECTORY): a copy of the new content is removed; a copy of the original is removed when
// the mailbox still begins with that original or already with the new content. Otherwise the
// rewrite was killed while it copied back in place, and it fails with a text that says so and
// names the copy of the original (its file name and place), which is kept. Call it while
// holding the mailbox's dot-lock.
Result<void> clearInterruptedRewrite(const std::string& path, const std::string& copyDirectory);

}  // namespace tessa::mbox
