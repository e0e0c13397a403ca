// The Unix mailbox's main driver.
#include "drivers/mbox/mbox_driver.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "app/fatal_error.h"
#include "app/options.h"

#include "text/internet_header.h"
#include "text/letter_charset.h"

#include "core/area_header.h"
#include "core/background_release.h"
#include "core/dir_list.h"
#include "core/driver_set.h"
#include "core/letter_header.h"
#include "core/letter_list.h"
#include "core/mail_manager.h"
#include "core/progress.h"
#include "core/read_status.h"

#include "drivers/mbox/mbox_lock.h"
#include "drivers/mbox/mbox_parallel_split.h"
#include "drivers/mbox/mbox_rewrite.h"

namespace tessa::mbox {
namespace {

constexpr const char* kOpenFailed = "Could not open mail file.";
// How long a lock another program holds is waited for.
constexpr int kLockWaitSeconds = 5;
constexpr int kAreaFlags = AREA_LISTED | AREA_NETMAIL | AREA_INTERNET | AREA_LATIN1;

// The file-name part of the UnixMail path (Linux paths: after the last '/').
std::string fileNamePart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether LINE (without its line end) is a quoted "From " line: one or more '>' then "From ".
bool isQuotedFrom(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == '>') ++i;
    return i > 0 && line.substr(i, 5) == "From ";
}

// Whether we may write the file PATH: its file system is writable and so is the file. Root
// passes every access check, so for root the permission bits decide, as in the listings.
bool mayWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), W_OK) != 0) return false;
    return ::geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

void collectHeaderFields(std::string_view header, char lineEnd, std::string& out,
                         std::size_t skip) {
    out.clear();
    bool keep = false;
    std::size_t pos = std::min(skip, header.size());
    while (pos < header.size()) {
        bool nul = false;
        const char* hit =
            findLineEnd(header.data() + pos, header.data() + header.size(), lineEnd, nul);
        std::size_t end = static_cast<std::size_t>(hit - header.data());
        const std::size_t next = end < header.size() ? end + 1 : header.size();
        if (lineEnd == '\n' && end > pos && header[end - 1] == '\r') --end;
        const std::string_view line = header.substr(pos, end - pos);
        if (line.empty()) break;
        // Continuation lines go with the field they continue.
        if (line[0] != ' ' && line[0] != '\t') keep = isLetterField(line);
        if (keep) {
            const std::size_t start = out.size();
            out += line;
            // NUL bytes are rare: the line's bytes are touched only when it holds one.
            if (nul)
                std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\0',
                             ' ');
            out += '\n';
        }
        pos = next;
    }
    out += '\n';
}

std::string findMailbox(const DirList& listing, const std::string& unixMail) {
    const std::string wanted = fileNamePart(unixMail);
    if (wanted.empty()) return {};
    // The name as written wins over one that differs in letter case.
    const auto& entries = listing.entries();
    const auto asWritten = std::find_if(entries.begin(), entries.end(),
                                        [&](const DirList::Entry& e) { return e.name == wanted; });
    const DirList::Entry* found = asWritten != entries.end() ? &*asWritten : listing.entry(wanted);
    if (found) return listing.path() + "/" + found->name;
    // The listing holds only files we may write; a mailbox we may only read is opened too.
    DIR* dir = ::opendir(listing.path().c_str());
    if (!dir) return {};
    std::string exact, folded;
    while (const dirent* e = ::readdir(dir)) {
        const bool same = wanted == e->d_name;
        if (e->d_name[0] == '.' ||
            (!same && (!folded.empty() || !matchesPattern(e->d_name, wanted))))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || ::faccessat(::dirfd(dir), e->d_name, R_OK, AT_EACCESS) != 0)
            continue;
        (same ? exact : folded) = e->d_name;
        if (same) break;
    }
    ::closedir(dir);
    const std::string& name = exact.empty() ? folded : exact;
    return name.empty() ? std::string() : listing.path() + "/" + name;
}

