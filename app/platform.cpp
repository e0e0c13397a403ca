// The platform's name, the version text and the start-directory guard.
#include "app/platform.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <unistd.h>

#include "app/fatal_error.h"

namespace tessa {
namespace {

constexpr const char* kProgramName = "Tessaron";
constexpr int kMajor = 1;
constexpr int kMinor = 2;

void outOfMemory() {
    fatalError("Out of memory.");
}

std::time_t started = 0;

}  // namespace

void recordStartTime() {
    started = std::time(nullptr);
}

std::time_t startTime() {
    return started;
}

const char* platformName() {
    return "Linux";
}

std::string versionText(bool omitSystem) {
    char text[41];
    if (omitSystem)
        std::snprintf(text, sizeof text, "%s %d.%d", kProgramName, kMajor, kMinor);
    else
        std::snprintf(text, sizeof text, "%s/%.20s %d.%d", kProgramName, platformName(), kMajor,
                      kMinor);
    return text;
}

StartDirectory::StartDirectory() {
    std::set_new_handler(outOfMemory);
    std::error_code ec;
    path_ = std::filesystem::current_path(ec).string();
    if (ec) fatalError("Path too long.");
}

StartDirectory::~StartDirectory() {
    // A start directory that was removed meanwhile cannot be returned to; nothing else to do.
    [[maybe_unused]] int rc = chdir(path_.c_str());
}

}  // namespace tessa
