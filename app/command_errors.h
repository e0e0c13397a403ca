// What a failed outside command said: the tail of its captured standard error, and the
// message that shows it with the command's name and exit status.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// The last COUNT lines of TEXT that hold more than blanks, each cut to WIDTH characters, with
// control characters (escape sequences of a hostile archive's names too) shown as '?'.
std::vector<std::string> lastLines(std::string_view text, std::size_t count, std::size_t width);

// The last lines of the file PATH as lastLines gives them; only its final 8 KiB are read.
// Empty when the file cannot be read.
std::vector<std::string> lastLinesOfFile(const std::string& path, std::size_t count,
                                         std::size_t width);

// The name of the command LINE runs, for a message: its first word as written, without quotes,
// cut to 32 characters; "shell" for an empty line.
std::string commandName(std::string_view line);

// The message for a command LINE that ended with STATUS, over lines of at most WIDTH
// characters: "NAME failed with exit status N." alone, or followed by ":" and one line per
// entry of ERRORS.
std::string failureMessage(std::string_view line, int status,
                           const std::vector<std::string>& errors, std::size_t width);

}  // namespace tessa
