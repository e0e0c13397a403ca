// Program entry of tessa: command-line flags, then start-up and the main loop.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: tessa [--help | --version]\n"
    "Full-screen offline mail reader. Without arguments it opens the service list.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("Tessaron/Linux 1.2\n");
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}