UnixMailDriver::UnixMailDriver(const DriverContext& context)
    : PacketDriverBase(context.mgr), context_(context) {
    areaCount_ = 1;
    if (const char* unixMail = context.options.get(Opt::UnixMail))
        path_ = findMailbox(context.listing, unixMail);
}

UnixMailDriver::~UnixMailDriver() {
    // A few hundred thousand letters take milliseconds to give back to the system.
    if (index_.letters.size() >= RELEASE_AFAR_LETTERS) releaseLater(std::move(index_.letters));
}

Result<void> UnixMailDriver::open() {
    Options& opts = context_.options;
    const char* user = opts.get(Opt::UserName);
    opts.set(Opt::LoginName, user);
    opts.set(Opt::AliasName, user);
    opts.set(Opt::SysopName, "");
    opts.set(Opt::SystemName, "Unix Mail File");
    opts.set(Opt::FixedCharset, "N");

    if (path_.empty()) return failed(kOpenFailed);
    if (Result<void> settled = settleEarlierSaves(); !settled) return settled;
    if (!map_.open(path_)) return failed(kOpenFailed);
    readOnly_ = !mayWrite(path_);
    ProgressReport report(mgr_ ? mgr_->progressSink() : nullptr, "Reading " + fileNamePart(path_),
                          map_.data().size(), ProgressUnit::Bytes, true);
    const bool whole = splitAndRelease(true, [&report](std::uint64_t done, std::uint64_t letters) {
        return report.step(done, letters);
    });
    if (!whole) {
        index_ = MailboxIndex();
        prepared_.clear();
        return failed(ERR_STOPPED);
    }
    return {};
}

LockWait UnixMailDriver::lockWait() const {
    LockWait wait{kLockWaitSeconds, {}};
    if (mgr_) wait.notice = [mgr = mgr_](const std::string& text) { mgr->notice(text); };
    return wait;
}

Result<void> UnixMailDriver::settleEarlierSaves() const {
    const std::string saveDir(context_.options.text(Opt::save));
    auto exists = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;
    };
    bool leftovers = false;
    for (const std::string& dir : {std::string(), saveDir}) {
        leftovers =
            leftovers || exists(newCopyPath(path_, dir)) || exists(originalCopyPath(path_, dir));
    }
    if (!leftovers && !exists(DotLock::lockPath(path_))) return {};
    // A lock file left by a program that is gone goes; a fresh one is waited for a while.
    DotLock lock(path_, lockWait());
    if (lock.state() == DotLock::State::Busy)
        return failed("Could not open mail file: it is locked by another program.");
    if (!leftovers) return {};
    // Without a lock file (a directory we may not write) a save running elsewhere shows by its
    // fcntl lock; its copies are not ours to judge.
    const int fd =
        lock.state() == DotLock::State::Held ? -1 : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    Result<void> cleared;
    if (lock.state() == DotLock::State::Held || (fd >= 0 && lockWholeFile(fd, false)))
        cleared = clearInterruptedRewrite(path_, saveDir);
    if (fd >= 0) ::close(fd);
    return cleared;
}

