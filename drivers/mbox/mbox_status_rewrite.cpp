// Planning the rewrite of a mailbox's Status and X-Status lines.
#include "drivers/mbox/mbox_status_rewrite.h"

#include <algorithm>

#include "core/read_status.h"

namespace tessa::mbox {
namespace {

// The part of a status word that the status lines can hold.
int storedBits(int status) {
    // Any marked bit is widened to the whole STATUS_MARKED mask, so two statuses that differ just
    // in which marked bits are set compare equal and cause no rewrite.
    int bits = status & (STATUS_READ | STATUS_REPLIED);
    if (status & STATUS_MARKED) bits |= STATUS_MARKED;
    return bits;
}

// Builds a plan in one forward pass. cursor_ is the first old byte not yet kept or dropped, so
// callers must hand in offsets in file order: skip sets the cursor without checking, and a step
// backwards would put old bytes into the plan twice.
class PlanBuilder {
  public:
    explicit PlanBuilder(RewritePlan& plan) : plan_(plan) {}

    // Keeps the old bytes up to OFFSET.
    void copyTo(std::uint64_t offset) {
        if (offset <= cursor_) return;
        auto& pieces = plan_.pieces;
        // A copy that carries on where the last copied piece ended lengthens that piece. After a
        // skip the cursor lies past the piece's end, so a new piece starts and the dropped bytes
        // stay out.
        if (!pieces.empty() && pieces.back().text.empty() &&
            pieces.back().offset + pieces.back().length == cursor_) {
            pieces.back().length += offset - cursor_;
        } else {
            pieces.push_back({cursor_, offset - cursor_, {}});
        }
        plan_.newSize += offset - cursor_;
        cursor_ = offset;
    }

    // Text takes up no old bytes, so the cursor stays at AT. The copy must come before noteChange,
    // which records the cursor as the first change.
    void insert(std::uint64_t at, std::string text) {
        copyTo(at);
        noteChange();
        plan_.newSize += text.size();
        plan_.pieces.push_back({at, 0, std::move(text)});
    }

    // Drops the old bytes [from, to).
    void skip(std::uint64_t from, std::uint64_t to) {
        copyTo(from);
        noteChange();
        cursor_ = to;
    }

    // Without a change, firstChange equals the file size: every old byte counts as unchanged.
    // Otherwise the tail after the last edit still has to be copied, or the new content would end
    // there.
    void finish(std::uint64_t size) {
        if (!changed_) {
            plan_.pieces.clear();
            plan_.newSize = size;
            plan_.firstChange = size;
            return;
        }
        copyTo(size);
    }

  private:
    // Edits arrive in file order, so the first one noted has the lowest offset and later ones must
    // not overwrite it.
    void noteChange() {
        if (!changed_) plan_.firstChange = cursor_;
        changed_ = true;
    }

