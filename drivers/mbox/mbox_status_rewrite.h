// Planning the rewrite of a mailbox's Status and X-Status lines: old bytes and new statuses in,
// the new content out as a list of pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/mbox/mbox_index.h"

namespace tessa::mbox {

// One piece of the new content: LENGTH bytes of the old content from OFFSET, or, when TEXT is
// not empty, TEXT itself.
struct RewritePiece {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string text;
};

// The new content of a mailbox. Bytes before firstChange are the same in the old and the new
// content; a plan without changes has no pieces.
struct RewritePlan {
    std::vector<RewritePiece> pieces;
    std::uint64_t newSize = 0;
    std::uint64_t firstChange = 0;
    bool changed() const { return !pieces.empty(); }
};

// The two status lines written for STATUS, each ended by EOL: "Status: " then 'R' or a blank
// and 'O'; "X-Status: " then 'A' or a blank and 'F' or a blank.
std::string statusLines(int status, std::string_view eol);

// Plans the new content of DATA (split into INDEX) where letter i gets STATUSES[i]. Only letters
// whose read, replied or marked state differs from what their Status lines say are touched: all
// their Status and X-Status header lines go, and the two new lines are put before the empty line
// that ends the header (before the letter's last line when it has none; a letter that is only a
// "From " line keeps no status). Letters beyond STATUSES stay as they are.
RewritePlan planStatusRewrite(std::string_view data, const MailboxIndex& index,
                              std::span<const int> statuses);

// One change that keeps the mailbox's size: the bytes from OFFSET replaced by TEXT, the
// status lines of letter LETTER.
struct StatusPatch {
    std::uint64_t offset = 0;
    std::string text;
    std::size_t letter = 0;
};

// The content planStatusRewrite would plan, as changes of the same size: when every letter
// whose state changes ends its header with exactly one Status and one X-Status line (in either
// order, without NUL bytes), as long together as the two lines statusLines writes for it. Their
// bytes are then replaced and every letter keeps its place and its number of lines. Nothing
// when some letter's status lines are otherwise. Letters are in file order; CR-only mailboxes
// always give nothing.
std::optional<std::vector<StatusPatch>> planStatusPatches(std::string_view data,
                                                          const MailboxIndex& index,
                                                          std::span<const int> statuses);

// The part of the status word STATUS that status lines keep: splitMailbox reads back this much
// of what statusLines writes.
int storedStatus(int status);

// Whether planning with STATUSES over the letters of INDEX would change anything: some letter
// that has a header would get another read, replied or marked state.
bool needsRewrite(const MailboxIndex& index, std::span<const int> statuses);

// Whether NEW_DATA, the result of planning with STATUSES over a mailbox split into OLD, splits
// into the same letters with the same bodies and the wanted statuses. A stale Content-Length
// that reaches into later letters can land on a letter boundary once their headers changed
// size; such a rewrite would merge letters and must not be saved.
bool verifyRewrite(const MailboxIndex& old, std::string_view newData,
                   std::span<const int> statuses);

// The new content a plan describes (for tests and checks; the rewrite streams the pieces).
std::string applyRewritePlan(std::string_view data, const RewritePlan& plan);

}  // namespace tessa::mbox
