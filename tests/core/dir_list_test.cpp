// Directory listings: what is listed, patterns, sorting, numbered names and renaming.
#include "core/dir_list.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Restores the current directory, which a listing changes.
class KeepCurrentDirectory {
  public:
    // Each test declares this object ahead of its TempDir and DirList. Locals are destroyed in
    // reverse order, so the destructor moves the process back only after both of them are gone.
    KeepCurrentDirectory() : old_(fs::current_path()) {}
    ~KeepCurrentDirectory() { fs::current_path(old_); }

  private:
    fs::path old_;
};

// ASSERT_EQ in a helper returns only from the helper, which must therefore return void. A failed
// utimes marks the test as failed, but the caller carries on.
void setTime(const fs::path& path, std::time_t t) {
    // The two entries are the access time and the modification time. Microseconds are zero, so
    // files given the same second compare as equal when sorted by date.
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Keeps the order of the list, so the sorting tests can compare whole sequences.
std::vector<std::string> namesOf(const DirList& list) {
    std::vector<std::string> names;
    for (const auto& e : list.entries()) names.push_back(e.name);
    return names;
}

// For tests that make no claim about the order of an unsorted list. Names compare by byte, so
// capitals come before small letters in the expected values.
std::vector<std::string> sortedNamesOf(const DirList& list) {
    auto names = namesOf(list);
    std::sort(names.begin(), names.end());
    return names;
}

// Every file besides the two expected ones breaks one condition: a leading dot, a missing read or
// write permission, or not being a regular file.
TEST(DirListTest, ListsOnlyRegularReadWriteFiles) {
    KeepCurrentDirectory keep;
    TempDir dir;
    dir.write("CONTROL.DAT", "12345");
    dir.write("messages.dat", "");
    dir.write(".hidden", "x");
    dir.write("readonly.qwk", "x");
    // The owner may read but not write, which is enough to keep the file out of the list.
    fs::permissions(dir / "readonly.qwk", fs::perms::owner_read | fs::perms::group_read);
    dir.write("unreadable", "x");
    fs::permissions(dir / "unreadable", fs::perms::owner_write);
    fs::create_directory(dir / "subdir");
    // The target is itself a listed file in the same directory, so only being a symbolic link can
    // keep this name out.
    fs::create_symlink(dir / "CONTROL.DAT", dir / "link.dat");
    fs::create_symlink("/etc/passwd", dir / "passwd");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    DirList list(dir.path());
    EXPECT_EQ(sortedNamesOf(list), (std::vector<std::string>{"CONTROL.DAT", "messages.dat"}));
    EXPECT_EQ(list.path(), dir.path().string());
    // Building the list moves the process into the listed directory, which is why the test holds a
    // KeepCurrentDirectory.
    EXPECT_EQ(fs::current_path(), dir.path());
    // A successful find also puts the cursor on the entry, and the size check below depends on
    // that.
    ASSERT_NE(list.find("control.dat"), nullptr);
    // The size is that of the file at the cursor, the five bytes of "12345", and not the number of
    // entries, which is two.
    EXPECT_EQ(list.size(), 5);
}

TEST(DirListDeathTest, AMissingDirectoryIsFatal) {
    // EXPECT_EXIT runs the constructor in a child process and matches the text against its
    // standard error, so the exit does not end the test program.
    EXPECT_EXIT(DirList("/nonexistent/tessa-dir"), testing::ExitedWithCode(1),
                "Error: Could not open directory.");
}

// The last field becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct PatternCase {
    const char* pattern;
    const char* name;
    bool match;
    const char* why;
};

class PatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, Matches) {
    const PatternCase& c = GetParam();
    // The function takes the name first and the pattern second, the reverse of the order in a
    // table row.
    EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match) << c.pattern << " / " << c.name;
}

// The rows fix three forms of pattern. A leading dot compares the end of the name, a trailing star
// compares its beginning, and anything else must equal the whole name. For ".inf" the last four
// characters of "MYBBS.INFO" are "INFO", so it fails, while "MYBBS.INF" ends in ".INF" and passes.
// A star inside a pattern is an ordinary character.
const PatternCase kPatternCases[] = {
    {".inf", "MYBBS.INF", true, "ending_ignores_case"},
    {".inf", ".inf", true, "ending_as_long_as_the_name"},
    {".inf", "inf", false, "ending_longer_than_the_name"},
    {".inf", "MYBBS.INFO", false, "ending_must_be_at_the_end"},
    {"newmsg*", "NEWMSG.001", true, "beginning_ignores_case"},
    {"newmsg*", "newmsg", true, "beginning_alone"},
    {"newmsg*", "OLDNEWMSG", false, "beginning_must_be_at_the_start"},
    {"*", "anything", true, "star_alone_matches_all"},
    {"areas", "AREAS", true, "whole_name_ignores_case"},
    {"areas", "areas.bak", false, "whole_name_not_a_prefix"},
    {"areas", "xareas", false, "whole_name_not_a_suffix"},
    {"a*b", "a*b", true, "inner_star_is_literal"},
    {"a*b", "axxb", false, "inner_star_does_not_match_others"},
    {"été", "ÉTÉ", false, "only_ascii_letters_fold"},
};

