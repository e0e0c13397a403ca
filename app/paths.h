// Path joining and splitting, home expansion and the short-name helpers.
#pragma once

#include <string>
#include <string_view>

namespace tessa {

// DIRECTORY, '/', NAME. Nothing is cut: a cut path would name another file.
std::string joinPath(std::string_view directory, std::string_view name);

// BASE, '.', EXTENSION.
std::string joinExtension(std::string_view base, std::string_view extension);

// With WANTNAME the part of PATH after its last '/'; without it the part before, "." when PATH
// has no '/', and "/" when the only '/' is the first character. '\' is an ordinary file-name
// character here.
std::string pathPart(std::string_view path, bool wantName);

// A PATH that begins with "~/" or "~\" gets the value of HOME in place of the '~' when HOME is
// set and the result stays below 256 characters; any other PATH is returned unchanged.
std::string expandHome(std::string_view path);

// PATH without one trailing '/' or '\'.
std::string stripTrailingSeparator(std::string_view path);

// The characters of NAME before its first '.', at most 12.
std::string baseName8(std::string_view name);

// "%.8s.%.3s" of baseName8 (NAME) and EXTENSION.
std::string shortName(std::string_view name, std::string_view extension);

// The position of the last character of NAME when it is '*', else -1.
int wildcardPosition(std::string_view name);

// The value of the part after the last '.' of NAME when it is exactly three decimal digits,
// else -1.
int numericExtension(std::string_view name);

// NAME unchanged. Archive names go into command lines exactly as they are on disk: on Linux
// "NAME." is another file than "NAME", so no dot is ever added.
inline std::string addDot(std::string_view name) {
    return std::string(name);
}

// TEXT with every FROM replaced by TO. Turning '/' into '\' leaves TEXT unchanged, because '/'
// is the separator of Linux paths, command lines and messages.
std::string replaceChar(std::string_view text, char from, char to);

// True when NAME is a plain file name: not empty, not "." or "..", without '/' or NUL.
bool isPlainName(std::string_view name);

}  // namespace tessa
