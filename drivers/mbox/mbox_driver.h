// The Unix mailbox's main driver: one area holding the letters of the mailbox named by UnixMail,
// read statuses kept in the letters' Status and X-Status lines.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/driver_context.h"
#include "core/packet_driver.h"

#include "drivers/mapped_file.h"
#include "drivers/mbox/mbox_index.h"
#include "drivers/mbox/mbox_lock.h"

namespace tessa {
class DirList;
}

namespace tessa::mbox {

// The header fields of a letter that its LetterHeader is made from (those isLetterField
// accepts) with their continuation lines, copied from HEADER (lines ended by LINE_END) into OUT
// as '\n' lines with NUL bytes made blanks, ended by an empty line. The first SKIP bytes of
// HEADER are passed over: the splitter found no such field in them.
void collectHeaderFields(std::string_view header, char lineEnd, std::string& out,
                         std::size_t skip = 0);

// The path of the mailbox UNIX_MAIL names (by its file-name part) in the directory of LISTING:
// the entry of that exact name, else one matching it ignoring case. A readable regular file
// that the listing leaves out because it may not be written is found the same way. Empty when
// there is none.
std::string findMailbox(const DirList& listing, const std::string& unixMail);

// The main driver of a Unix mailbox. The mailbox stays mapped, without a lock, from open until
// the driver is destroyed; a rewrite of its Status lines maps and splits it anew.
class UnixMailDriver : public PacketDriverBase {
  public:
    // The context's listing is the listing of the mailbox's directory, where the file-name part
    // of UnixMail is looked up (the exact name first, else ignoring case).
    explicit UnixMailDriver(const DriverContext& context);
    // The index of a large mailbox is freed on the release thread.
    ~UnixMailDriver() override;

    // What the pair was made from; the reply driver takes its options and listing here.
    const DriverContext& context() const { return context_; }

    // Sets the internal options (LoginName and AliasName from UserName, SysopName empty,
    // SystemName "Unix Mail File", FixedCharset "N"), maps the mailbox and splits it. A stale
    // lock file and the copies of a killed save are cleared first. Fails with "Could not open
    // mail file." when it is not in its directory or cannot be mapped (one that may only be
    // read opens, and its statuses are then not saved), and says so when another
    // program holds its lock (waited for a few seconds) or a killed save damaged it.
    Result<void> open() override;
    std::unique_ptr<AreaHeader> nextArea() override;
    int letterCount() override { return static_cast<int>(index_.letters.size()); }
    std::unique_ptr<LetterHeader> nextLetter() override;
    // The letter from its header on: header lines and the empty line marked as kludge lines
    // (byte 1), line ends made '\n', NUL bytes blanks, one '>' taken from quoted "From " body
    // lines (in length-delimited bodies only when the mailbox quotes them), quoted-printable
    // decoded while DRV_QP is on, UTF-8 folded where declared.
    const std::string& letterText(int area, int index, LetterHeader& header) override;
    void initStatuses(StatusTable&) override {}
    // Each letter's word from its status lines; supports read, replied and marked (0xF03).
    int readStatuses(StatusTable& table) override;
    // Rewrites the Status lines of the letters whose state changed, keeping letters delivered
    // since the mailbox was read. "" when saved (or nothing changed), "!" when the letters read
    // changed on disk, nothing when it is locked or could not be written (it is then
    // unchanged). When neither the new content nor the original can be put back, the program
    // ends with the name of the kept copy of the original.
    Result<std::string> writeStatuses(const StatusTable& table) override;
    std::string baseName() override { return "mail"; }
    bool isLatin1() override { return true; }
    bool hasOfflineConfig() override { return false; }

    // The mailbox's path (empty when the listing does not hold it).
    const std::string& mailboxPath() const { return path_; }
    // The modification time the mailbox had when it was read.
    std::time_t mailboxTime() const { return map_.state().st_mtim.tv_sec; }
    const MailboxIndex& index() const { return index_; }

  private:
    DriverContext context_;
    // Removes a stale lock file and what a killed save left beside the mailbox or in the save
    // directory; fails with the reason when the mailbox must not be opened.
    Result<void> settleEarlierSaves() const;
    // How long another program's lock is waited for; the mail manager tells the user.
    LockWait lockWait() const;
    // Splits the mapped mailbox into index_, in parts on several threads when it is large,
    // letting its pages go behind the split. With PREPARE, each letter's header is made during
    // the split, on the thread that split it, into prepared_ (the letter list takes them in
    // order); otherwise none is kept. PROGRESS, when given, is told on this thread every few
    // megabytes the bytes split and the letters found; its false stops the split, and the
    // result is then false with index_ holding only the letters of a first part.
    bool splitAndRelease(bool prepare,
                         const std::function<bool(std::uint64_t, std::uint64_t)>& progress);
    // What making a header needs beside the letter; one per thread that makes headers.
    struct HeaderScratch {
        // The fields of a header that cannot be parsed where it lies (NUL bytes, CR-only lines).
        std::string fields;
        std::string lines;  // continued header lines joined, which parsed views point into
    };
    // The header of letter I, read from the mapped mailbox, whose lines end in LINE_END. Reads
    // nothing of the driver but the mapping, so that several threads may make headers at once.
    std::unique_ptr<LetterHeader> makeHeader(int i, const MailboxLetter& letter, char lineEnd,
                                             HeaderScratch& scratch);

    std::string path_;
    MappedFile map_;
    MailboxIndex index_;
    HeaderScratch scratch_;          // for the headers nextLetter makes
    std::uint64_t released_ = 0;     // mapped bytes before this left the resident set
    std::uint64_t fingerprint_ = 0;  // HeaderFingerprint of the letters in index_
    bool readOnly_ = false;          // the mailbox or its file system may not be written
    // Headers made while splitting, handed out once by nextLetter; later reads parse anew.
    std::vector<std::unique_ptr<LetterHeader>> prepared_;
};

}  // namespace tessa::mbox