INSTANTIATE_TEST_SUITE_P(Patterns, PatternTest, testing::ValuesIn(kPatternCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

TEST(DirListTest, FindWalksMatchesWithTheCursor) {
    KeepCurrentDirectory keep;
    TempDir dir;
    // Each file holds its own name as content, so each is five bytes long, as the size check
    // further down expects.
    for (const char* n : {"b.msg", "a.txt", "c.MSG", "d.msg"}) dir.write(n, n);
    DirList list(dir.path());
    list.sort(SORT_BY_NAME);
    // Position -1 stands before the first entry, where there is no current name.
    EXPECT_EQ(list.cursor(), -1);
    EXPECT_EQ(list.name(), nullptr);

    std::vector<std::string> found;
    // find starts the search and findNext goes on behind the cursor. In name order the matches are
    // at positions 1, 2 and 3, with "a.txt" at 0 passed over.
    for (const char* n = list.find(".msg"); n != nullptr; n = list.findNext(".msg"))
        found.push_back(n);
    EXPECT_EQ(found, (std::vector<std::string>{"b.msg", "c.MSG", "d.msg"}));
    // The findNext that ended the loop returned null without moving the cursor off the last match.
    EXPECT_STREQ(list.name(), "d.msg");
    EXPECT_EQ(list.size(), 5);

    // A find without a match returns null and leaves the cursor where it was, too.
    EXPECT_EQ(list.find("nothing"), nullptr);
    EXPECT_STREQ(list.name(), "d.msg");
    // Four entries take positions 0 to 3. Both 4 and -2 are out of range and ignored, so the
    // cursor stays at 3.
    list.setCursor(4);
    list.setCursor(-2);
    EXPECT_EQ(list.cursor(), 3);
    list.setCursor(0);
    EXPECT_STREQ(list.name(), "a.txt");
    // Unlike -2, the value -1 is accepted and puts the cursor back before the first entry.
    list.setCursor(-1);
    EXPECT_EQ(list.name(), nullptr);
}

TEST(DirListTest, CollectAddsOnlyNewMatches) {
    KeepCurrentDirectory keep;
    TempDir dir;
    for (const char* n : {"bull1.txt", "BULL2.TXT", "other.dat"}) dir.write(n, "");
    DirList list(dir.path());
    // One name is there beforehand. "bull*" then adds only "bull1.txt", and ".txt" matches the
    // same two files and adds nothing, so no name appears twice.
    std::vector<std::string> names = {"BULL2.TXT"};
    list.collect(names, "bull*");
    list.collect(names, ".txt");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BULL2.TXT", "bull1.txt"}));
}

TEST(DirListTest, OpenTakesTheFirstMatch) {
    KeepCurrentDirectory keep;
    TempDir dir;
    dir.write("AREAS", "area text");
    DirList list(dir.path());
    // The pattern "areas" finds the file "AREAS", so callers need not know the case of the name on
    // disk.
    FilePtr f = list.open("areas", "r+b");
    ASSERT_NE(f, nullptr);
    // Zero-filled and longer than the nine bytes read, so the text stays terminated for the string
    // comparison.
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 9u);
    EXPECT_STREQ(buf, "area text");
    EXPECT_EQ(list.open("missing", "rb"), nullptr);
}

TEST(DirListTest, SortOrders) {
    KeepCurrentDirectory keep;
    TempDir dir;
    // Byte order puts capitals first; equal times keep the name order they had.
    const std::pair<const char*, std::time_t> files[] = {
        {"b.qwk", 3000}, {"A.qwk", 1000}, {"a.qwk", 2000}, {"c.qwk", 2000}};
    for (const auto& [n, t] : files) {
        dir.write(n, "");
        setTime(dir / n, t);
    }
    DirList list(dir.path());
    list.sort(SORT_BY_NAME);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"A.qwk", "a.qwk", "b.qwk", "c.qwk"}));
    // The times in order are 1000, 2000, 2000, 3000. The two files at 2000 stay as "a", "c"
    // because the sort keeps the order of equal entries.
    list.sort(SORT_BY_DATE_OLDEST);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"A.qwk", "a.qwk", "c.qwk", "b.qwk"}));
    // Sorting by name again sets the starting order for the ties. Newest first is not the plain
    // reverse of oldest first: "a" still comes before "c".
    list.sort(SORT_BY_NAME);
    list.sort(SORT_BY_DATE_NEWEST);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"b.qwk", "a.qwk", "c.qwk", "A.qwk"}));
    list.setCursor(0);
    // The time belongs to the entry at the cursor, now "b.qwk", the newest file.
    EXPECT_EQ(list.time(), 3000);
}

