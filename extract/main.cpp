// tsextract: tests a collection file or extracts its files into the current directory.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/collection.h"

namespace {

// Command line tool that prints a banner, reads one option and one file name, and then tests or
// extracts the collection through a CollectionReader. The reader must open the file before its
// count is asked for and its entries are walked. Each outcome ends in a Status value, which main
// returns as the exit status.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 2;

enum Status {
    STATUS_OK = 0,
    STATUS_USAGE = 1,
    STATUS_CANNOT_OPEN = 2,
    STATUS_NOT_COLLECTION = 3,
    STATUS_EXTRACTION_FAILED = 4,
};

void printUsage() {
    std::fputs("Usage: tsextract OPTION FILE\n\n", stdout);
    std::fputs("Options:\n", stdout);
    std::fputs("  -t        test collection\n", stdout);
    std::fputs("  -x        extract files from collection\n", stdout);
}

// Flushes stdout first so that the buffered banner and count come before the error; hands STATUS
// back so that main can report and return in one statement.
int fail(const char* text, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "tsextract: %s\n", text);
    return status;
}

// Zero takes the "s" as well: "0 files", "1 file", "2 files".
const char* plural(int n) {
    return n == 1 ? "" : "s";
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Tessaron uncollect %d.%d\n\n", kVersionMajor, kVersionMinor);

    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return STATUS_OK;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage();
        std::fputs("  --help    show this text\n", stdout);
        std::fputs("  --version show the version\n", stdout);
        return STATUS_OK;
    }
    // Checking argc first keeps argv[1] from being read when it is missing; the next condition
    // relies on the same order. Case is ignored, so -X works like -x.
    bool extract = argc == 3 && strcasecmp(argv[1], "-x") == 0;
    if (argc != 3 || (!extract && strcasecmp(argv[1], "-t") != 0)) {
        printUsage();
        return STATUS_USAGE;
    }

    tessa::CollectionReader reader;
    switch (reader.open(argv[2], 0)) {
        case tessa::CollectionOpen::CannotOpen:
            return fail("cannot open file", STATUS_CANNOT_OPEN);
        case tessa::CollectionOpen::NotCollection:
            return fail("file is not a collection", STATUS_NOT_COLLECTION);
        case tessa::CollectionOpen::Ok:
            break;
    }
    int n = reader.count();
    std::printf("%s contains %d file%s\n", tessa::printableCollectionName(argv[2]).c_str(), n,
                plural(n));
    // Puts the count line out before the walk over the entries begins.
    std::fflush(stdout);

    // The test walks every entry, so that a damaged collection does not pass on its count alone.
    bool ok = extract ? reader.extract(stdout) : reader.test();
    // Shared by both modes, so a failed test also ends with status 4; a passed test prints nothing
    // further here and shows in status 0.
    if (!ok) return fail("extraction failed", STATUS_EXTRACTION_FAILED);
    if (extract) std::printf("%d file%s successfully extracted\n", n, plural(n));
    return STATUS_OK;
}
