// tsextract run as a program: messages, exit statuses, round trips and damaged collections.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/collection.h"

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::runProcess;
using test::shellQuote;
using test::TempDir;

using namespace std::string_literals;

// Printed before everything else, also before errors and the usage, so each expected output below
// starts with it.
const std::string kBanner = "Tessaron uncollect 1.2\n\n";
const std::string kUsage =
    "Usage: tsextract OPTION FILE\n\n"
    "Options:\n"
    "  -t        test collection\n"
    "  -x        extract files from collection\n";

// Runs tsextract with ARGS (already quoted) in the directory DIR; output has stderr mixed in.
test::ProcessResult tsextract(const fs::path& dir, const std::string& args) {
    // ARGS goes to the shell unquoted so that it splits into words: "-t a b" gives three arguments
    // and an empty string none. The cd makes relative names resolve in DIR, and && keeps the
    // program from running elsewhere if it fails.
    return runProcess("cd " + shellQuote(dir) + " && " + shellQuote(TSEXTRACT_BINARY) + " " + args);
}

// Every path below ROOT, relative to it, sorted.
std::vector<std::string> treeOf(const fs::path& root) {
    // Directories are listed as well as files. The iterator's order is unspecified, so the list
    // has to be sorted before it can be compared.
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        found.push_back(fs::relative(e.path(), root).string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(TsextractTest, ExtractsIdenticalFiles) {
    TempDir source;
    // Three full pieces and 10 bytes more, so the copy has to go through several pieces and end
    // with a partial one.
    std::string big(3 * COLLECTION_PIECE_SIZE + 10, '\0');
    // 251 is prime, so the pattern runs out of step with the pieces unless their size is a
    // multiple of it. A lost or swapped piece then changes the content.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    std::string bytes;
    // All 256 byte values from 255 down to 0, so NUL, newline and bytes above 127 must come
    // through unchanged.
    for (int b = 255; b >= 0; --b) bytes += static_cast<char>(b);
    source.write("big.dat", big);
    source.write("bytes.bin", bytes);
    source.write("empty.txt", "");
    // The sizes must match the files written above. The order given here is the order of the
    // messages below.
    std::vector<CollectionEntry> entries = {
        {"big.dat", static_cast<long>(big.size())},
        {"bytes.bin", 256},
        {"empty.txt", 0},
    };
    TempDir work;
    fs::create_directory(work / "out");
    ASSERT_TRUE(writeCollection(source.path(), entries, work / "r.col"));

    // The program runs in out while the collection lies one level up, which shows that the files
    // go to the current directory and not beside the collection.
    auto r = tsextract(work / "out", "-x ../r.col");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner +
                            "../r.col contains 3 files\n"
                            "extracting big.dat\n"
                            "extracting bytes.bin\n"
                            "extracting empty.txt\n"
                            "3 files successfully extracted\n");
    for (const auto& e : entries) EXPECT_EQ(work.read("out/" + e.name), source.read(e.name));
    EXPECT_EQ(treeOf(work.path()), (std::vector<std::string>{"out", "out/big.dat", "out/bytes.bin",
                                                             "out/empty.txt", "r.col"}));
}

TEST(TsextractTest, TestsWithoutWriting) {
    TempDir work;
    // The smallest useful collection: COLL, the number of entries and a colon, then for the entry
    // its name, a NUL, its size, a colon and the data. The literal is split after \0 because \02
    // would be read as one octal escape. The s suffix keeps the NUL, where a plain C string would
    // end.
    work.write("one.col",
               "COLL1:a\0"s
               "2:hi");
    auto r = tsextract(work.path(), "-t one.col");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "one.col contains 1 file\n");
    // With -t the entry is checked but no file named a may appear.
    EXPECT_EQ(treeOf(work.path()), std::vector<std::string>{"one.col"});
}

TEST(TsextractTest, OptionsIgnoreCaseAndOneFileIsSingular) {
    TempDir work;
    work.write("one.col",
               "COLL1:a\0"s
               "2:hi");
    auto r = tsextract(work.path(), "-X one.col");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner +
                            "one.col contains 1 file\n"
                            "extracting a\n"
                            "1 file successfully extracted\n");
    EXPECT_EQ(work.read("a"), "hi");
    EXPECT_EQ(tsextract(work.path(), "-T one.col").status, 0);
}

