// The Archiver: archive types, unpacking and packing through outside archivers or collections,
// and the reply-information (".inf") files with their cached header.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

#include "core/collection.h"
#include "core/reply_info.h"
#include "core/reply_packer.h"

namespace tessa {

class ProgressSink;

// Archiver modes: how the open service's files are unpacked and its replies packed.
inline constexpr int ARCHIVER_NONE = 0;
inline constexpr int ARCHIVER_PACKET = 1;      // outside archivers
inline constexpr int ARCHIVER_DEMO = 2;        // a plain copy
inline constexpr int ARCHIVER_COLLECTION = 3;  // files and message bases: a collection

// Archive types, detected from a packet's first bytes.
inline constexpr int ARCHIVE_UNKNOWN = 0;
inline constexpr int ARCHIVE_ARJ = 1;
inline constexpr int ARCHIVE_ZIP = 2;
inline constexpr int ARCHIVE_LHA = 3;

// Bytes looked at by detectArchiveType.
inline constexpr std::size_t ARCHIVE_MAGIC_SIZE = 5;

// The archive type of a file that begins with BYTES (missing bytes count as 0): "PK" 3 4 is
// zip, 0x60 0xEA arj, "-l" then 'h' or 'z' at offset 2 lha; anything else unknown.
int detectArchiveType(std::span<const std::byte> bytes);
// The archive type of the file PATH; unknown when it cannot be read.
int archiveTypeOfFile(const std::string& path);
// "", "arj", "zip" or "lzh" for the archive types; "" for any other value.
const char* archiveTypeName(int type);

// One per run, owned by the MailManager. Options are read when used. Outside archivers run
// through /bin/sh with every file name quoted; their exit status alone is not trusted.
class Archiver : public ReplyPacker {
  public:
    explicit Archiver(const Options& options);

    void setMode(int mode, int archiveType);
    // Where outside archivers report while they run (not owned; null for none). With one, an
    // archiver runs without the terminal (its output captured), its name and running time are
    // shown, and a key may stop it; without one, it runs as every outside command does.
    void setProgressSink(ProgressSink* sink) { progress_ = sink; }
    // Whether the user stopped the last outside archiver that ran.
    bool stopped() const { return stopped_; }
    int mode() const { return mode_; }
    int archiveType() const { return archiveType_; }
    // The name of the current archive type (archiveTypeName).
    const char* typeName() const { return archiveTypeName(archiveType_); }

    // Empties TARGET, makes it the current directory and unpacks ARCHIVE into it according to
    // the mode. Mode 1 detects the archive type (kept afterwards only with KEEPTYPE) and runs
    // its uncompress command; afterwards only regular files stay in TARGET (links,
    // directories and other entries are removed). Returns 0 on success: the command returned
    // 0 and left at least one file. Mode 2 copies ARCHIVE into TARGET, mode 3 extracts the
    // collection at its start. 1 on any failure, in mode 0, or when the command is not set.
    int uncompress(const std::string& archive, const std::string& target, bool keepType);

    // Puts FILES (a plain name, or "*.*" for every regular file) of the current directory into
    // DIRECTORY/NAME: mode 1 with the compress command of the archive type, mode 2 as a copy of
    // the directory's first file, mode 3 as a collection appended to what the file held. The
    // new archive is made under a temporary name in DIRECTORY and checked (it exists, is of
    // the archive type and unpacks to the files given) before it replaces DIRECTORY/NAME, so a
    // failure leaves the old file as it was. Returns the path, or nothing on failure.
    std::optional<std::string> addToPacket(const std::string& directory, const std::string& name,
                                           const std::string& files);

    // Stores the reply information of the open packet: "%.8s.inf" of BASE in the inf
    // directory gets a header (mode, type, EXTENSION, SystemName, ALTERNATIVE's base) and a
    // collection of every file in infwork followed by the entries of EXTRA, when it is missing
    // or older than TIME; its time is then set to TIME (unless 0). An EXTRA entry stands in for
    // a file of its name in infwork. infwork is emptied in any case. A BASE or ALTERNATIVE that
    // is not a plain name is not used. False when the file should have been written but was
    // not; the old file then stays. infwork that cannot be entered ends the program with
    // "Unable to access work subdir.".
    bool storeReplyInfo(std::time_t time, const std::string& base, const std::string& extension,
                        const char* alternative, std::span<const CollectionEntry> extra = {});

    // True when NAME (a file of the inf directory) is longer than 4 characters, ends in ".inf"
    // ignoring case, and its header is valid; the header is then cached.
    bool readInfHeader(const std::string& name);
    // Queries about the ".inf" file NAME; 0 or empty when its header is not valid.
    std::time_t infTime(const std::string& name);
    int collectionOffset(const std::string& name);
    std::string infSystemName(const std::string& name);
    std::string infReplyExtension(const std::string& name);
    std::string infAlternativeBase(const std::string& name);
    int infMode(const std::string& name);
    int infType(const std::string& name);
    // Removes the ".inf" file NAME when its header is valid, and empties the cache.
    void deleteInf(const std::string& name);

    // Empties TARGET, makes it the current directory and extracts the collection at OFFSET of
    // PATH into it (with VERBOSE, "extracting %s" lines go to the standard output).
    bool extractCollection(const std::string& path, long offset, const std::string& target,
                           bool verbose);
    // Appends a collection of the listed files of DIRECTORY (which becomes the current
    // directory) followed by the entries of EXTRA to PATH; an EXTRA entry stands in for a file
    // of its name.
    bool writeCollection(const std::string& directory, const std::string& path,
                         std::span<const CollectionEntry> extra = {});

    // The reply-packet steps of the reply drivers.
    bool packReplies(const std::string& path) override;
    bool unpackReplies(const std::string& path, const std::string& directory) override;

  private:
    const char* uncompressCommand(int type) const;
    const char* compressCommand(int type) const;
    int unpackWithCommand(const std::string& archive, int type);
    // Runs the archiver command LINE for the work WHAT ("Unpacking X.QWK"), reported to the
    // progress sink when there is one; its exit status, or COMMAND_STOPPED.
    int runArchiver(const std::string& line, const std::string& what);
    bool packWithCommand(const std::string& archive, const std::vector<std::string>& names,
                         const std::string& scratch);
    const ReplyInfoHeader* cachedHeader(const std::string& name);
    std::string infPath(const std::string& name) const;

    const Options& options_;
    ProgressSink* progress_ = nullptr;
    bool stopped_ = false;
    int mode_ = ARCHIVER_NONE;
    int archiveType_ = ARCHIVE_UNKNOWN;
    std::string cachedInfPath_;  // empty when nothing is cached
    std::time_t cachedInfTime_ = 0;
    ReplyInfoHeader replyInfoHeader_;
};

}  // namespace tessa