// The fields are the files to create, the name to number, the expected result and the test name.
struct NumberCase {
    std::vector<const char*> files;
    const char* name;
    int next;
    const char* why;
};

class NextNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NextNumberTest, GivesTheNextFreeExtension) {
    KeepCurrentDirectory keep;
    TempDir dir;
    for (const char* n : GetParam().files) dir.write(n, "");
    DirList list(dir.path());
    // The result is a number or a marker: 0 when no file with that base has a three-digit
    // extension, and -1 when 999 is taken, so callers must tell these from a usable number.
    EXPECT_EQ(list.nextNumber(GetParam().name), GetParam().next);
}

// The highest number counts and gaps are not filled: 001 and 007 give 8. Only the same base takes
// part, whatever its case, so "mybbs.004" gives 5 although "OTHER.009" and "MYBBS2.010" are
// higher. "LONGNAMEPLUS" is cut to "LONGNAME" before the comparison, so "LONGNAME.003" gives 4.
const NumberCase kNumberCases[] = {
    {{"MYBBS.QWK", "MYBBS.001", "MYBBS.007"}, "MYBBS.QWK", 8, "highest_plus_one"},
    {{"MYBBS.QWK", "MYBBS.999", "MYBBS.002"}, "MYBBS.QWK", -1, "highest_is_999"},
    {{"MYBBS.QWK"}, "MYBBS.QWK", 0, "none_numbered"},
    {{"mybbs.004", "OTHER.009", "MYBBS2.010"}, "MYBBS.QWK", 5, "base_ignores_case_only"},
    {{"MYBBS.12", "MYBBS.0x1", "MYBBS.1234"}, "MYBBS.QWK", 0, "exactly_three_digits"},
    {{"LONGNAME.003"}, "LONGNAMEPLUS.QWK", 4, "base_cut_to_eight"},
};

INSTANTIATE_TEST_SUITE_P(Numbers, NextNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

TEST(DirListTest, RenameCurrentKeepsOtherFiles) {
    struct Case {
        const char* newName;
        bool ok;
        const char* why;
    };
    // A change of case alone must succeed, so the current entry may not count as a clash with
    // itself, while another entry clashes in either case.
    const Case cases[] = {
        {"MYBBS.001", true, "numbered_name"},
        {"MYBBS", true, "no_extension"},
        {"mybbs.qwk", true, "same_name_other_case"},
        {"MYBBS.QWKE", false, "extension_longer_than_three"},
        {"OTHER.QWK", false, "existing_entry"},
        {"other.qwk", false, "existing_entry_other_case"},
        {"hidden.qwk", false, "existing_file_not_listed"},
        {"../MYBBS.QWK", false, "leaves_the_directory"},
        {"", false, "empty"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh directory, since a successful rename would change the starting
        // point of the next one.
        KeepCurrentDirectory keep;
        TempDir dir;
        dir.write("MYBBS.QWK", "packet");
        dir.write("OTHER.QWK", "other");
        dir.write("hidden.qwk", "read-only");
        // Without write permission the file is left out of the list but still exists on disk.
        // Checking the entries alone would miss it, and the rename would replace it.
        fs::permissions(dir / "hidden.qwk", fs::perms::owner_read);
        fs::create_directory(dir / "sub");
        DirList list(dir.path());
        // renameCurrent acts on the entry at the cursor, so the cursor must be placed first.
        ASSERT_NE(list.find("MYBBS.QWK"), nullptr);
        EXPECT_EQ(list.renameCurrent(c.newName), c.ok) << c.why;
        if (c.ok) {
            // The entry in the list takes the new name along with the file, so the list need not
            // be built again.
            EXPECT_STREQ(list.name(), c.newName) << c.why;
            EXPECT_EQ(dir.read(c.newName), "packet") << c.why;
            EXPECT_FALSE(fs::exists(dir / "MYBBS.QWK")) << c.why;
        } else {
            EXPECT_EQ(dir.read("MYBBS.QWK"), "packet") << c.why;
        }
        EXPECT_EQ(dir.read("OTHER.QWK"), "other") << c.why;
        EXPECT_EQ(dir.read("hidden.qwk"), "read-only") << c.why;
    }
}

}  // namespace
}  // namespace tessa
