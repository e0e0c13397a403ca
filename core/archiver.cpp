// The Archiver: type detection, unpacking, packing with checks, and reply information.
#include "core/archiver.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "app/command_errors.h"
#include "app/commands.h"
#include "app/fatal_error.h"
#include "app/files.h"
#include "app/paths.h"
#include "app/remove_tree.h"

#include "core/collection.h"
#include "core/dir_list.h"
#include "core/progress.h"
#include "core/replacement_file.h"

namespace tessa {

namespace {

// Unpacks packets and collections into a directory, packs files into them, and keeps reply
// information in .inf files. The mode and archive type given to setMode steer uncompress,
// addToPacket and storeReplyInfo. Archiver commands work in the process's current directory, which
// several methods change and leave changed, so paths are made absolute before that. New packets
// are built in a scratch directory and renamed into place when complete. The inf queries all go
// through cachedHeader, which remembers the last header read or stored.
std::string currentDirectory() {
    std::error_code ec;
    std::string here = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : here;
}

// Commands run in other directories than the one a relative path was given in.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return joinPath(currentDirectory(), path);
}

// Uses lstat, so a symbolic link is not followed and does not count as regular, whatever it points
// to. A caller that passes ST also gets the size, mode and time from the same call.
bool isRegularFile(const std::string& path, struct stat* st = nullptr) {
    struct stat local {};
    struct stat* s = st ? st : &local;
    return lstat(path.c_str(), s) == 0 && S_ISREG(s->st_mode);
}

// A name part taken from a stored header: used only when it cannot name another directory.
std::string safeNamePart(const std::string& text) {
    // An empty result means refused, and callers treat it as no name. The leading-dot test covers
    // ".." as well as hidden names.
    if (text.empty() || text.front() == '.' || text.find_first_of("/\\:") != std::string::npos)
        return std::string();
    // The bytes are taken as unsigned so that those from 0x80 up, as in accented names, are not
    // negative and pass the control-character test.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return std::string();
    return text;
}

// After an outside archiver ran: everything but regular files goes (links could point out of
// the directory and would be written through later, directories hold what a flattening command
// should not have made), and so do dot names, which listings never show. Returns the number
// of regular files left.
int keepOnlyRegularFiles(const std::string& directory) {
    // Paths are collected first and removed after the loop, because removing entries during a
    // directory walk leaves it unspecified what the iterator still returns.
    std::vector<std::string> remove;
    int kept = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(directory, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.front() != '.' && isRegularFile(it->path().string()))
            ++kept;
        else
            remove.push_back(it->path().string());
    }
    for (const std::string& path : remove) removeTree(path.c_str());
    // A listing that broke off counts as no files, which makes unpackWithCommand report failure.
    return ec ? 0 : kept;
}

bool sameContent(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> bx(65536), by(65536);
    while (true) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        // Different counts mean different lengths, as both reads ask for the same size. Files of
        // exactly 65536 bytes take a second round that reads nothing and ends in the test below.
        if (x.gcount() != y.gcount() ||
            std::memcmp(bx.data(), by.data(), static_cast<std::size_t>(x.gcount())) != 0)
            return false;
        // Both streams must have stopped at their end; one that stopped on a read error has no
        // end-of-file flag and counts as different.
        if (!x || !y) return x.eof() && y.eof();
    }
}

// The names to pack: "*.*" means every listed file of the current directory (names without a
// dot included, unlike a shell glob); anything else is one plain name of a file there.
std::vector<std::string> filesToPack(const std::string& here, const std::string& files) {
    std::vector<std::string> names;
    if (files == "*.*") {
        DirList list(here);
        for (const auto& e : list.entries()) names.push_back(e.name);
    } else if (isPlainName(files) && isRegularFile(joinPath(here, files))) {
        // A missing file or a name with a directory part leaves the list empty, which addToPacket
        // refuses for packets and demos.
        names.push_back(files);
    }
    return names;
}

// A scratch directory beside the target, so that the finished file can be renamed into place;
// its hidden name keeps it out of every listing. Removed with its content at the end.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(const std::string& directory) {
        std::string pattern = joinPath(directory, ".tsXXXXXX");
        // mkdtemp replaces the X characters in place, so the pattern holds the real name
        // afterwards. On failure path_ stays empty, ok() is false and the destructor removes
        // nothing.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        if (!path_.empty()) removeTree(path_.c_str());
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

