// Status files of read letters and the bulletin files of a service directory.
#include "text/service_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/files.h"

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

using test::TempDir;

// Changes into a directory for one test and back afterwards.
class InDirectory {
  public:
    // The old directory is stored before the change, since afterwards it could no longer be asked
    // for. The current directory belongs to the whole process, so two of these must be nested, not
    // interleaved.
    explicit InDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Runs also when an ASSERT leaves the test early. Tests declare this object after their
    // TempDir, so it is destroyed first and the process has left the directory by the time the
    // TempDir goes.
    ~InDirectory() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

// A directory listing as the drivers hand it to the toolkit: names in listing order, patterns
// as the service directory matches them (".ext" ends a name, "abc*" begins it, else whole).
struct FakeListing {
    // Used by `open` alone; a test that only collects names can leave it empty.
    std::filesystem::path dir;
    std::vector<std::string> names;

    // Both arguments are copies because they are lowered in place before the comparison, which
    // makes case irrelevant: ".xti" matches "A.XTI".
    static bool matches(std::string name, std::string pattern) {
        for (auto* s : {&name, &pattern})
            for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!pattern.empty() && pattern[0] == '.')
            return name.size() >= pattern.size() &&
                   name.compare(name.size() - pattern.size(), pattern.size(), pattern) == 0;
        // The star is left out of the comparison: "blt-*" compares the first four characters. A
        // name shorter than that compares as unequal.
        if (!pattern.empty() && pattern.back() == '*')
            return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
        return name == pattern;
    }
    // Adds to what the list already holds. A name found there is skipped, so a file matched by
    // several patterns keeps its first place.
    void collect(std::vector<std::string>& list, std::string_view pattern) const {
        for (const std::string& name : names)
            if (matches(name, std::string(pattern)) &&
                std::find(list.begin(), list.end(), name) == list.end())
                list.push_back(name);
    }
    // The first match in listing order is the one opened; later matches are not tried, even if
    // opening it fails. No match gives an empty pointer.
    FilePtr open(std::string_view pattern, const char* mode) const {
        for (const std::string& name : names)
            if (matches(name, std::string(pattern)))
                return FilePtr(std::fopen((dir / name).c_str(), mode));
        return nullptr;
    }
};

TEST(StatusFiles, WriteAndReadBackFromTheFirstAreaOn) {
    TempDir dir;
    InDirectory in(dir.path());
    // Area 0 lies before the first area written, so its nines must not appear in the file. Area 2
    // has no letters and adds no bytes.
    std::vector<std::vector<int>> table = {{9, 9}, {0x1F01, 0x0005}, {}, {0xF07}};
    const Result<std::string> name = writeStatusFile(table, 1, "PACKET123", true);
    ASSERT_TRUE(name);
    ASSERT_EQ(*name, "PACKET12.xti");
    // Each status takes two bytes, the low one first: 0x1F01 becomes 01 1F. Three statuses make
    // the six bytes.
    EXPECT_EQ(dir.read("PACKET12.xti"), std::string("\x01\x1F\x05\x00\x07\x0F", 6));

    // The sevens of area 0 show that reading, too, leaves the areas before the first one alone.
    std::vector<std::vector<int>> back = {{7, 7}, {0, 0}, {}, {0}};
    FakeListing listing{dir.path(), {"other.dat", "PACKET12.xti"}};
    ASSERT_TRUE(readStatusFile(back, 1, listing, ".xti"));
    EXPECT_EQ(back, (std::vector<std::vector<int>>{{7, 7}, {0x1F01, 5}, {}, {0xF07}}));

    // With false the name is used as given, while true above cut "PACKET123" to eight characters
    // and added ".xti".
    ASSERT_EQ(writeStatusFile(table, 1, "XTI", false).value(), "XTI");
    EXPECT_EQ(dir.read("XTI").size(), 6u);
}

