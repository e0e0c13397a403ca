// Where a user's options file and data directory live, and making directories with parents.
#include "app/user_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "app/paths.h"

namespace tessa {
namespace {

// VALUE when it is an absolute path, else HOME joined with FALLBACK (the XDG rule: relative
// values are to be ignored).
std::string xdgDirectory(const char* value, const std::string& home, const char* fallback) {
    if (value && value[0] == '/') return stripTrailingSeparator(value);
    return joinPath(home, fallback);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

UserFiles locateUserFiles(const Environment& env, const std::string& startDirectory,
                          const std::function<bool(const std::string&)>& exists) {
    if (const char* tessa = env("TESSA")) {
        std::string home = stripTrailingSeparator(tessa);
        return {home, joinPath(home, "tessa.rc")};
    }
    const char* homeVariable = env("HOME");
    if (!homeVariable) {
        std::string home = stripTrailingSeparator(startDirectory);
        return {home, joinPath(home, "tessa.rc")};
    }
    std::string home = stripTrailingSeparator(homeVariable);
    std::string classic = joinPath(home, "tessa.rc");
    if (exists(classic)) return {home, classic};
    std::string config = xdgDirectory(env("XDG_CONFIG_HOME"), home, ".config");
    std::string data = xdgDirectory(env("XDG_DATA_HOME"), home, ".local/share");
    return {data, joinPath(joinPath(config, "tessa"), "tessa.rc"), true};
}

UserFiles locateUserFiles(const std::string& startDirectory) {
    auto env = [](const char* name) -> const char* {
        const char* value = std::getenv(name);
        return value && *value ? value : nullptr;
    };
    auto exists = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    };
    return locateUserFiles(env, startDirectory, exists);
}

std::optional<std::string> makeDirectories(
    const std::string& path, const std::function<void(const std::string&)>& creating) {
    if (isDirectory(path)) return std::nullopt;
    // The missing directories, from PATH up to the first that exists.
    std::vector<std::string> missing;
    std::string at = path;
    while (!at.empty() && at != "/" && at != ".") {
        struct stat st;
        if (stat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return std::string(std::strerror(ENOTDIR));
            break;
        }
        if (errno != ENOENT) return std::string(std::strerror(errno));
        missing.push_back(at);
        at = pathPart(at, false);
    }
    if (creating) creating(path);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may make the same directory meanwhile; that is as good.
        if (mkdir(it->c_str(), 0700) != 0 && !(errno == EEXIST && isDirectory(*it)))
            return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace tessa