int detectArchiveType(std::span<const std::byte> bytes) {
    // Zero-filled, so input shorter than the signature fails the comparisons below without length
    // checks. ARCHIVE_MAGIC_SIZE must be at least 5, as b[4] is read.
    unsigned char b[ARCHIVE_MAGIC_SIZE] = {};
    for (std::size_t i = 0; i < ARCHIVE_MAGIC_SIZE && i < bytes.size(); ++i)
        b[i] = std::to_integer<unsigned char>(bytes[i]);
    if (b[0] == 'P' && b[1] == 'K') return b[2] == 3 && b[3] == 4 ? ARCHIVE_ZIP : ARCHIVE_UNKNOWN;
    if (b[0] == 0x60 && b[1] == 0xEA) return ARCHIVE_ARJ;
    // LHA headers carry a method name such as "-lh5-" from the third byte on.
    if (b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z')) return ARCHIVE_LHA;
    return ARCHIVE_UNKNOWN;
}

int archiveTypeOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[ARCHIVE_MAGIC_SIZE] = {};
    // A file shorter than the buffer makes read fail but is still tested with the bytes it has; an
    // unreadable or empty one gives zero bytes and is unknown.
    if (!in.read(bytes, sizeof bytes) && in.gcount() == 0) return ARCHIVE_UNKNOWN;
    return detectArchiveType(
        std::as_bytes(std::span<const char>(bytes, static_cast<std::size_t>(in.gcount()))));
}

const char* archiveTypeName(int type) {
    switch (type) {
        case ARCHIVE_ARJ:
            return "arj";
        case ARCHIVE_ZIP:
            return "zip";
        case ARCHIVE_LHA:
            return "lzh";
        default:
            return "";
    }
}

Archiver::Archiver(const Options& options) : options_(options) {}

// Both values persist between calls. uncompress can replace the archive type with the one it
// detects, so set the mode before unpacking and let a kept type stand for packing.
void Archiver::setMode(int mode, int archiveType) {
    mode_ = mode;
    archiveType_ = archiveType;
}

const char* Archiver::uncompressCommand(int type) const {
    // Indexed by archive type, so the order must follow the ARCHIVE_ values. A type outside 0 to 3
    // uses the entry for unknown archives.
    static constexpr Opt kOptions[] = {Opt::unknownUncompress, Opt::arjUncompress,
                                       Opt::zipUncompress, Opt::lhaUncompress};
    const char* command = options_.get(kOptions[type >= 0 && type <= 3 ? type : 0]);
    // An empty setting counts as no command, so callers need to test for null alone.
    return command && *command ? command : nullptr;
}

const char* Archiver::compressCommand(int type) const {
    static constexpr Opt kOptions[] = {Opt::unknownCompress, Opt::arjCompress, Opt::zipCompress,
                                       Opt::lhaCompress};
    const char* command = options_.get(kOptions[type >= 0 && type <= 3 ? type : 0]);
    return command && *command ? command : nullptr;
}

int Archiver::runArchiver(const std::string& line, const std::string& what) {
    // Cleared first, so that a stop during an earlier command does not make this one look stopped.
    // Without a progress display the command runs unwatched and the flag stays false.
    stopped_ = false;
    if (!progress_) return runCommand(line);
    ProgressReport report(progress_, what + " with " + commandName(line), 0, ProgressUnit::Time,
                          true);
    const int status = runWatchedCommand(line, [&report] { return report.step(0); });
    stopped_ = status == COMMAND_STOPPED;
    return status;
}

// Unpacks into the current directory, which the caller must have entered and emptied: files left
// there would count as unpacked. Returns 0 for success and 1 for any failure, a missing command
// included.
int Archiver::unpackWithCommand(const std::string& archive, int type) {
    const char* command = uncompressCommand(type);
    if (command == nullptr) return 1;
    const long size = fileSize(archive);
    const std::string what =
        "Unpacking " + pathPart(archive, true) +
        (size > 0 ? " (" + byteSizeText(static_cast<std::uint64_t>(size)) + ")" : std::string());
    int status = runArchiver(commandLine(command, archive), what);
    // A stopped unpack leaves nothing of its half-done work behind.
    if (stopped_) removeDirectoryFiles(currentDirectory());
    // Some archivers return 0 on input they could not read at all, so files must be there too.
    int kept = keepOnlyRegularFiles(".");
    return status == 0 && kept > 0 ? 0 : 1;
}

