// The address book file: records, long and extra lines kept, writing through a replacement file,
// duplicates and the last-name order.
#include "ui/address_book.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

// Parses book texts into entries, cuts fields to their limits, and runs AddressBook on a real file
// in a temporary directory. An entry holds its fields in cut form beside the raw lines of its
// record, and a rewrite of the book puts untouched records back as they were. The file tests
// follow one path: write a file, load it, change the book, then compare the bytes on disk. Records
// are separated by empty lines, so an entry without an address has no place for a subject.
TEST(AddressBookTest, RecordsOfTheFile) {
    const std::string file =
        "\n\nAnn Smith\n2:250/1\nHello\nextra line\n"
        "\n"
        "Bob Jones\r\nbob@example.org\r\n\r\n"
        "Carl\n   \nsubject after blanks\n"
        "\n\n\nDora\n";
    const std::vector<AddressEntry> e = parseAddressBook(file);
    // Empty lines before a name are skipped and do not make records. The fourth line of Ann's
    // record belongs to none of the three fields and does not start a record either.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "Ann Smith");
    EXPECT_EQ(e[0].addressText(), "2:250/1");
    EXPECT_EQ(e[0].subject, "Hello");
    EXPECT_EQ(e[1].name, "Bob Jones");
    EXPECT_EQ(e[1].addressText(), "bob@example.org");
    // The line after Bob's address holds just a carriage return. It counts as empty and ends the
    // record, so the subject stays unset.
    EXPECT_FALSE(e[1].subject);
    // A line of blanks is no empty line: it is the address.
    EXPECT_EQ(e[2].addressText(), "   ");
    EXPECT_EQ(e[2].subject, "subject after blanks");
    EXPECT_EQ(e[3].name, "Dora");
    EXPECT_EQ(e[3].addressText(), "");
}

TEST(AddressBookTest, LongLinesAreCutWhenRead) {
    const std::string name(100, 'n'), subject(200, 's');
    const std::vector<AddressEntry> e = parseAddressBook(name + "\n1:2/3\n" + subject + "\n");
    ASSERT_EQ(e.size(), 1u);
    // The limits count bytes; for ASCII these are the characters too, so 100 letters are cut to
    // exactly the maximum.
    EXPECT_EQ(e[0].name, std::string(ADDRESS_NAME_MAX, 'n'));
    EXPECT_EQ(e[0].subject, std::string(ADDRESS_LINE_MAX, 's'));
}

