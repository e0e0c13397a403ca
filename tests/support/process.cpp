// Runs a program through /bin/sh for black-box tests.
#include "tests/support/process.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace tessa::test {

// Commands run in a subshell, so the redirections cover a whole list such as "a && b". Output is
// read to its end before the exit status is collected.
ProcessResult runProcess(const std::string& command) {
    ProcessResult r{-1, {}};
    std::string line = "(" + command + ") 2>&1 </dev/null";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    int st = pclose(p);
    if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

// A single quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace tessa::test
