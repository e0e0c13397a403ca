// Collection writer, head parsers and reader: round trips, damaged and hostile collections.
#include "core/collection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using namespace std::string_literals;

// Makes DIR the current directory for the lifetime of the guard.
class InDirectory {
  public:
    // The old directory is saved in the initializer, before the body changes it. The current
    // directory belongs to the whole process, so guards must end in reverse order of their
    // creation.
    explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    // Restoring in the destructor also covers the early return of a failed ASSERT.
    ~InDirectory() { fs::current_path(old_); }

  private:
    fs::path old_;
};

// Repeatable content that is not text. The i * 7 part repeats every 256 bytes, and i / 256 shifts
// each following block: byte 0 is 0, byte 256 is 1. Neighbouring blocks therefore differ, and one
// that is lost or doubled shows up.
std::string binaryBytes(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// Takes the sizes from the disk, so they match the files. Tests that need a wrong size, or content
// given in memory, write their entries by hand.
std::vector<CollectionEntry> entriesOf(const TempDir& dir, const std::vector<std::string>& names) {
    std::vector<CollectionEntry> entries;
    for (const auto& n : names) entries.push_back({n, static_cast<long>(fs::file_size(dir / n))});
    return entries;
}

// Extracts the collection PATH at OFFSET into TARGET; returns what extract said.
bool extractInto(const fs::path& path, off_t offset, const fs::path& target) {
    CollectionReader reader;
    // A failed open also gives false, so a test that expects extraction to fail should check the
    // open by itself if the difference matters.
    if (reader.open(path, offset) != CollectionOpen::Ok) return false;
    // The reader writes into the current directory. The guard must live until extract has
    // returned, and it comes after open so that a relative collection path would still be resolved
    // from the old directory.
    InDirectory in(target);
    return reader.extract(nullptr);
}

// The length covers the signature, the number and the colon, which is the offset of the first
// entry head. It is only compared when a count is expected.
struct CountCase {
    const char* why;
    std::string bytes;
    std::optional<int> count;
    std::size_t length;
};

class CollectionCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(CollectionCountTest, ParsesSignatureAndCount) {
    const CountCase& c = GetParam();
    auto got = parseCollectionCount(c.bytes);
    // This must be an ASSERT: if a count came back where none is expected, the code below would
    // read an empty optional.
    ASSERT_EQ(got.has_value(), c.count.has_value());
    if (got) {
        EXPECT_EQ(got->count, *c.count);
        EXPECT_EQ(got->length, c.length);
    }
}

// Blanks and a plus sign are accepted before the number, but nothing between the number and the
// colon. "COLL \t 3:" takes 4 + 3 + 1 + 1 = 9 bytes, and in the second row the length 7 stops
// before the name. One more than INT_MAX is refused, not wrapped or cut down.
const CountCase kCountCases[] = {
    {"zero", "COLL0:", 0, 6},
    {"entries_follow", "COLL12:a\0"s, 12, 7},
    {"blanks_before_number", "COLL \t 3:", 3, 9},
    {"plus_sign", "COLL+3:", 3, 7},
    {"largest_int", "COLL2147483647:", INT_MAX, 15},
    {"negative", "COLL-1:", std::nullopt, 0},
    {"too_large_for_int", "COLL2147483648:", std::nullopt, 0},
    {"no_colon", "COLL3", std::nullopt, 0},
    {"blank_before_colon", "COLL3 :", std::nullopt, 0},
    {"no_number", "COLL:", std::nullopt, 0},
    {"lower_case_signature", "coll3:", std::nullopt, 0},
    {"empty", "", std::nullopt, 0},
    {"zip_archive", "PK\3\4", std::nullopt, 0},
};

// The reasons become test names, which is why they are written with underscores instead of blanks.
INSTANTIATE_TEST_SUITE_P(Counts, CollectionCountTest, testing::ValuesIn(kCountCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// The length covers the name, its NUL, the size and the colon but not the content, so the content
// starts at that offset.
struct HeadCase {
    const char* why;
    std::string bytes;
    bool ok;
    std::string name;
    long size;
    std::size_t length;
};

class CollectionHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(CollectionHeadTest, ParsesNameAndSize) {
    const HeadCase& c = GetParam();
    auto got = parseCollectionEntryHead(c.bytes);
    ASSERT_EQ(got.has_value(), c.ok);
    if (got) {
        EXPECT_EQ(got->name, c.name);
        EXPECT_EQ(got->size, c.size);
        EXPECT_EQ(got->length, c.length);
    }
}

// 255 bytes is the longest name the parser takes and also the usual limit of a Linux file system,
// so the round trip can create a file of this name.
const std::string kLongName(255, 'n');

// The literals are split after \0 on purpose: "\0" directly followed by a digit such as 5 would be
// read as one octal escape. For "a.txt" the head is 5 + 1 + 2 = 8 bytes, for the full-length name
// 255 + 1 + 2 = 258. The rows from parent_directory on show that a name must be a plain file name:
// separators of either kind, a drive letter, a dot name or an empty name make the head invalid,
// even with a good size.
const HeadCase kHeadCases[] = {
    {"plain",
     "a.txt\0"s
     "5:hello",
     true, "a.txt", 5, 8},
    {"empty_content",
     "empty\0"s
     "0:",
     true, "empty", 0, 8},
    {"blanks_before_size",
     "x\0"s
     "  7:",
     true, "x", 7, 6},
    {"largest_long",
     "x\0"s
     "9223372036854775807:",
     true, "x", LONG_MAX, 22},
    {"name_of_full_length",
     kLongName + "\0"s
                 "1:",
     true, kLongName, 1, 258},
    // A name longer than the limit ends after 255 bytes; the size is read from the next byte.
    {"overlong_name_ends_at_limit", kLongName + "4:", true, kLongName, 4, 257},
    {"overlong_name_without_size",
     kLongName + "nn\0"s
                 "1:",
     false, "", 0, 0},
    {"negative_size",
     "x\0"s
     "-1:",
     false, "", 0, 0},
    {"size_beyond_long",
     "x\0"s
     "9223372036854775808:",
     false, "", 0, 0},
    {"no_size",
     "x\0"s
     ":",
     false, "", 0, 0},
    {"no_colon",
     "x\0"s
     "12",
     false, "", 0, 0},
    {"ends_inside_name", "abc", false, "", 0, 0},
    {"ends_after_name", "abc\0"s, false, "", 0, 0},
    {"parent_directory",
     "../x\0"s
     "1:",
     false, "", 0, 0},
    {"absolute_path",
     "/etc/x\0"s
     "1:",
     false, "", 0, 0},
    {"sub_directory",
     "a/b\0"s
     "1:",
     false, "", 0, 0},
    {"backslash",
     "a\\b\0"s
     "1:",
     false, "", 0, 0},
    {"drive_letter",
     "c:x\0"s
     "1:",
     false, "", 0, 0},
    {"dot",
     ".\0"s
     "1:",
     false, "", 0, 0},
    {"dot_dot",
     "..\0"s
     "1:",
     false, "", 0, 0},
    {"empty_name",
     "\0"s
     "1:",
     false, "", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Heads, CollectionHeadTest, testing::ValuesIn(kHeadCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

// Entries follow each other without a separator: after the 5 bytes of "hello" the name "empty"
// begins at once. Only the size tells a reader where content ends. The order is that of the entry
// vector, and the collection lying in the same directory is not picked up by itself.
TEST(CollectionWriterTest, WritesTheDocumentedLayout) {
    TempDir dir;
    dir.write("a.txt", "hello");
    dir.write("empty", "");
    auto entries = entriesOf(dir, {"a.txt", "empty"});
    ASSERT_TRUE(writeCollection(dir.path(), entries, dir / "c.col"));
    EXPECT_EQ(dir.read("c.col"),
              "COLL2:a.txt\0"s
              "5:helloempty\0"s
              "0:");
}

// Zero entries are a valid collection, and extracting it succeeds without creating anything.
TEST(CollectionWriterTest, EmptyDirectoryGivesOnlyTheCount) {
    TempDir dir;
    ASSERT_TRUE(writeCollection(dir.path(), {}, dir / "c.col"));
    EXPECT_EQ(dir.read("c.col"), "COLL0:");
    TempDir target;
    EXPECT_TRUE(extractInto(dir / "c.col", 0, target.path()));
    EXPECT_TRUE(fs::is_empty(target.path()));
}

// The writer adds to the end and keeps the 256 bytes already there, so the signature starts at
// offset 256. Writing twice to one path would therefore leave two collections in it.
TEST(CollectionWriterTest, AppendsBehindWhatTheFileHolds) {
    TempDir dir;
    dir.write("a", "xyz");
    std::string header(256, 'H');
    dir.write("c.inf", header);
    ASSERT_TRUE(writeCollection(dir.path(), entriesOf(dir, {"a"}), dir / "c.inf"));
    EXPECT_EQ(dir.read("c.inf"), header +
                                     "COLL1:a\0"s
                                     "3:xyz");
}

TEST(CollectionRoundTripTest, FilesComeBackIdentical) {
    TempDir source;
    // Three full pieces and a short one, every byte value, an empty file.
    const std::string big = binaryBytes(3 * COLLECTION_PIECE_SIZE + 10);
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    source.write("big.dat", big);
    source.write("bytes.bin", all);
    source.write("EMPTY", "");
    source.write(kLongName, "long name");
    std::vector<std::string> names = {"big.dat", "bytes.bin", "EMPTY", kLongName};
    TempDir out;
    ASSERT_TRUE(writeCollection(source.path(), entriesOf(source, names), out / "r.col"));

    TempDir target;
    ASSERT_TRUE(extractInto(out / "r.col", 0, target.path()));
    for (const auto& n : names) EXPECT_EQ(target.read(n), source.read(n)) << n;
    // Counting the directory entries also catches leftovers, such as a temporary file, that the
    // comparison by name would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()),
              static_cast<long>(names.size()));
}

TEST(CollectionRoundTripTest, GivenContentComesBackBesideFiles) {
    TempDir source;
    source.write("file", "from a file");
    const std::string big = binaryBytes(2 * COLLECTION_PIECE_SIZE + 3);
    // A third member supplies the content from memory, and then neither the disk nor the recorded
    // size is used: "given.big" is written whole in spite of its 0, and "given.empty" stays empty
    // in spite of its 7. Empty given content thus differs from no given content, for which the
    // file is read, as with the 11 bytes of "file".
    const std::vector<CollectionEntry> entries = {
        {"given.big", 0, big}, {"file", 11}, {"given.empty", 7, ""}};
    TempDir out;
    ASSERT_TRUE(writeCollection(source.path(), entries, out / "r.col"));
    EXPECT_FALSE(fs::exists(source / "given.big"));
    TempDir target;
    ASSERT_TRUE(extractInto(out / "r.col", 0, target.path()));
    EXPECT_EQ(target.read("given.big"), big);
    EXPECT_EQ(target.read("file"), "from a file");
    EXPECT_EQ(target.read("given.empty"), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 3);
}

TEST(CollectionRoundTripTest, ReadsACollectionBehindAHeader) {
    TempDir dir;
    dir.write("x.inf", std::string(256, '\0'));
    dir.write("f", "content");
    ASSERT_TRUE(writeCollection(dir.path(), entriesOf(dir, {"f"}), dir / "x.inf"));
    TempDir target;
    // The offset has to point exactly at the signature. The reader does not search for it, so
    // opening the same file at 0 finds zero bytes and reports that it is no collection.
    ASSERT_TRUE(extractInto(dir / "x.inf", 256, target.path()));
    EXPECT_EQ(target.read("f"), "content");
    CollectionReader atZero;
    EXPECT_EQ(atZero.open(dir / "x.inf", 0), CollectionOpen::NotCollection);
}

TEST(CollectionWriterTest, RefusesWhatItCannotWriteFaithfully) {
    struct Case {
        const char* why;
        CollectionEntry entry;
    };
    // The sizes given for "sub/short" and the link are right for the 3 bytes behind them, so these
    // two are refused for the name and the file type, not for a mismatch. The last row shows that
    // names are checked for given content as well, although no file is read for it.
    const Case cases[] = {
        {"file shorter than recorded", {"short", 10}},
        {"missing file", {"missing", 1}},
        {"parent directory", {"../short", 3}},
        {"absolute name", {"/etc/passwd", 1}},
        {"directory part", {"sub/short", 3}},
        {"directory", {"sub", 0}},
        {"symbolic link", {"link", 3}},
        {"negative size", {"short", -1}},
        {"given content under a directory part", {"sub/given", 0, "abc"}},
    };
    for (const auto& c : cases) {
        // Each case gets a new directory, because the writer appends and a failed attempt may have
        // left a partial file.
        TempDir dir;
        dir.write("short", "abc");
        dir.write("sub/short", "abc");
        fs::create_symlink(dir / "short", dir / "link");
        std::vector<CollectionEntry> entries = {c.entry};
        EXPECT_FALSE(writeCollection(dir.path(), entries, dir / "c.col")) << c.why;
    }
}

TEST(CollectionWriterTest, CopiesOnlyTheRecordedSizeOfAFileThatGrew) {
    TempDir dir;
    dir.write("grew", "abcdef");
    // The recorded size is written in the head before the content, so 3 of the 6 bytes are copied;
    // copying more would make a reader take "def" for the start of the next entry. A file that
    // shrank cannot be handled this way and is refused.
    std::vector<CollectionEntry> entries = {{"grew", 3}};
    ASSERT_TRUE(writeCollection(dir.path(), entries, dir / "c.col"));
    EXPECT_EQ(dir.read("c.col"),
              "COLL1:grew\0"s
              "3:abc");
}

TEST(CollectionWriterTest, AFailingWriteIsReported) {
    TempDir dir;
    dir.write("a", binaryBytes(1000));
    // On Linux, writes to /dev/full fail with a full-disk error. So little data can fit in an
    // output buffer, in which case the error first appears on flushing or closing, and that result
    // must count too.
    EXPECT_FALSE(writeCollection(dir.path(), entriesOf(dir, {"a"}), "/dev/full"));
    // Missing parent directories are not created; the write just fails.
    EXPECT_FALSE(writeCollection(dir.path(), entriesOf(dir, {"a"}), dir / "no/such/dir/c.col"));
}

// The head promises three entries and the file ends after two. Extraction goes entry by entry, so
// both are written before the missing third one makes the result false. A false result therefore
// does not mean that nothing was extracted.
TEST(CollectionReaderTest, CountAboveTheEntriesFailsAfterExtractingThem) {
    TempDir dir;
    dir.write("c.col",
              "COLL3:one\0"s
              "1:1two\0"s
              "2:22");
    TempDir target;
    EXPECT_FALSE(extractInto(dir / "c.col", 0, target.path()));
    EXPECT_EQ(target.read("one"), "1");
    EXPECT_EQ(target.read("two"), "22");
    CollectionReader reader;
    ASSERT_EQ(reader.open(dir / "c.col", 0), CollectionOpen::Ok);
    // The count is what the head claims, not the number of entries found.
    EXPECT_EQ(reader.count(), 3);
    EXPECT_FALSE(reader.test());
}

TEST(CollectionReaderTest, DamagedCollectionsFail) {
    struct Case {
        const char* why;
        std::string bytes;
        std::vector<std::string> extracted;  // complete entries before the damage
    };
    // In the first row "a" is complete with its 1 byte, while "b" promises 10 and has 5. The
    // second row promises LONG_MAX bytes, a size that would overflow if simply added to a file
    // position. In the row with "../escape" the good entry before it is still extracted.
    const Case cases[] = {
        {"content cut short",
         "COLL2:a\0"s
         "1:xb\0"s
         "10:short",
         {"a"}},
        {"size beyond the file",
         "COLL1:a\0"s
         "9223372036854775807:x",
         {}},
        {"negative size",
         "COLL1:a\0"s
         "-5:x",
         {}},
        {"size not a number",
         "COLL1:a\0"s
         "x5:x",
         {}},
        {"ends inside a name", "COLL1:abc", {}},
        {"parent directory",
         "COLL2:ok\0"s
         "1:1../escape\0"s
         "1:2",
         {"ok"}},
        {"absolute name",
         "COLL1:/tmp/escape\0"s
         "1:1",
         {}},
        {"directory part",
         "COLL1:a/b\0"s
         "1:1",
         {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("c.col", c.bytes);
        // The target lies two levels down, so a file written to "../escape" would land in "t" and
        // appear in the listing below.
        fs::create_directories(dir / "t/deep");
        CollectionReader tester;
        // Opening reads only the signature and the count, so it succeeds in every case; the damage
        // is found when the entries are walked.
        ASSERT_EQ(tester.open(dir / "c.col", 0), CollectionOpen::Ok) << c.why;
        // test and extract must agree that a collection is damaged. Each gets its own reader, so
        // neither depends on where the other stopped.
        EXPECT_FALSE(tester.test()) << c.why;
        EXPECT_FALSE(extractInto(dir / "c.col", 0, dir / "t/deep")) << c.why;
        // Only the complete entries remain, all inside the target.
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            found.push_back(fs::relative(e.path(), dir.path()).string());
        std::vector<std::string> expected = {"c.col", "t", "t/deep"};
        for (const auto& n : c.extracted) expected.push_back("t/deep/" + n);
        // Directory iteration has no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.why;
    }
}

TEST(CollectionReaderTest, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    TempDir dir;
    dir.write("outside", "keep me");
    fs::create_directory(dir / "t");
    // The link sits under the name of the entry and points outside the target. Opening that name
    // for writing would follow it and overwrite "outside"; the entry has to take the place of the
    // link itself.
    fs::create_symlink(dir / "outside", dir / "t/victim");
    dir.write("c.col",
              "COLL1:victim\0"s
              "3:new");
    ASSERT_TRUE(extractInto(dir / "c.col", 0, dir / "t"));
    EXPECT_EQ(dir.read("outside"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "t/victim"));
    EXPECT_EQ(dir.read("t/victim"), "new");
}

TEST(CollectionReaderTest, OverwritesAnExistingFile) {
    TempDir dir;
    // The old content is longer than the new, so a file that was overwritten but not shortened
    // would keep a tail and fail the comparison.
    dir.write("a", "old and longer");
    dir.write("c.col",
              "COLL1:a\0"s
              "3:new");
    ASSERT_TRUE(extractInto(dir / "c.col", 0, dir.path()));
    EXPECT_EQ(dir.read("a"), "new");
}

TEST(CollectionReaderTest, AnEntryCutShortLeavesTheFileOfItsNameAsItWas) {
    TempDir dir;
    fs::create_directory(dir / "t");
    dir.write("t/a", "old");
    dir.write("c.col",
              "COLL1:a\0"s
              "10:new");
    // The entry promises 10 bytes and has 3. The old file may only be replaced once the whole
    // content has arrived, and the count of one directory entry shows that no partial file stays
    // behind.
    EXPECT_FALSE(extractInto(dir / "c.col", 0, dir / "t"));
    EXPECT_EQ(dir.read("t/a"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "t"), fs::directory_iterator()), 1);
}

// The entry would replace the very file being read. The extraction is refused, and the collection
// keeps every byte.
TEST(CollectionReaderTest, AnEntryNamedLikeTheCollectionDoesNotDestroyIt) {
    TempDir dir;
    const std::string bytes =
        "COLL1:c.col\0"s
        "3:new";
    dir.write("c.col", bytes);
    EXPECT_FALSE(extractInto(dir / "c.col", 0, dir.path()));
    EXPECT_EQ(dir.read("c.col"), bytes);
}

TEST(CollectionReaderTest, OpenReportsMissingFilesAndStrangers) {
    TempDir dir;
    dir.write("empty", "");
    dir.write("text", "COLL is a word\n");
    CollectionReader reader;
    EXPECT_EQ(reader.open(dir / "missing", 0), CollectionOpen::CannotOpen);
    // A directory counts as something that cannot be opened, while an empty file opens and is then
    // found to be no collection.
    EXPECT_EQ(reader.open(dir.path(), 0), CollectionOpen::CannotOpen);
    EXPECT_EQ(reader.open(dir / "empty", 0), CollectionOpen::NotCollection);
    // The signature alone is not enough: "COLL" is followed by a word here, not by a number and a
    // colon.
    EXPECT_EQ(reader.open(dir / "text", 0), CollectionOpen::NotCollection);
    // An offset beyond the 15 bytes of the file is reported as no collection, not as a failure to
    // open.
    EXPECT_EQ(reader.open(dir / "text", 4096), CollectionOpen::NotCollection);
}

// The second name holds an escape sequence that a terminal would act on. The listing shows the
// escape byte as the four characters \033, so the name is printed without taking effect.
TEST(CollectionReaderTest, VerboseExtractionNamesEachFile) {
    TempDir dir;
    dir.write("c.col",
              "COLL2:a\0"s
              "0:b\x1b]0;x\0"s
              "0:");
    CollectionReader reader;
    ASSERT_EQ(reader.open(dir / "c.col", 0), CollectionOpen::Ok);
    char* text = nullptr;
    std::size_t size = 0;
    // The stream collects the listing in memory. text and size are only valid after a flush or
    // close, so they are read after fclose, and the buffer then belongs to the caller, who frees
    // it.
    std::FILE* out = open_memstream(&text, &size);
    {
        // The inner block ends the guard, so the old directory is back before the temporary one is
        // removed.
        InDirectory in(dir.path());
        EXPECT_TRUE(reader.extract(out));
    }
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "extracting a\nextracting b\\033]0;x\n");
    std::free(text);
}

}  // namespace
}  // namespace tessa
