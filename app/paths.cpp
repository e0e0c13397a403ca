// Path joining and splitting, home expansion and the short-name helpers.
#include "app/paths.h"

#include <algorithm>
#include <cstdlib>

namespace tessa {

// String helpers that build new path and name strings from views; apart from the HOME lookup they
// ask the system nothing, so no result tells whether a file exists. Joining always inserts its
// separator, so a directory that already ends in '/' gives a doubled one unless
// stripTrailingSeparator ran first. Short names are made in two cuts, by baseName8 and then
// shortName.
std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    path += '/';
    path += name;
    return path;
}

std::string joinExtension(std::string_view base, std::string_view extension) {
    std::string path(base);
    path += '.';
    path += extension;
    return path;
}

std::string pathPart(std::string_view path, bool wantName) {
    std::size_t slash = path.rfind('/');
    if (wantName)
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (slash == std::string_view::npos) return ".";
    // For "/tmp" the general cut below would give an empty text instead of the root.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string expandHome(std::string_view path) {
    if (path.size() < 2 || path[0] != '~' || (path[1] != '/' && path[1] != '\\'))
        return std::string(path);
    const char* home = std::getenv("HOME");
    if (!home) return std::string(path);
    std::string expanded = home;
    expanded += path.substr(1);
    if (expanded.size() > 255) return std::string(path);
    return expanded;
}

std::string stripTrailingSeparator(std::string_view path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    return std::string(path);
}

std::string baseName8(std::string_view name) {
    // Without a dot, find gives npos, the largest value, so the minimum is 12.
    return std::string(name.substr(0, std::min<std::size_t>(name.find('.'), 12)));
}

std::string shortName(std::string_view name, std::string_view extension) {
    std::string base = baseName8(name).substr(0, 8);
    return base + '.' + std::string(extension.substr(0, 3));
}

int wildcardPosition(std::string_view name) {
    return !name.empty() && name.back() == '*' ? static_cast<int>(name.size()) - 1 : -1;
}

int numericExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // The difference counts the dot: "mail.012" has size 8 and its dot at 4, which leaves three
    // digits and gives 12.
    if (dot == std::string_view::npos || name.size() - dot != 4) return -1;
    int value = 0;
    for (char c : name.substr(dot + 1)) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string replaceChar(std::string_view text, char from, char to) {
    std::string result(text);
    if (from == '/' && to == '\\') return result;
    for (char& c : result)
        if (c == from) c = to;
    return result;
}

bool isPlainName(std::string_view name) {
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace tessa