    RewritePlan& plan_;
    std::uint64_t cursor_ = 0;
    bool changed_ = false;
};

// The line end of the letter's "From " line, used for the lines put into its header.
std::string_view letterLineEnd(std::string_view data, char lineEnd, const MailboxLetter& letter) {
    if (lineEnd == '\r') return "\r";
    // The header starts right behind the "From " line, so that line's end is in the two bytes
    // before it. With "From x\r\n" at offset 0, h is 8 and bytes 6 and 7 are CR and LF.
    const std::uint64_t h = letter.headerOffset;
    if (h >= 2 && data[h - 1] == '\n' && data[h - 2] == '\r') return "\r\n";
    return "\n";
}

// Whether removing the line [START, NEXT) of a mailbox whose lines end in LINE_END would put a
// CR right before an LF.
bool joinsCrLf(std::string_view data, char lineEnd, std::uint64_t start, std::uint64_t next) {
    return lineEnd == '\r' && start > 0 && data[start - 1] == '\r' && next < data.size() &&
           data[next] == '\n';
}

}  // namespace

// A missing flag is written as a blank, so the size depends on EOL alone: 10 + 12 characters and
// two line ends, 24 bytes with LF and 26 with CR LF. planStatusPatches relies on this to replace
// lines in place.
std::string statusLines(int status, std::string_view eol) {
    std::string text = "Status: ";
    text += (status & STATUS_READ) ? 'R' : ' ';
    text += 'O';
    text += eol;
    text += "X-Status: ";
    text += (status & STATUS_REPLIED) ? 'A' : ' ';
    text += (status & STATUS_MARKED) ? 'F' : ' ';
    text += eol;
    return text;
}

// Example: in a 200-byte mailbox a header has "Status: O\n" at [111, 121) and its empty line at
// 121. The plan keeps [0, 111), drops 10 bytes, inserts 24 and keeps [121, 200), which gives
// newSize 214 and firstChange 111.
RewritePlan planStatusRewrite(std::string_view data, const MailboxIndex& index,
                              std::span<const int> statuses) {
    RewritePlan plan;
    PlanBuilder builder(plan);
    const std::size_t count = std::min(statuses.size(), index.letters.size());
    for (std::size_t i = 0; i < count; ++i) {
        const MailboxLetter& letter = index.letters[i];
        const int wanted = storedBits(statuses[i]);
        // A letter passed over here adds no piece; its bytes are taken along by the next copyTo.
        // planStatusPatches and needsRewrite use the same test, and the three must agree on which
        // letters change.
        if (wanted == storedBits(letter.status) || letter.bodyOffset <= letter.headerOffset) {
            continue;
        }
        std::string lines = statusLines(wanted, letterLineEnd(data, index.lineEnd, letter));
        // Without an empty line the new lines go before the letter's last line.
        std::uint64_t lastLine = letter.headerOffset;
        if (!letter.hasEmptyLine) {
            forEachHeaderLine(
                data, index.lineEnd, letter,
                [&](std::uint64_t start, std::uint64_t, std::uint64_t) { lastLine = start; });
        }
        std::uint64_t afterHeader = letter.headerOffset;
        bool placed = false;
        // Up to three spots in the header may ask for the lines, and the first wins. The guard
        // also keeps the text from being used again after it was moved into the plan.
        auto place = [&](std::uint64_t at) {
            if (placed) return;
            builder.insert(at, std::move(lines));
            placed = true;
        };
        forEachHeaderLine(data, index.lineEnd, letter,
                          [&](std::uint64_t start, std::uint64_t end, std::uint64_t next) {
                              // This comes before the skip below because the last line may itself
                              // be a status line: the new text then goes in at its start before
                              // its bytes are dropped.
                              if (!letter.hasEmptyLine && start == lastLine) place(start);
                              if (statusLineKind(data.substr(start, end - start)) != 0) {
                                  // Dropping a CR-ended line between a CR and an LF would make
                                  // them one CR LF line end: the new lines keep them apart.
                                  if (joinsCrLf(data, index.lineEnd, start, next)) place(start);
                                  builder.skip(start, next);
                              }
                              // Ends up behind the last header line, or stays at headerOffset when
                              // there are no header lines, which is where the new lines go.
                              afterHeader = next;
                          });
        if (letter.hasEmptyLine) place(afterHeader);
    }
    builder.finish(data.size());
    return plan;
}

// One letter that doesn't fit gives up the whole result, including patches already collected. An
// empty vector is something else: no letter needs a change.
std::optional<std::vector<StatusPatch>> planStatusPatches(std::string_view data,
                                                          const MailboxIndex& index,
                                                          std::span<const int> statuses) {
    if (index.lineEnd != '\n') return std::nullopt;
    std::vector<StatusPatch> patches;
    const std::size_t count = std::min(statuses.size(), index.letters.size());
    for (std::size_t i = 0; i < count; ++i) {
        const MailboxLetter& letter = index.letters[i];
        const int wanted = storedBits(statuses[i]);
        if (wanted == storedBits(letter.status) || letter.bodyOffset <= letter.headerOffset) {
            continue;
        }
        // Without an empty line planStatusRewrite puts the new lines before the letter's last
        // line, which a replacement at the end of the header can't reproduce.
        if (!letter.hasEmptyLine) return std::nullopt;
        // The starts of the status lines, the kinds they are of, and where each line goes on.
        std::uint64_t starts[2] = {0, 0}, nexts[2] = {0, 0};
        int kinds = 0, found = 0;
        std::uint64_t afterHeader = letter.headerOffset;
        forEachHeaderLine(data, index.lineEnd, letter,
                          [&](std::uint64_t start, std::uint64_t end, std::uint64_t next) {
                              const int kind = statusLineKind(data.substr(start, end - start));
                              if (kind != 0) {
                                  // Further status lines are counted but not stored, which keeps
                                  // the two-element arrays in bounds while found still shows that
                                  // there are too many.
                                  if (found < 2) {
                                      starts[found] = start;
                                      nexts[found] = next;
                                  }
                                  ++found;
                                  // The kinds are collected as bits: two lines of the same kind
                                  // never add up to 3, so a doubled Status line is refused below.
                                  kinds |= kind;
                              }
                              afterHeader = next;
                          });
        // Exactly a Status and an X-Status line, one after the other, closing the header.
        if (found != 2 || kinds != 3 || nexts[0] != starts[1] || nexts[1] != afterHeader)
            return std::nullopt;
        // Both lines are replaced as one range, so their old order doesn't matter. With LF,
        // "Status: RO" and "X-Status: AF" take 24 bytes and fit; "Status: O" makes it 23 and the
        // letter needs the full rewrite.
        const std::string_view old = data.substr(starts[0], afterHeader - starts[0]);
        std::string lines = statusLines(wanted, letterLineEnd(data, index.lineEnd, letter));
        if (lines.size() != old.size() || old.find('\0') != std::string_view::npos)
            return std::nullopt;
        patches.push_back({starts[0], std::move(lines), i});
    }
    return patches;
}

int storedStatus(int status) {
    return storedBits(status);
}

bool needsRewrite(const MailboxIndex& index, std::span<const int> statuses) {
    const std::size_t count = std::min(statuses.size(), index.letters.size());
    for (std::size_t i = 0; i < count; ++i) {
        const MailboxLetter& letter = index.letters[i];
        if (letter.bodyOffset > letter.headerOffset &&
            storedBits(statuses[i]) != storedBits(letter.status))
            return true;
    }
    return false;
}

// Splits the new content afresh instead of relying on the plan, so a boundary that moved shows up
// as a different letter count or body size.
bool verifyRewrite(const MailboxIndex& old, std::string_view newData,
                   std::span<const int> statuses) {
    const MailboxIndex now = splitMailbox(newData);
    if (now.letters.size() != old.letters.size() || now.lineEnd != old.lineEnd) return false;
    for (std::size_t i = 0; i < now.letters.size(); ++i) {
        const MailboxLetter& a = old.letters[i];
        const MailboxLetter& b = now.letters[i];
        // Sizes are compared, not offsets, since a grown header shifts everything behind it: a
        // body at [121, 200) that moves to [135, 214) still has 79 bytes.
        if (a.endOffset - a.bodyOffset != b.endOffset - b.bodyOffset ||
            a.lengthDelimited != b.lengthDelimited || a.hasEmptyLine != b.hasEmptyLine) {
            return false;
        }
        // Letters without a header, and those beyond STATUSES, were left out of the plan, so they
        // must still show their old status.
        const bool placed = a.bodyOffset > a.headerOffset;
        const int wanted =
            i < statuses.size() && placed ? storedBits(statuses[i]) : storedBits(a.status);
        if (storedBits(b.status) != wanted) return false;
    }
    return true;
}

std::string applyRewritePlan(std::string_view data, const RewritePlan& plan) {
    // A plan without pieces means unchanged content, not an empty mailbox; the loop below would
    // return an empty string for it.
    if (!plan.changed()) return std::string(data);
    std::string out;
    out.reserve(plan.newSize);
    for (const RewritePiece& piece : plan.pieces) {
        if (piece.text.empty()) {
            out.append(data.substr(piece.offset, piece.length));
        } else {
            out += piece.text;
        }
    }
    return out;
}

}  // namespace tessa::mbox
