// The shared parts of reply drivers: the reply area's header and the reply packet's store and
// unpack steps.
#include "core/reply_driver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/remove_tree.h"

#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/directory_guard.h"
#include "core/mail_manager.h"

namespace tessa {

namespace {

// A regular file (not followed through a link) that can be read and written.
bool isUsableFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK | W_OK) == 0;
}

bool isNonEmptyFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The hidden name of the directory a new reply packet NAME is made in, without the six
// characters mkdtemp fills in.
std::string scratchPrefix(const std::string& name) {
    return "." + name + ".";
}

// Removes the scratch directories of reply packet NAME that a killed run left in DIRECTORY.
void removeLeftoverScratch(const std::string& directory, const std::string& name) {
    const std::string prefix = scratchPrefix(name);
    std::vector<std::string> leftovers;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(directory, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        struct stat st;
        if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix) &&
            ::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            leftovers.push_back(it->path().string());
    }
    for (const std::string& path : leftovers) removeTree(path.c_str());
}

// A directory of its own beside the reply packet, in which the new packet is made, so that it
// can replace the old one by a rename. Removed with everything in it when destroyed.
class PacketScratch {
  public:
    PacketScratch(const std::string& directory, const std::string& name) {
        std::string pattern = joinPath(directory, scratchPrefix(name) + "XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~PacketScratch() {
        if (!path_.empty()) removeTree(path_.c_str());
    }
    PacketScratch(const PacketScratch&) = delete;
    PacketScratch& operator=(const PacketScratch&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

std::unique_ptr<AreaHeader> ReplyDriverBase::makeReplyArea(const std::string& infoText) {
    return std::make_unique<AreaHeader>(mgr_, REPLY_AREA, "REPLY", "REPLY",
                                        "Letters written by you", infoText,
                                        AREA_REPLY | AREA_LISTED, replyCount_, 0, 0, 0);
}

std::string ReplyDriverBase::replyDirectory() const {
    const char* directory = options_.get(Opt::reply);
    return directory ? directory : ".";
}

std::string ReplyDriverBase::replyPacketPath() const {
    const std::string dir = replyDirectory();
    std::optional<std::string> found = findFile(dir, replyPacketName_);
    return joinPath(dir, found ? *found : replyPacketName_);
}

std::optional<std::string> ReplyDriverBase::backupPacketPath() const {
    if (!isPlainName(replyPacketName_)) return std::nullopt;
    std::string name = replyPacketName_;
    name.back() = '$';
    const std::string dir = replyDirectory();
    std::optional<std::string> found = findFile(dir, name);
    if (!found) return std::nullopt;
    return joinPath(dir, *found);
}

void ReplyDriverBase::recoverBackupPacket() {
    if (isUsableFile(replyPacketPath())) return;
    std::optional<std::string> backup = backupPacketPath();
    if (backup && isUsableFile(*backup))
        std::rename(backup->c_str(), joinPath(replyDirectory(), replyPacketName_).c_str());
}

std::unique_ptr<DirList> ReplyDriverBase::unpackReplyPacket() {
    if (!isPlainName(replyPacketName_) || !mgr_ || !mgr_->replyPacker()) return nullptr;
    recoverBackupPacket();
    std::string path = replyPacketPath();
    if (!isUsableFile(path)) return nullptr;
    const char* upwork = options_.get(Opt::upwork);
    if (!upwork) return nullptr;
    // A failed unpack still gives the listing: the driver then misses its reply files and
    // says so, instead of starting with no replies and later replacing the packet.
    mgr_->replyPacker()->unpackReplies(path, upwork);
    return std::make_unique<DirList>(upwork);
}

bool ReplyDriverBase::storeReplyPacket() {
    if (!isPlainName(replyPacketName_)) return false;
    const std::string packet = replyPacketPath();
    struct stat old {};
    const bool existed = isUsableFile(packet) && ::stat(packet.c_str(), &old) == 0;
    // A backup beside an existing packet is older than it (the packet replaced it), so it
    // goes once the packet itself has been replaced or removed.
    auto removeOlderBackup = [&] {
        std::optional<std::string> backup = backupPacketPath();
        if (existed && backup && isUsableFile(*backup)) std::remove(backup->c_str());
    };
    const AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (replyCount_ == 0 && !(areas && areas->hasOfflineChanges())) {
        if (existed && std::remove(packet.c_str()) != 0) return false;
        removeOlderBackup();
        return true;
    }

    const char* upwork = options_.get(Opt::upwork);
    ReplyPacker* packer = mgr_ ? mgr_->replyPacker() : nullptr;
    if (!upwork || !packer) return false;
    DirectoryGuard back;
    if (::chdir(upwork) != 0) return false;

    // The old packet keeps its name until the new one is complete and checked: the new one is
    // made in a directory beside it and renamed over it, so that a failure, a kill or a hang-up
    // at any moment leaves either packet whole under the packet's name.
    const std::string directory = pathPart(packet, false);
    removeLeftoverScratch(directory, replyPacketName_);
    PacketScratch scratch(directory, replyPacketName_);
    if (!scratch.ok()) return false;
    const std::string staged = joinPath(scratch.path(), replyPacketName_);
    // The archiver's status alone is not trusted: an archiver can fail after creating a
    // partial file, and some report success for files they never wrote.
    bool stored = writeReplies() && packer->packReplies(staged) && isNonEmptyFile(staged);
    if (stored && existed) ::chmod(staged.c_str(), old.st_mode & 07777);
    stored = stored && std::rename(staged.c_str(), packet.c_str()) == 0;
    if (stored) removeOlderBackup();
    removeDirectoryFiles(upwork);
    return stored;
}

}  // namespace tessa
