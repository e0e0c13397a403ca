// The way out of the program for conditions it cannot work around.
#pragma once

#include <string>

namespace tessa {

// Restores the screen (through the registered restorer), removes the work directory, writes
// "\nError: TEXT\n\n" to the standard error stream and ends the program with status 1.
[[noreturn]] void fatalError(const char* text);
[[noreturn]] void fatalError(const std::string& text);

}  // namespace tessa