int Archiver::uncompress(const std::string& archive, const std::string& target, bool keepType) {
    std::string source = absolutePath(archive);
    std::string directory = absolutePath(target);
    // The directory is entered before it is emptied, so an unreachable target fails with nothing
    // deleted. The archive must not lie in the target itself, or it would go with the old files.
    if (chdir(directory.c_str()) != 0) return 1;
    removeDirectoryFiles(directory);
    switch (mode_) {
        case ARCHIVER_PACKET: {
            int previous = archiveType_;
            int type = archiveTypeOfFile(source);
            // The detected type replaces the configured one. With keepType it stays, and later
            // packing uses the same archiver as this packet; otherwise the previous type comes
            // back, even after a failed unpack.
            archiveType_ = type;
            int result = unpackWithCommand(source, type);
            if (!keepType) archiveType_ = previous;
            return result;
        }
        case ARCHIVER_DEMO:
            // A demo is not an archive here: the file is copied under its own name.
            return copyFile(source, pathPart(source, true)) == 0 ? 0 : 1;
        case ARCHIVER_COLLECTION: {
            CollectionReader reader;
            return reader.open(source, 0) == CollectionOpen::Ok && reader.extract(nullptr) ? 0 : 1;
        }
        default:
            return 1;
    }
}

// Runs the packer on NAMES, which are relative to the current directory, and then unpacks the
// result into SCRATCH to compare it. ARCHIVE must be an absolute path, because the check runs from
// another directory.
bool Archiver::packWithCommand(const std::string& archive, const std::vector<std::string>& names,
                               const std::string& scratch) {
    const char* command = compressCommand(archiveType_);
    if (command == nullptr) return false;
    std::string line = commandLine(command, archive);
    for (const std::string& name : names) {
        line += ' ';
        // A name beginning with '-' would be read as a switch.
        line += shellQuote(name.front() == '-' ? "./" + name : name);
    }
    const std::string count = std::to_string(names.size());
    if (runArchiver(line, "Packing " + count + (names.size() == 1 ? " file" : " files")) != 0)
        return false;

    // The status alone proves little (zip returns 0 when a named file is missing), so the
    // archive must exist, be of its type and give back every file.
    struct stat st {};
    if (!isRegularFile(archive, &st) || st.st_size == 0) return false;
    // An unknown type has no signature to compare with, so this test is skipped for it.
    if (archiveType_ != ARCHIVE_UNKNOWN && archiveTypeOfFile(archive) != archiveType_) return false;
    const char* unpack = uncompressCommand(archiveType_);
    // With no unpack command the archive cannot be read back, and the status, size and type tests
    // have to do.
    if (unpack == nullptr) return true;
    std::string here = currentDirectory();
    std::string check = joinPath(scratch, "check");
    if (mkdir(check.c_str(), 0700) != 0 || chdir(check.c_str()) != 0) return false;
    int status = runArchiver(commandLine(unpack, archive), "Checking the new archive");
    // Goes back before the status is looked at, so a failed check also leaves the caller in the
    // directory it started from.
    bool back = chdir(here.c_str()) == 0;
    if (status != 0 || !back) return false;
    for (const std::string& name : names) {
        // Some unpackers change the case of names (lhasa lowers old-style ones).
        auto found = findFile(check, name);
        // Only the names just packed are compared; files that an existing archive already held are
        // not looked at.
        if (!found || !sameContent(joinPath(here, name), joinPath(check, *found))) return false;
    }
    return true;
}

