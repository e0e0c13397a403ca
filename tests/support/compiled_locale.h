// Locales a test compiles for itself with localedef, found by programs through LOCPATH: the
// machine need not have them installed.
#pragma once

#include <filesystem>
#include <string>

namespace tessa::test {

// Compiles the locale source SOURCE ("de_DE") with CHARMAP ("UTF-8") into DIR as
// DIR/SOURCE.CHARMAP; with DIR in LOCPATH the name SOURCE.CHARMAP then opens it. False when
// localedef failed.
bool compileLocale(const std::filesystem::path& dir, const std::string& source,
                   const std::string& charmap);

}  // namespace tessa::test