TEST(TsextractTest, ExistingFilesAreOverwritten) {
    TempDir work;
    work.write("a", "an older and longer text");
    // The new content has 3 bytes and the old one 24, so a file that was overwritten without being
    // cut short would still show the old tail.
    work.write("c.col",
               "COLL1:a\0"s
               "3:new");
    EXPECT_EQ(tsextract(work.path(), "-x c.col").status, 0);
    EXPECT_EQ(work.read("a"), "new");
}

TEST(TsextractTest, WrongArgumentsShowTheUsage) {
    // In turn: no arguments, no file, two files, an unknown option, an option without its dash and
    // two options in one. None of the named files exists, so status 1 instead of 2 shows that the
    // arguments are checked before a file is opened.
    const char* cases[] = {"", "-x", "-t a b", "-v c.col", "x c.col", "-tx c.col"};
    TempDir work;
    for (const char* args : cases) {
        auto r = tsextract(work.path(), args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.output, kBanner + kUsage) << args;
    }
}

TEST(TsextractTest, HelpAndVersion) {
    TempDir work;
    auto help = tsextract(work.path(), "--help");
    EXPECT_EQ(help.status, 0);
    // rfind() with position 0 tests for a prefix. The help goes on after the usage, among other
    // things with --version.
    EXPECT_EQ(help.output.rfind(kBanner + kUsage, 0), 0u) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos);
    auto version = tsextract(work.path(), "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, kBanner);
}

// One run on a bad collection. The status tells how far it got: 2 if the file cannot be opened, 3
// if its start is not that of a collection, 4 if an entry fails.
struct FailureCase {
    const char* why;
    const char* option;
    std::string bytes;  // contents of c.col; "<missing>" for no file at all
    int status;
    std::string output;  // after the banner
    // Names of the entries that were complete before the failure and so stay on disk, relative to
    // the directory the program runs in.
    std::vector<std::string> extracted;
};

class TsextractFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(TsextractFailureTest, ReportsStatusAndMessage) {
    const FailureCase& c = GetParam();
    TempDir work;
    // Two levels deep, so that the entry ../../x would land directly in the temporary directory,
    // where treeOf() sees it.
    fs::create_directories(work / "a/b");
    if (c.bytes != "<missing>") work.write("a/b/c.col", c.bytes);
    auto r = tsextract(work / "a/b", std::string(c.option) + " c.col");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, kBanner + c.output);
    // Nothing outside the current directory, and only complete entries in it.
    std::vector<std::string> expected = {"a", "a/b"};
    if (c.bytes != "<missing>") expected.push_back("a/b/c.col");
    for (const auto& n : c.extracted) expected.push_back("a/b/" + n);
    // The names were added in no particular order, while treeOf() returns them sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(treeOf(work.path()), expected);
    // An absolute name would lead outside the temporary directory, where the tree comparison
    // cannot see it, so it is checked separately.
    EXPECT_FALSE(fs::exists("/tmp/tsextract-escape"));
}

// Output of -t for a collection of two entries with a bad second one. Unlike -x, it names no
// entries before the failure.
const std::string kDamaged = "c.col contains 2 files\ntsextract: extraction failed\n";