bool UnixMailDriver::splitAndRelease(
    bool prepare, const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    // The split reads the whole mailbox once, in parts on several threads; the pages behind
    // each part go at once, so a large mailbox is never resident whole. Headers made during the
    // split are read while their bytes are in the cache; reading them later would fault every
    // page in again. The fingerprint that tells a later save whether these letters are still
    // there is taken now for the same reason.
    const std::string_view data = map_.data();
    const unsigned parts = splitPartsFor(data.size());
    // What each part made, by its read calls; the last slot is for the calling thread's reads.
    struct Made {
        HeaderScratch scratch;
        std::vector<std::unique_ptr<LetterHeader>> headers;
        std::vector<std::uint64_t> terms;  // the letters' fingerprint terms
    };
    std::vector<Made> made(parts + 1);
    // Room for letters of a usual size at once: a list grown on several threads at once costs
    // each of them a pause for the pages it leaves.
    for (Made& m : made) {
        const std::size_t usual = data.size() / parts / 1024;
        m.terms.reserve(usual);
        if (prepare) m.headers.reserve(usual);
    }
    PartHooks hooks;
    hooks.progress = progress;
    hooks.passed = [this](std::uint64_t from, std::uint64_t to) { map_.release(from, to); };
    hooks.read = [this, prepare, data, &made](unsigned part, const MailboxLetter& letter,
                                              char lineEnd) {
        Made& m = made[part];
        m.terms.push_back(HeaderFingerprint::term(data, letter));
        if (prepare) m.headers.push_back(makeHeader(0, letter, lineEnd, m.scratch));
    };
    PartSplit split = splitMailboxInParts(data, equalCuts(data.size(), parts), hooks);
    index_ = std::move(split.index);
    prepared_.clear();
    if (prepare) prepared_.reserve(index_.letters.size());
    HeaderFingerprint fingerprint;
    for (const PartRun& run : split.runs) {
        Made& m = made[run.part];
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            fingerprint.addTerm(m.terms[i]);
            if (!prepare) continue;
            const int n = static_cast<int>(prepared_.size());
            m.headers[i]->setIndex(n, n + 1);
            prepared_.push_back(std::move(m.headers[i]));
        }
    }
    fingerprint_ = fingerprint.value();
    map_.release(0, data.size());
    released_ = 0;
    return !split.stopped;
}

std::unique_ptr<AreaHeader> UnixMailDriver::nextArea() {
    if (areaIndex_ >= areaCount_) return nullptr;
    const int global = MAIN_FIRST_AREA + areaIndex_++;
    const int n = letterCount();
    return std::make_unique<AreaHeader>(mgr_, global, "mbox", "mbox", "Letters addressed to you",
                                        "Unix", kAreaFlags, n, n, 79, 99);
}

std::unique_ptr<LetterHeader> UnixMailDriver::nextLetter() {
    if (letterIndex_ >= letterCount()) return nullptr;
    const int i = letterIndex_++;
    const auto at = static_cast<std::size_t>(i);
    if (at < prepared_.size() && prepared_[at]) {
        std::unique_ptr<LetterHeader> header = std::move(prepared_[at]);
        if (at + 1 == prepared_.size())
            std::vector<std::unique_ptr<LetterHeader>>().swap(prepared_);
        return header;
    }
    const MailboxLetter& letter = index_.letters[at];
    // Every 256th letter: a mailbox cut shorter meanwhile must not fault on the mapped pages,
    // and the pages of the letters already read leave the resident set (a rewind starts over).
    if ((i & 0xFF) == 0) {
        map_.guard();
        if (letter.fromLineOffset < released_) released_ = 0;
        map_.release(released_, letter.fromLineOffset);
        released_ = letter.fromLineOffset;
    }
    return makeHeader(i, letter, index_.lineEnd, scratch_);
}

namespace {

// The identifiers a letter is linked by, kept as its references: those of the letters it
// answers, oldest first (References, else the first of In-Reply-To), then its own Message-ID
// last. Without a Message-ID of its own the letter keeps none, as its answers could not name
// it. The oldest ancestors give way when the whole would pass the header's bound.
std::optional<std::string> letterLinks(const InternetHeaderView& h) {
    if (!h.messageId || h.messageId->empty()) return std::nullopt;
    const std::string_view own = *h.messageId;
    std::string_view ancestors = h.references.value_or(std::string_view());
    if (ancestors.find('<') == std::string_view::npos && h.inReplyTo) {
        ancestors = *h.inReplyTo;
        const std::size_t open = ancestors.find('<');
        const std::size_t close = ancestors.find('>', open);
        ancestors = open == std::string_view::npos || close == std::string_view::npos
                        ? std::string_view()
                        : ancestors.substr(open, close - open + 1);
    }
    if (ancestors.find('<') == std::string_view::npos) return std::string(own);
    if (ancestors.size() + 1 + own.size() > LETTER_EXTRA_MAX) {
        if (own.size() + 1 >= LETTER_EXTRA_MAX) return std::string(own);
        const std::size_t room = LETTER_EXTRA_MAX - own.size() - 1;
        const std::size_t open = ancestors.find('<', ancestors.size() - room);
        if (open == std::string_view::npos) return std::string(own);
        ancestors = ancestors.substr(open);
    }
    std::string links;
    links.reserve(ancestors.size() + 1 + own.size());
    links.append(ancestors).append(1, ' ').append(own);
    return links;
}

}  // namespace