std::optional<std::string> Archiver::addToPacket(const std::string& directory,
                                                 const std::string& name,
                                                 const std::string& files) {
    if (!isPlainName(name)) return std::nullopt;
    std::string here = currentDirectory();
    std::string path = joinPath(absolutePath(directory), name);
    std::vector<std::string> names = filesToPack(here, files);
    // The archiver gets bare names, so the current directory must be the one they were listed
    // from.
    if (chdir(here.c_str()) != 0) return std::nullopt;
    // A collection may be empty. A packet or demo needs a file, and the demo case below takes
    // names.front() without a test.
    if (names.empty() && mode_ != ARCHIVER_COLLECTION) return std::nullopt;

    ScratchDirectory scratch(pathPart(path, false));
    if (!scratch.ok()) return std::nullopt;
    // An extension of its own keeps zip from appending ".zip" to a name without a dot.
    std::string staged = joinPath(scratch.path(), "packet.tsnew");
    struct stat old {};
    bool existed = isRegularFile(path, &old);
    // Adding to an existing archive or collection works on a copy, so the original stays
    // untouched until the new one is complete.
    if (existed && mode_ != ARCHIVER_DEMO && copyFile(path, staged) != 0) return std::nullopt;

    bool ok = false;
    switch (mode_) {
        case ARCHIVER_PACKET:
            ok = packWithCommand(staged, names, scratch.path());
            break;
        case ARCHIVER_DEMO:
            ok = copyFile(joinPath(here, names.front()), staged) == 0;
            break;
        case ARCHIVER_COLLECTION: {
            std::vector<CollectionEntry> entries;
            for (const std::string& n : names) entries.push_back({n, fileSize(joinPath(here, n))});
            // Qualified because the member function of the same name would otherwise hide the one
            // in the namespace.
            ok = tessa::writeCollection(here, entries, staged);
            break;
        }
        default:
            break;
    }
    if (!ok) return std::nullopt;
    // The staged file takes over the permissions of the one it replaces; the mask drops the
    // file-type bits, so 0100640 becomes 0640.
    if (existed) chmod(staged.c_str(), old.st_mode & 07777);
    // The scratch directory lies beside the target, on the same file system, so the rename swaps
    // the file in one step. If it fails, the old file is still there and the staged one goes with
    // the scratch directory.
    if (std::rename(staged.c_str(), path.c_str()) != 0) return std::nullopt;
    return path;
}

bool Archiver::packReplies(const std::string& path) {
    // Packs all listed files of the current directory, so the caller must be in the reply
    // directory.
    return addToPacket(pathPart(path, false), pathPart(path, true), "*.*").has_value();
}

bool Archiver::unpackReplies(const std::string& path, const std::string& directory) {
    // Passes false for keepType, so the type of this reply archive does not replace the one set
    // for packing.
    return uncompress(path, directory, false) == 0;
}

// Follows the same steps as uncompress, but starts at OFFSET and ignores the mode, so it can read
// a collection that lies behind other data. It leaves the process in TARGET.
bool Archiver::extractCollection(const std::string& path, long offset, const std::string& target,
                                 bool verbose) {
    std::string source = absolutePath(path);
    std::string directory = absolutePath(target);
    if (chdir(directory.c_str()) != 0) return false;
    removeDirectoryFiles(directory);
    CollectionReader reader;
    if (reader.open(source, offset) != CollectionOpen::Ok) return false;
    return reader.extract(verbose ? stdout : nullptr);
}

bool Archiver::writeCollection(const std::string& directory, const std::string& path,
                               std::span<const CollectionEntry> extra) {
    std::string target = absolutePath(path);
    DirList list(directory);
    // Holds views of the names in EXTRA rather than copies, so EXTRA must stay unchanged while the
    // set is in use.
    std::unordered_set<std::string_view> extraNames;
    for (const CollectionEntry& e : extra) extraNames.insert(e.name);
    std::vector<CollectionEntry> entries;
    entries.reserve(list.entries().size() + extra.size());
    // An entry of EXTRA takes the place of a listed file with the same name, so no name is written
    // twice from the two sources.
    for (const auto& e : list.entries())
        if (!extraNames.contains(e.name)) entries.push_back({e.name, e.size});
    entries.insert(entries.end(), extra.begin(), extra.end());
    return tessa::writeCollection(directory, entries, target);
}

std::string Archiver::infPath(const std::string& name) const {
    const char* dir = options_.get(Opt::inf);
    return dir ? joinPath(dir, name) : std::string();
}

