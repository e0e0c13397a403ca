// The shared parts of reply drivers: the reply area's header and the reply packet's store and
// unpack steps.
#include "core/reply_driver.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"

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

}  // namespace

std::unique_ptr<AreaHeader> ReplyDriverBase::makeReplyArea(const std::string& infoText) {
    return std::make_unique<AreaHeader>(mgr_, REPLY_AREA, "REPLY", "REPLY",
                                        "Letters written by you", infoText,
                                        AREA_REPLY | AREA_LISTED, replyCount_, 0, 0, 0);
}

std::string ReplyDriverBase::replyPacketPath() const {
    const char* directory = options().get(Opt::reply);
    std::string dir = directory ? directory : ".";
    std::optional<std::string> found = findFile(dir, replyPacketName_);
    return joinPath(dir, found ? *found : replyPacketName_);
}

std::unique_ptr<DirList> ReplyDriverBase::unpackReplyPacket() {
    if (!isPlainName(replyPacketName_) || !mgr_ || !mgr_->replyPacker()) return nullptr;
    std::string path = replyPacketPath();
    if (!isUsableFile(path)) return nullptr;
    const char* upwork = options().get(Opt::upwork);
    if (!upwork) return nullptr;
    // A failed unpack still gives the listing: the driver then misses its reply files and
    // says so, instead of starting with no replies and later replacing the packet.
    mgr_->replyPacker()->unpackReplies(path, upwork);
    return std::make_unique<DirList>(upwork);
}

bool ReplyDriverBase::storeReplyPacket() {
    if (!isPlainName(replyPacketName_)) return false;
    const std::string packet = replyPacketPath();
    const bool existed = isUsableFile(packet);
    const AreaList* areas = mgr_ ? mgr_->areaList() : nullptr;
    if (replyCount_ == 0 && !(areas && areas->hasOfflineChanges())) {
        if (existed) return std::remove(packet.c_str()) == 0;
        return true;
    }

    const char* upwork = options().get(Opt::upwork);
    ReplyPacker* packer = mgr_ ? mgr_->replyPacker() : nullptr;
    if (!upwork || !packer) return false;
    DirectoryGuard back;
    if (::chdir(upwork) != 0) return false;

    std::string backup = packet;
    backup.back() = '$';
    // A stale backup of an earlier failure is replaced: the packet itself is the newer copy.
    if (existed && std::rename(packet.c_str(), backup.c_str()) != 0) return false;

    // The archiver's status alone is not trusted: an archiver can fail after creating a
    // partial file, and some report success for files they never wrote.
    bool stored = writeReplies() && packer->packReplies(packet) && isNonEmptyFile(packet);
    if (stored) {
        if (existed) std::remove(backup.c_str());
    } else {
        std::remove(packet.c_str());
        if (existed) std::rename(backup.c_str(), packet.c_str());
    }
    removeDirectoryFiles(upwork);
    return stored;
}

}  // namespace tessa
