// The way out of the program for conditions it cannot work around.
#include "app/fatal_error.h"

#include <cstdio>
#include <cstdlib>

#include "app/exit_cleanup.h"

namespace tessa {

void fatalError(const char* text) {
    restoreScreen();
    removeRegisteredWorkDirectory();
    std::fflush(stdout);
    std::fprintf(stderr, "\nError: %s\n\n", text);
    std::exit(1);
}

void fatalError(const std::string& text) {
    fatalError(text.c_str());
}

}  // namespace tessa