struct BoundCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string kept;
};
// Two bytes short of the limit for names, so what a case adds decides whether it still fits.
const std::string kName76(76, 'n');
// The first name has 76 + 1 + 2 = 79 bytes against a limit of 78. Half of "é" would fit, but it is
// dropped whole and 77 bytes remain. In the second the letter goes together with its mark, leaving
// 76.
const BoundCase kBoundCases[] = {
    // "é" takes the bytes 77 and 78 of a name kept to 78.
    {"TwoByteCharacterAtTheLimit", kName76 + "x\xC3\xA9", ADDRESS_NAME_MAX, kName76 + "x"},
    // "e" with a combining acute: the mark is not cut off its letter.
    {"CombiningMarkAtTheLimit", kName76 + "e\xCC\x81", ADDRESS_NAME_MAX, kName76},
    {"WideCharacterAtTheLimit", std::string(125, 'a') + "\xE6\x97\xA5", ADDRESS_LINE_MAX,
     std::string(125, 'a')},
    {"Utf8Fits", kName76 + "\xC3\xA9", ADDRESS_NAME_MAX, kName76 + "\xC3\xA9"},
    // Console-set bytes are no UTF-8 and are cut at the byte.
    {"ConsoleBytes", kName76 + "\x81\x94\xE1", ADDRESS_NAME_MAX, kName76 + "\x81\x94"},
};
class BookBoundTest : public testing::TestWithParam<BoundCase> {};
TEST_P(BookBoundTest, CutsBetweenCharactersWithinTheLimit) {
    EXPECT_EQ(boundedBookText(GetParam().text, GetParam().limit), GetParam().kept);
}
INSTANTIATE_TEST_SUITE_P(Texts, BookBoundTest, testing::ValuesIn(kBoundCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AddressBookTest, Utf8LinesAreCutBetweenCharactersWhenRead) {
    // The 126 letters fit, but "é" would end at byte 128, past the limit, so the address is cut
    // right before it.
    const std::string address = std::string(126, 'a') + "\xC3\xA9@example.org";
    const std::string subject = std::string(125, 's') + "e\xCC\x81 more";
    const std::vector<AddressEntry> e =
        parseAddressBook(kName76 + "e\xCC\x81\n" + address + "\n" + subject + "\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, kName76);
    EXPECT_EQ(e[0].addressText(), std::string(126, 'a'));
    EXPECT_EQ(e[0].subject, std::string(125, 's'));
    // The raw lines are not cut. They let the book write an entry back in full though its fields
    // are shortened.
    EXPECT_EQ(e[0].raw, (std::vector<std::string>{kName76 + "e\xCC\x81", address, subject}));
}

TEST(AddressBookTest, NewEntriesAreWrittenWithoutSubjectWhenTheyHaveNoAddress) {
    AddressEntry a{"Ann", {}, "lost subject", {}};
    AddressEntry b{"Bob", {}, "Hi", {}};
    b.address.set("1:2/3.4");
    // Ann's empty address line already ends her record. A subject behind it would be read as the
    // name of the next entry, so it is left out.
    EXPECT_EQ(formatAddressBook({a, b}), "Ann\n\nBob\n1:2/3.4\nHi\n\n");
}

class AddressBookFileTest : public testing::Test {
  protected:
    std::string read() const { return dir_.read("address.bk"); }
    // Must stay above `book_`: members are initialised in the order of their declaration, and the
    // book takes its path from this directory.
    test::TempDir dir_;
    AddressBook book_{(dir_ / "address.bk").string()};
};

TEST_F(AddressBookFileTest, ChangingOneEntryKeepsTheOthersAsWritten) {
    const std::string kept = "Ann Smith\n2:250/1\nHello\nextra line kept\n\n";
    // 120 letters are more than a name keeps when read. Finding all of them in the file afterwards
    // shows that the record was not rebuilt from its cut fields.
    const std::string longName = std::string(120, 'L') + "\n\n";
    dir_.write("address.bk", kept + "Bob\n1:1/1\n\n" + longName);
    book_.load();
    ASSERT_EQ(book_.entries().size(), 3u);

    // A copy, so the book's own entry stays as it is until `rewrite` has done its work. The copy
    // still carries the old raw lines, yet the new name must win over them.
    AddressEntry changed = book_.entries()[1];
    changed.name = "Robert";
    ASSERT_TRUE(book_.rewrite(1, &changed));
    EXPECT_EQ(read(), kept + "Robert\n1:1/1\n\n" + longName);

    // A null entry removes the record at that index, and the ones behind it move up.
    ASSERT_TRUE(book_.rewrite(1, nullptr));
    EXPECT_EQ(read(), kept + longName);
    EXPECT_EQ(book_.entries().size(), 2u);

    AddressEntry added{"Carl", {}, std::nullopt, {}};
    added.address.set("carl@example.org");
    ASSERT_TRUE(book_.append(added));
    EXPECT_EQ(read(), kept + longName + "Carl\ncarl@example.org\n\n");
    // Name and address must both match, and the case of the letters counts: "carl" is another
    // person than "Carl".
    EXPECT_TRUE(book_.exists("Carl", "carl@example.org"));
    EXPECT_FALSE(book_.exists("Carl", "other@example.org"));
    EXPECT_FALSE(book_.exists("carl", "carl@example.org"));
}

TEST_F(AddressBookFileTest, AppendingToAFileWithoutFinalLineEndStartsANewRecord) {
    // Neither the address line nor the record is ended. "Bob" written straight behind it would run
    // into the address, and after a single line end he would be read as Ann's subject.
    dir_.write("address.bk", "Ann\n2:250/1");
    book_.load();
    AddressEntry added{"Bob", {}, std::nullopt, {}};
    ASSERT_TRUE(book_.append(added));
    // Loads again so that the check rests on what the file says, not on the list in memory.
    book_.load();
    ASSERT_EQ(book_.entries().size(), 2u);
    EXPECT_EQ(book_.entries()[1].name, "Bob");
}

TEST_F(AddressBookFileTest, FailedWriteLeavesTheFileWhole) {
    dir_.write("address.bk", "Ann\n2:250/1\n\n");
    // The new book would be longer than files may grow: every write fails as on a full disk.
    const int status = test::withFileSizeLimit(40, [this] {
        book_.load();
        // The name alone has 70 bytes, so both the longer book of `append` and the replaced one of
        // `rewrite` go past the 40 bytes allowed.
        AddressEntry added{std::string(70, 'B'), {}, std::nullopt, {}};
        const bool appended = book_.append(added);
        const bool replaced = book_.rewrite(0, &added);
        // The single entry shows that a failed write changes the list in memory as little as the
        // file. The checks are folded into one number, which the test compares outside.
        return !appended && !replaced && book_.entries().size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(), "Ann\n2:250/1\n\n");
    // Counts the directory's entries: just the book itself, with no half-written replacement
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(AddressBookFileTest, MissingFileIsAnEmptyBookAndTheFirstEntryCreatesIt) {
    book_.load();
    EXPECT_TRUE(book_.entries().empty());
    AddressEntry added{"Ann", {}, std::nullopt, {}};
    ASSERT_TRUE(book_.append(added));
    // The second line end stands for the empty address line and closes the record at the same
    // time.
    EXPECT_EQ(read(), "Ann\n\n");
}

TEST(AddressBookTest, LastNameOrder) {
    // "Adams" has one word, which serves as the last name. "Zed Brown" stands before "Carl Brown"
    // on purpose: a comparison that looked at first names would swap them, and so might a sort
    // that is not stable.
    std::vector<std::string> names = {"Zed Brown", "Ann smith", "Bob Smith", "Adams", "Carl Brown"};
    std::stable_sort(names.begin(), names.end(), lastNameBefore);
    // Last words compared ignoring case; equal ones exactly ("Smith" < "smith"); first names
    // play no part, so equal last names keep their order.
    EXPECT_EQ(names, (std::vector<std::string>{"Adams", "Zed Brown", "Carl Brown", "Bob Smith",
                                               "Ann smith"}));
}

}  // namespace
}  // namespace tessa