std::unique_ptr<LetterHeader> UnixMailDriver::makeHeader(int i, const MailboxLetter& letter,
                                                         char lineEnd, HeaderScratch& scratch) {
    // The header parser starts at the first field the letter list shows: the Received lines
    // before it are most of a header's bytes. A header in LF or CR LF lines without NUL bytes
    // is parsed where it lies; any other is first copied with the fields alone, NULs blanked
    // and lines ending in LF.
    const std::string_view header =
        map_.data().substr(letter.headerOffset, letter.bodyOffset - letter.headerOffset);
    std::string_view fields;
    if (!letter.headerNul && lineEnd == '\n') {
        fields = header.substr(std::min<std::size_t>(letter.fieldsSkip, header.size()));
    } else {
        collectHeaderFields(header, lineEnd, scratch.fields, letter.fieldsSkip);
        fields = scratch.fields;
    }
    bool latin1 = true;
    InternetHeaderView h;
    parseInternetHeader(fields, h, scratch.lines, latin1);
    auto text = [](const std::optional<std::string_view>& field) {
        return field.value_or(std::string_view());
    };
    NetAddress address;
    const NetAddress* from = nullptr;
    if (!text(h.fromAddress).empty()) {
        address.set(*h.fromAddress);
        from = &address;
    }
    // A sender given by address alone is shown by that address rather than as a blank.
    const std::string_view fromName =
        text(h.fromName).empty() ? text(h.fromAddress) : text(h.fromName);
    // An empty reply address stands for none.
    std::optional<std::string> replyTo;
    if (!text(h.replyTo).empty()) replyTo = std::string(*h.replyTo);
    return std::make_unique<LetterHeader>(mgr_, i, fromName, text(h.toName), text(h.subject),
                                          text(h.date), i + 1, 0, 0, ATTR_PRIVATE, latin1, from,
                                          std::move(replyTo), std::nullopt, letterLinks(h), this);
}

const std::string& UnixMailDriver::letterText(int, int index, LetterHeader& header) {
    textBuffer_.clear();
    if (index < 0 || index >= letterCount()) return textBuffer_;
    map_.guard();
    const MailboxLetter& letter = index_.letters[static_cast<std::size_t>(index)];
    const std::string_view data = map_.data();
    const char eol = index_.lineEnd;
    textBuffer_.reserve(letter.endOffset - letter.headerOffset +
                        static_cast<std::size_t>(letter.headerLines) + 2);
    // The header lines and the empty line after them are kludge lines for the viewer.
    const int kludgeLines = letter.headerLines + 1;
    int line = 0;
    std::uint64_t pos = letter.headerOffset;
    while (pos < letter.endOffset) {
        const void* hit = std::memchr(data.data() + pos, eol, letter.endOffset - pos);
        std::uint64_t end = hit ? static_cast<const char*>(hit) - data.data() : letter.endOffset;
        const std::uint64_t next = hit ? end + 1 : letter.endOffset;
        if (eol == '\n' && end > pos && data[end - 1] == '\r') --end;
        std::string_view content = data.substr(pos, end - pos);
        if (line < kludgeLines) {
            textBuffer_ += '\x01';
        } else if ((!letter.lengthDelimited || index_.quotesFrom) && isQuotedFrom(content)) {
            content.remove_prefix(1);
        }
        const std::size_t start = textBuffer_.size();
        textBuffer_ += content;
        for (std::size_t k = start; k < textBuffer_.size(); ++k) {
            if (textBuffer_[k] == '\0') textBuffer_[k] = ' ';
        }
        if (hit) textBuffer_ += '\n';
        ++line;
        pos = next;
    }
    while (!textBuffer_.empty() && (textBuffer_.back() == ' ' || textBuffer_.back() == '\n')) {
        textBuffer_.pop_back();
    }
    header.setTextEncoding(letterTextEncoding(textBuffer_, '\x01', header.latin1(), true));
    return textBuffer_;
}

