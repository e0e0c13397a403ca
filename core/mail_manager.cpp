// The mail manager: the four kinds of service, the common open step, and saving statuses and
// area marks.
#include "core/mail_manager.h"

#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <unistd.h>

#include "app/files.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/platform.h"

#include "core/archiver.h"
#include "core/area_list.h"
#include "core/dir_list.h"
#include "core/directory_guard.h"
#include "core/letter_list.h"

namespace tessa {

namespace {

// Each open starts a new service: the name of a packet or reply information that an earlier
// open set, even one that failed, must not be shown for it.
void forgetServiceNames(Options& options) {
    options.set(Opt::PacketName, nullptr);
    options.set(Opt::ReplyInfoName, nullptr);
}

// Writes one "%s\n" line per marked area; false when a line is not written whole.
bool writeMarks(const std::string& path, const AreaList& areas) {
    FilePtr file(std::fopen(path.c_str(), "w"));
    if (!file) return false;
    for (int i = 0; i < areas.count(); ++i) {
        if (!areas.hasFlag(AREA_MARKED, i)) continue;
        if (std::fprintf(file.get(), "%s\n", areas.description(i).c_str()) < 0) return false;
    }
    return std::fclose(file.release()) == 0;
}

}  // namespace

MailManager::MailManager(std::span<const FormatEntry> formats, Options& options)
    : formats_(formats),
      options_(options),
      versionText_(tessa::versionText(options_.getBool(Opt::OmitSystem))),
      archiver_(std::make_unique<Archiver>(options_)) {
    replyPacker_ = archiver_.get();
}

MailManager::~MailManager() {
    // In the order close uses; the options are left alone, their store may be going too.
    areaList_.reset();
    driverSet_.reset();
    serviceDir_.reset();
}

void MailManager::setProgressSink(ProgressSink* sink) {
    progress_ = sink;
    archiver_->setProgressSink(sink);
}

void MailManager::setReplyPacker(ReplyPacker* packer) {
    replyPacker_ = packer ? packer : archiver_.get();
}

void MailManager::setError(const std::string& text) {
    errorText_ = text.substr(0, ERROR_TEXT_MAX);
}

bool MailManager::openService(const std::string& given) {
    errorText_.clear();
    // The listing's path is used after drivers have worked in other directories (upwork), so
    // a relative name is made absolute while it still means what the caller meant.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    const std::string directory = ec ? given : absolute.string();
    // A listing of a directory that cannot be read ends the program; a service directory the
    // user named (a message base that is gone) is only a failed open.
    if (DIR* d = ::opendir(directory.c_str()))
        ::closedir(d);
    else
        return false;
    serviceDir_ = std::make_unique<DirList>(directory);
    // A file service is tried even when the listing is empty: it may name a file the listing
    // leaves out (a mailbox that may only be read).
    if (serviceDir_->count() > 0 || serviceKind_ == ServiceKind::File) {
        const DriverContext context{this, *serviceDir_, options_, serviceKind_};
        driverSet_ = std::make_unique<DriverSet>(context, formats_);
        bool opened = false;
        if (driverSet_->driverCount() > 0) {
            const Result<void> open = driverSet_->openDrivers(this);
            if (!open) setError(open.error().text);
            opened = open.ok();
        }
        if (opened) {
            areaList_ = std::make_unique<AreaList>(this);
            if (driverSet_->hasReplyDriver()) driverSet_->replyDriver()->loadOfflineConfig();
            // Drivers may have worked elsewhere (upwork) while opening.
            if (::chdir(serviceDir_->path().c_str()) == 0) return true;
            setError(ERR_SERVICE);
            areaList_.reset();
        }
        driverSet_.reset();
    } else if (serviceKind_ == ServiceKind::Packet) {
        setError(ERR_UNCOMPRESS);
    }
    serviceDir_.reset();
    return false;
}

// Each open below leaves the working directory as it was when it fails: archivers, listings
// and drivers change it on the way.

bool MailManager::openPacket(const std::string& name) {
    DirectoryGuard back;
    forgetServiceNames(options_);
    serviceKind_ = ServiceKind::Packet;
    archiver_->setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    options_.set(Opt::PacketName, name.c_str());
    errorText_.clear();
    if (!isPlainName(name)) {
        setError(ERR_UNCOMPRESS);
        return false;
    }
    const std::string path = joinPath(options_.text(Opt::packet), name);
    const std::string downwork(options_.text(Opt::downwork));
    packetTime_ = fileTime(path);
    if (archiver_->uncompress(path, downwork, true) != 0) {
        setError(archiver_->stopped() ? ERR_STOPPED : ERR_UNCOMPRESS);
        return false;
    }
    if (openService(downwork)) {
        back.stay();
        return true;
    }
    if (errorText_.empty()) setError(ERR_PACKET_TYPE);
    return false;
}

bool MailManager::openFile(const std::string& path, bool pathIsFile) {
    DirectoryGuard back;
    const std::string directory = pathIsFile ? pathPart(path, false) : path;
    forgetServiceNames(options_);
    serviceKind_ = ServiceKind::File;
    archiver_->setMode(ARCHIVER_COLLECTION, ARCHIVE_UNKNOWN);
    if (openService(directory)) {
        back.stay();
        return true;
    }
    if (errorText_.empty()) setError(ERR_OPEN_FILE);
    return false;
}

bool MailManager::openReplyInfo(const std::string& name) {
    DirectoryGuard back;
    forgetServiceNames(options_);
    serviceKind_ = ServiceKind::ReplyInfo;
    errorText_.clear();
    if (!archiver_->readInfHeader(name)) {
        setError(ERR_OPEN_REPLY_INFO);
        return false;
    }
    archiver_->setMode(archiver_->infMode(name), archiver_->infType(name));
    options_.set(Opt::ReplyInfoName, name.c_str());
    const std::string infPath = joinPath(options_.text(Opt::inf), name);
    const std::string downwork(options_.text(Opt::downwork));
    if (!archiver_->extractCollection(infPath, archiver_->collectionOffset(name), downwork,
                                      false)) {
        setError(ERR_OPEN_REPLY_INFO);
        return false;
    }
    // The extracted control files carry the time of the reply information, so that a reply
    // driver's storeReplyInfo sees nothing newer than the ".inf" file.
    const std::time_t infTime = archiver_->infTime(name);
    {
        DirList extracted(downwork);
        for (const DirList::Entry& entry : extracted.entries())
            setFileTime(joinPath(downwork, entry.name), infTime);
    }
    if (openService(downwork)) {
        back.stay();
        return true;
    }
    if (errorText_.empty()) setError(ERR_REPLY_INFO_CORRUPT);
    return false;
}

bool MailManager::openDemo() {
    DirectoryGuard back;
    forgetServiceNames(options_);
    serviceKind_ = ServiceKind::Demo;
    archiver_->setMode(ARCHIVER_DEMO, ARCHIVE_UNKNOWN);
    errorText_.clear();
    const std::string downwork(options_.text(Opt::downwork));
    removeDirectoryFiles(downwork);
    if (!touchFile(downwork, "demo.pkt")) {
        setError(ERR_SERVICE);
        return false;
    }
    if (openService(downwork)) {
        back.stay();
        return true;
    }
    if (errorText_.empty()) setError(ERR_SERVICE);
    return false;
}

void MailManager::close() {
    serviceKind_ = ServiceKind::None;
    archiver_->setMode(ARCHIVER_NONE, ARCHIVE_UNKNOWN);
    options_.set(Opt::PacketName, nullptr);
    options_.set(Opt::ReplyInfoName, nullptr);
    areaList_.reset();
    driverSet_.reset();
    serviceDir_.reset();
}

SaveOutcome MailManager::saveReadStatus() {
    errorText_.clear();
    if (!driverSet_ || !driverSet_->mainDriver()) return SaveOutcome::Failed;
    ReadStatus* store = driverSet_->readStatusOf(driverSet_->mainDriver());
    // The driver writes its file into the current directory, which the packet update reads.
    if (!store || !serviceDir_ || ::chdir(serviceDir_->path().c_str()) != 0)
        return SaveOutcome::Failed;
    const Result<std::string> name = store->save();
    if (!name) {
        return name.error().kind == ErrorKind::Refused ? SaveOutcome::Refused : SaveOutcome::Failed;
    }
    // Only a packet has an archive to update; other services keep the file where the driver
    // wrote it.
    if (name->empty() || serviceKind_ != ServiceKind::Packet) return SaveOutcome::Stored;
    const char* packetName = options_.get(Opt::PacketName);
    if (!isPlainName(*name) || !packetName) return SaveOutcome::Failed;
    const std::string packetDir(options_.text(Opt::packet));
    std::optional<std::string> packet = archiver_->addToPacket(packetDir, packetName, *name);
    if (!packet) return SaveOutcome::Failed;
    setFileTime(*packet, packetTime_);
    return SaveOutcome::Stored;
}

std::string MailManager::markFileName(const char* base) const {
    std::string name;
    if (base)
        name = base;
    else if (driverSet_ && driverSet_->mainDriver())
        name = driverSet_->mainDriver()->baseName();
    return name.substr(0, 8) + ".mrk";
}

bool MailManager::saveAreaMarks() {
    if (!areaList_) return false;
    const std::string name = markFileName();
    if (!isPlainName(name) || name[0] == '.') return false;
    const std::string path = joinPath(options_.text(Opt::inf), name);
    if (!areaList_->anyMarked()) {
        std::remove(path.c_str());
        return true;
    }
    std::string backup = path;
    backup.back() = '$';
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    if (existed && std::rename(path.c_str(), backup.c_str()) != 0) return false;
    if (!writeMarks(path, *areaList_)) {
        std::remove(path.c_str());
        if (existed) std::rename(backup.c_str(), path.c_str());
        return false;
    }
    if (existed) std::remove(backup.c_str());
    return true;
}

bool MailManager::isLatin1() const {
    return driverSet_ && driverSet_->mainDriver() && driverSet_->mainDriver()->isLatin1();
}

std::vector<std::string> MailManager::bulletins() const {
    if (!driverSet_ || !driverSet_->mainDriver()) return {};
    return driverSet_->mainDriver()->bulletins();
}

std::optional<std::string> MailManager::extraSubscription(int& inOut) {
    if (driverSet_ && driverSet_->hasReplyDriver() && driverSet_->hasExtraSubscriptions())
        return driverSet_->replyDriver()->extraSubscription(inOut);
    inOut = 0;
    return std::nullopt;
}

void MailManager::setExtraSubscription(int n, bool add, const char* text) {
    if (driverSet_ && driverSet_->hasReplyDriver() && driverSet_->hasExtraSubscriptions())
        driverSet_->replyDriver()->setExtraSubscription(n, add, text);
}

bool MailManager::packetCounts(int& total, int& unread) const {
    total = 0;
    unread = 0;
    if (!areaList_) return false;
    for (int i = 0; i < areaList_->count(); ++i) {
        if (areaList_->hasFlag(AREA_PERSONAL | AREA_REPLY, i)) continue;
        total += areaList_->letterCount(i);
        unread += areaList_->unreadCount(i);
    }
    return true;
}

}  // namespace tessa
