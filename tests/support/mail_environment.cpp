// A complete mail environment for driver tests.
#include "tests/support/mail_environment.h"

#include "drivers/formats.h"

namespace tessa::test {
namespace {

// Each environment builds a temporary directory tree, points an options store at it and installs
// that store for its lifetime, then creates the manager on first demand. The installed store and
// the current directory are process-wide, so the destructor puts both back. A parent directory and
// its work subdirectories are all listed in one table, which also serves the lookup by name.
constexpr std::pair<Opt, const char*> kDirectories[] = {
    {Opt::packet, "packet"},
    {Opt::reply, "reply"},
    {Opt::inf, "inf"},
    {Opt::save, "save"},
    {Opt::work, "work"},
    {Opt::downwork, "work/downwork"},
    {Opt::upwork, "work/upwork"},
    {Opt::infwork, "work/infwork"},
};

}  // namespace

MailEnvironment::MailEnvironment() : MailEnvironment(formatTable()) {}

MailEnvironment::MailEnvironment(std::span<const FormatEntry> formats)
    : formats_(formats), start_(std::filesystem::current_path()) {
    for (const auto& [id, name] : kDirectories) {
        std::filesystem::create_directories(dir_ / name);
        options_.set(id, (dir_ / name).c_str());
    }
    options_.set(Opt::home, dir_.path().c_str());
    options_.set(Opt::tessa, dir_.path().c_str());
    options_.set(Opt::UserName, "Test User");
    previous_ = installOptions(&options_);
}

MailEnvironment::~MailEnvironment() {
    // The manager was built on options_, so it goes before the previous store is installed again.
    mgr_.reset();
    installOptions(previous_);
    std::filesystem::current_path(start_);
}

std::filesystem::path MailEnvironment::path(const std::string& name) const {
    // Only the last path component is compared, so "upwork" finds work/upwork.
    for (const auto& [id, directory] : kDirectories)
        if (std::filesystem::path(directory).filename() == name) return dir_ / directory;
    return dir_ / name;
}

MailManager& MailEnvironment::mgr() {
    if (!mgr_) mgr_ = std::make_unique<MailManager>(formats_, options_);
    return *mgr_;
}

std::string MailEnvironment::writeWorkFile(const std::string& name, const std::string& text) const {
    return dir_.write("work/" + name, text).string();
}

std::unique_ptr<LetterList> MailEnvironment::letters(int area) {
    areas().setCurrent(area);
    return areas().openLetters();
}

void MailEnvironment::restart() {
    // The service is closed before the manager is deleted. Only the three work subdirectories are
    // emptied afterwards; packets, replies and files directly in the work directory survive into
    // the next run.
    if (mgr_) mgr_->close();
    mgr_.reset();
    std::filesystem::current_path(start_);
    for (const char* name : {"work/downwork", "work/upwork", "work/infwork"}) {
        std::filesystem::remove_all(dir_ / name);
        std::filesystem::create_directories(dir_ / name);
    }
}

}  // namespace tessa::test