TEST(StatusFiles, ShortFileRepeatsTheLastWord) {
    TempDir dir;
    dir.write("a.xti", std::string("\x03\x00\x01", 3));  // one word and a stray byte
    FakeListing listing{dir.path(), {"a.xti"}};
    std::vector<std::vector<int>> table = {{5, 5}, {5}};
    ASSERT_TRUE(readStatusFile(table, 0, listing, ".xti"));
    // The bytes 03 00 give the word 3, which fills all three places. The single byte 01 behind
    // them is half a word and does not count.
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{3, 3}, {3}}));

    dir.write("a.xti", "");
    ASSERT_TRUE(readStatusFile(table, 0, listing, ".xti"));
    // With no word to repeat, an empty file sets each status to 0, yet reading it still succeeds.
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{0, 0}, {0}}));
}

TEST(StatusFiles, NoFileLeavesTheTableToInitStatuses) {
    TempDir dir;
    FakeListing listing{dir.path(), {"control.dat"}};
    std::vector<std::vector<int>> table = {{5}};
    EXPECT_FALSE(readStatusFile(table, 0, listing, ".xti"));
    EXPECT_EQ(table[0][0], 5);
}

TEST(StatusFiles, LinkAtTheNameIsReplacedNotFollowed) {
    TempDir dir;
    TempDir outside;
    auto target = outside.write("profile", "keep me");
    // The link has the very name the status file will get. Writing through it would overwrite
    // "profile" in the other directory.
    std::filesystem::create_symlink(target, dir / "PKT.xti");
    InDirectory in(dir.path());
    std::vector<std::vector<int>> table = {{1}};
    ASSERT_EQ(writeStatusFile(table, 0, "PKT", true).value(), "PKT.xti");
    EXPECT_EQ(outside.read("profile"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "PKT.xti"));
    EXPECT_EQ(dir.read("PKT.xti"), std::string("\x01\x00", 2));
    // Nothing of the temporary file is left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST(StatusFiles, UnwritableDirectoryFails) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    InDirectory in(dir / "sub");
    std::filesystem::remove(dir / "sub");  // the current directory is gone: nothing can be made
    std::vector<std::vector<int>> table = {{1}};
    EXPECT_FALSE(writeStatusFile(table, 0, "PKT", true));
}

TEST(StatusFiles, PersonalListMarksItsLetters) {
    std::vector<std::vector<int>> table = {{9}, {9, 9, 9}, {9, 9}};
    // Each pair is an area and a letter in it, both counted from 0. Listed letters get status 4
    // and the others 0, so {1, 0} and {1, 2} turn area 1 into 4, 0, 4.
    const AreaLetter personal[] = {{1, 0}, {1, 2}, {2, 1}};
    initStatusesFromList(table, 1, personal);
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{9}, {4, 0, 4}, {0, 4}}));
    // An empty list still clears the old marks from area 1 on; area 0 keeps its 9.
    initStatusesFromList(table, 1, {});
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{9}, {0, 0, 0}, {0, 0}}));
}

TEST(Bulletins, NamesThenExtraGroupsEachOnce) {
    FakeListing listing{{}, {"NEWFILES.TXT", "blt-2", "Session.txt", "WELCOME", "blt-1", "news"}};
    const std::vector<std::string> names = {"welcome", "", "blt-2", "news", "missing"};
    // The order is that of the wanted names, not of the listing, and the spelling is the
    // listing's: "welcome" finds "WELCOME". The empty name and the missing file add nothing.
    EXPECT_EQ(bulletinFiles(listing, names, 0),
              (std::vector<std::string>{"WELCOME", "blt-2", "news"}));
    // The last argument sets how many extra groups follow: 1 adds NEWFILES.TXT alone, 3 puts the
    // "blt" files and Session.txt before it. "blt-2" is already in the list and is not repeated.
    EXPECT_EQ(bulletinFiles(listing, names, 3),
              (std::vector<std::string>{"WELCOME", "blt-2", "news", "blt-1", "Session.txt",
                                        "NEWFILES.TXT"}));
    EXPECT_EQ(bulletinFiles(listing, {}, 1), (std::vector<std::string>{"NEWFILES.TXT"}));
}

}  // namespace
}  // namespace tessa
