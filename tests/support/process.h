// Runs a program through /bin/sh for black-box tests and captures what it prints.
#pragma once

#include <string>

namespace tessa::test {

struct ProcessResult {
    int status;          // exit status, or -1 when the program did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs COMMAND (a shell command line) with standard input from /dev/null.
ProcessResult runProcess(const std::string& command);

// Quotes TEXT as one shell word.
std::string shellQuote(const std::string& text);

}  // namespace tessa::test