int UnixMailDriver::readStatuses(StatusTable& table) {
    if (table.empty()) return STATUS_READ | STATUS_REPLIED | STATUS_MARKED;
    std::vector<int>& row = table[0];
    for (std::size_t i = 0; i < row.size() && i < index_.letters.size(); ++i) {
        row[i] = index_.letters[i].status;
    }
    return STATUS_READ | STATUS_REPLIED | STATUS_MARKED;
}

Result<std::string> UnixMailDriver::writeStatuses(const StatusTable& table) {
    if (table.empty() || path_.empty()) return Error{};
    if (readOnly_ && needsRewrite(index_, table[0])) {
        // For good: the service may close without them.
        if (mgr_) mgr_->reportError("Mail file is read-only; statuses cannot be saved.");
        return refused("");
    }
    RewritePlaces places;
    if (const char* save = context_.options.get(Opt::save)) places.copyDirectory = save;
    places.wait = lockWait();
    // A save cannot be stopped halfway, so the report takes no key. The rewrite's passes are
    // four fifths of the work, reading the new mailbox afterwards the last fifth.
    ProgressReport report(mgr_ ? mgr_->progressSink() : nullptr, "Saving " + fileNamePart(path_),
                          1000, ProgressUnit::Share, false);
    places.progress = [&report](std::uint64_t done, std::uint64_t total) {
        if (total != 0) report.step(done * 800 / total);
    };
    const RewriteResult r =
        rewriteMailbox(path_, {map_.state(), &index_, fingerprint_}, table[0], places);
    if (r.kind != RewriteResult::Kind::Saved) {
        // The mailbox is damaged only when neither the new content nor the original could be
        // put back; the user must learn where the original is.
        if (!r.keptCopy.empty()) fatalError(r.message);
        if (mgr_) mgr_->reportError(r.message);
        if (r.kind == RewriteResult::Kind::Changed) return refused("");
        return Error{};
    }
    // The service may stay open after saving. Status lines replaced in place leave every
    // letter where it was: the letters take their new statuses and the mailbox its new state.
    if (r.inPlace) {
        const std::span<const int> statuses = table[0];
        for (std::size_t i = 0; i < index_.letters.size() && i < statuses.size(); ++i) {
            MailboxLetter& letter = index_.letters[i];
            if (letter.bodyOffset > letter.headerOffset) letter.status = storedStatus(statuses[i]);
        }
        map_.rewrittenInPlace(r.state);
        fingerprint_ = r.fingerprint;
        return std::string();
    }
    // Otherwise read the new mailbox, so that the letters' offsets and the state compared at
    // the next save are its own.
    // Letters that came meanwhile are shown at the next open; the read statuses cover only
    // those shown now.
    const std::size_t shown = index_.letters.size();
    if (map_.open(path_)) {
        const std::uint64_t size = std::max<std::uint64_t>(map_.data().size(), 1);
        splitAndRelease(false, [&report, size](std::uint64_t done, std::uint64_t) {
            report.step(800 + done * 200 / size);
            return true;
        });
        if (index_.letters.size() > shown) {
            index_.letters.resize(shown);
            fingerprint_ = headerFingerprint(map_.data(), index_, shown);
        }
    } else {
        index_.letters.clear();
        prepared_.clear();
    }
    return std::string();
}

}  // namespace tessa::mbox