// 4294967298 is 2^32 + 2 and would pass for 2 if cut to 32 bits. In the truncated cases entry b
// claims 9 bytes and has 3: -x names it before noticing, but must not leave it behind. A bad size
// or name is refused before the entry is announced, so its name is missing from the output. In
// "1:x../../x" the first x is the data of entry a, and the next name starts after it.
const FailureCase kFailureCases[] = {
    {"missing_file", "-t", "<missing>", 2, "tsextract: cannot open file\n", {}},
    {"empty_file", "-x", "", 3, "tsextract: file is not a collection\n", {}},
    {"zip_archive", "-t", "PK\3\4\24\0\0\0"s, 3, "tsextract: file is not a collection\n", {}},
    {"bad_count", "-x", "COLLx:", 3, "tsextract: file is not a collection\n", {}},
    {"negative_count", "-t", "COLL-3:", 3, "tsextract: file is not a collection\n", {}},
    {"count_beyond_int", "-t", "COLL4294967298:", 3, "tsextract: file is not a collection\n", {}},
    {"truncated_test",
     "-t",
     "COLL2:a\0"s
     "1:xb\0"s
     "9:abc",
     4,
     kDamaged,
     {}},
    {"truncated_extract",
     "-x",
     "COLL2:a\0"s
     "1:xb\0"s
     "9:abc",
     4,
     "c.col contains 2 files\nextracting a\nextracting b\ntsextract: extraction failed\n",
     {"a"}},
    {"count_above_entries",
     "-x",
     "COLL2:a\0"s
     "1:x",
     4,
     "c.col contains 2 files\nextracting a\ntsextract: extraction failed\n",
     {"a"}},
    {"bad_size_test",
     "-t",
     "COLL2:a\0"s
     "1:xb\0"s
     "-1:",
     4,
     kDamaged,
     {}},
    {"bad_size_extract",
     "-x",
     "COLL2:a\0"s
     "1:xb\0"s
     "huge:",
     4,
     "c.col contains 2 files\nextracting a\ntsextract: extraction failed\n",
     {"a"}},
    {"parent_directory_test",
     "-t",
     "COLL2:a\0"s
     "1:x../../x\0"s
     "1:y",
     4,
     kDamaged,
     {}},
    {"parent_directory",
     "-x",
     "COLL2:a\0"s
     "1:x../../x\0"s
     "1:y",
     4,
     "c.col contains 2 files\nextracting a\ntsextract: extraction failed\n",
     {"a"}},
    {"absolute_name",
     "-x",
     "COLL1:/tmp/tsextract-escape\0"s
     "1:y",
     4,
     "c.col contains 1 file\ntsextract: extraction failed\n",
     {}},
    {"directory_part",
     "-x",
     "COLL1:b/x\0"s
     "1:y",
     4,
     "c.col contains 1 file\ntsextract: extraction failed\n",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Damaged, TsextractFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// What the target directory already holds under an entry's name, and how extraction ends.
struct ExistingNameCase {
    const char* why;
    // A plain function pointer is enough because the lambdas in the table capture nothing. They
    // return void, which the ASSERT in the pipe case needs.
    void (*make)(const fs::path& work);  // makes out/victim; work/secret is outside
    int status;
    const char* victim;  // content of out/victim afterwards (nullptr: not a regular file)
};

// Links and pipes are to be replaced by a regular file with the new content. A directory cannot be
// replaced that way, so extraction ends with status 4 and leaves it in place.
const ExistingNameCase kExistingNameCases[] = {
    {"SymbolicLink", [](const fs::path& w) { fs::create_symlink(w / "secret", w / "out/victim"); },
     0, "evil"},
    {"HardLink", [](const fs::path& w) { fs::create_hard_link(w / "secret", w / "out/victim"); }, 0,
     "evil"},
    {"Fifo", [](const fs::path& w) { ASSERT_EQ(mkfifo((w / "out/victim").c_str(), 0600), 0); }, 0,
     "evil"},
    {"Directory", [](const fs::path& w) { fs::create_directory(w / "out/victim"); }, 4, nullptr},
};

class TsextractExistingNameTest : public testing::TestWithParam<ExistingNameCase> {};

TEST_P(TsextractExistingNameTest, ReplacesWithoutWritingThrough) {
    const ExistingNameCase& c = GetParam();
    TempDir work;
    work.write("secret", "keep");
    fs::create_directory(work / "out");
    // The obstacle has to be in place before the program runs, and secret must exist before it
    // because the hard link needs its target.
    c.make(work.path());
    work.write("c.col",
               "COLL1:victim\0"s
               "4:evil");
    // A pipe opened for writing would wait for a reader for ever; the time limit turns that
    // into a failure.
    auto result = runProcess("cd " + shellQuote(work / "out") + " && timeout 20 " +
                             shellQuote(TSEXTRACT_BINARY) + " -x ../c.col");
    // When the time runs out, timeout ends with status 124, which matches neither 0 nor 4.
    EXPECT_EQ(result.status, c.status) << result.output;
    // Both links lead to secret, so writing through either of them would turn its content into
    // "evil".
    EXPECT_EQ(work.read("secret"), "keep");
    if (c.victim) {
        // symlink_status() does not follow links, so a link that was left in place fails here even
        // though it points to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "out/victim")));
        // A count of 1 means the file is a new one and no longer shares its data with secret.
        EXPECT_EQ(fs::hard_link_count(work / "out/victim"), 1u);
        EXPECT_EQ(work.read("out/victim"), c.victim);
    }
    // Nothing else is left in the directory, also no half-made file.
    EXPECT_EQ(treeOf(work / "out"), std::vector<std::string>{"victim"});
}

INSTANTIATE_TEST_SUITE_P(Targets, TsextractExistingNameTest, testing::ValuesIn(kExistingNameCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

}  // namespace
}  // namespace tessa