bool Archiver::storeReplyInfo(std::time_t time, const std::string& base,
                              const std::string& extension, const char* alternative,
                              std::span<const CollectionEntry> extra) {
    const char* infwork = options_.get(Opt::infwork);
    if (infwork == nullptr || chdir(infwork) != 0) fatalError("Unable to access work subdir.");
    // The file name uses the first eight characters: "LONGNAMES1" is stored as "LONGNAME.inf", so
    // bases that differ only later share one file. A refused base writes nothing, yet the work
    // directory is still emptied.
    std::string shortBase = safeNamePart(base.substr(0, 8));
    std::string path = shortBase.empty() ? std::string() : infPath(shortBase + ".inf");
    bool ok = !path.empty();
    std::time_t existing = ok ? fileTime(path) : 0;
    // A file as new as TIME or newer is kept and counts as success. With TIME 0 a file is written
    // only if none exists.
    if (ok && (existing == 0 || existing < time)) {
        ReplyInfoHeader header;
        header.mode = mode_;
        header.archiveType = archiveType_;
        header.replyExtension = extension.substr(0, INF_EXTENSION_SIZE);
        header.systemName = std::string(options_.text(Opt::SystemName).substr(0, INF_SYSTEM_SIZE));
        if (alternative != nullptr)
            header.alternativeBase = safeNamePart(baseName8(alternative).substr(0, INF_BASE_SIZE));
        // The old file stays until the new one is complete: replies stay editable.
        ReplacementFile file(path);
        // The header goes first and the collection is written to the same temporary file after it.
        ok = file.write(formatReplyInfoHeader(header)) &&
             writeCollection(infwork, file.temporaryPath(), extra);
        // Set before the commit, so that the file appears under its name with its final time,
        // which the next call compares with TIME.
        if (ok && time != 0) setFileTime(file.temporaryPath(), time);
        ok = ok && file.commit();
        // The cache is changed only after a successful commit, so it does not describe a file that
        // was not put in place.
        if (ok) {
            cachedInfPath_ = path;
            cachedInfTime_ = fileTime(path);
            replyInfoHeader_ = header;
        }
    }
    removeDirectoryFiles(infwork);
    return ok;
}

// Returns the header of an .inf file, read from disk only when the path or modification time
// differs from the cached one, or null if the name or file is unfit. The pointer leads to the
// single cached header, so a later call for another file overwrites what it shows.
const ReplyInfoHeader* Archiver::cachedHeader(const std::string& name) {
    if (name.size() <= 4 || !matchesPattern(name, ".inf") || !isPlainName(name)) return nullptr;
    std::string path = infPath(name);
    struct stat st {};
    if (path.empty() || !isRegularFile(path, &st)) return nullptr;
    if (path == cachedInfPath_ && st.st_mtime == cachedInfTime_) return &replyInfoHeader_;
    // Emptied before reading, so a file that cannot be parsed is not taken for cached and is read
    // again next time.
    cachedInfPath_.clear();
    std::ifstream in(path, std::ios::binary);
    std::string bytes(INF_HEADER_SIZE, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Shortened to what was read, so that the parser sees the true length of a short file instead
    // of padding zeros.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    auto header = parseReplyInfoHeader(std::as_bytes(std::span<const char>(bytes)));
    if (!header) return nullptr;
    replyInfoHeader_ = *header;
    cachedInfPath_ = path;
    cachedInfTime_ = st.st_mtime;
    return &replyInfoHeader_;
}

bool Archiver::readInfHeader(const std::string& name) {
    return cachedHeader(name) != nullptr;
}

std::time_t Archiver::infTime(const std::string& name) {
    // The header is checked first, so a file that is not valid reply information has time 0 even
    // though it exists.
    return cachedHeader(name) ? fileTime(infPath(name)) : 0;
}

int Archiver::collectionOffset(const std::string& name) {
    const ReplyInfoHeader* h = cachedHeader(name);
    return h ? h->collectionOffset() : 0;
}

std::string Archiver::infSystemName(const std::string& name) {
    const ReplyInfoHeader* h = cachedHeader(name);
    return h ? h->systemName : std::string();
}

std::string Archiver::infReplyExtension(const std::string& name) {
    const ReplyInfoHeader* h = cachedHeader(name);
    // Filtered on reading too, since the stored bytes may name a path and the result becomes part
    // of a file name.
    return h ? safeNamePart(h->replyExtension) : std::string();
}

std::string Archiver::infAlternativeBase(const std::string& name) {
    const ReplyInfoHeader* h = cachedHeader(name);
    return h ? safeNamePart(h->alternativeBase) : std::string();
}

int Archiver::infMode(const std::string& name) {
    const ReplyInfoHeader* h = cachedHeader(name);
    // 0 also stands for an unreadable header; readInfHeader tells the two apart.
    return h ? h->mode : 0;
}

int Archiver::infType(const std::string& name) {
    const ReplyInfoHeader* h = cachedHeader(name);
    return h ? h->archiveType : 0;
}

void Archiver::deleteInf(const std::string& name) {
    // A file that does not parse as reply information is left alone.
    if (cachedHeader(name) == nullptr) return;
    std::remove(infPath(name).c_str());
    // Without this, a new file of the same name and time would be answered with the deleted one's
    // header.
    cachedInfPath_.clear();
}

}  // namespace tessa
