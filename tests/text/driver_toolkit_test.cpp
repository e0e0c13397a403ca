// The DriverToolkit: status files, origins, dates, bulletins, quoted-printable, Internet headers,
// Message-IDs and netmail addresses.
#include "text/driver_toolkit.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/files.h"
#include "app/options.h"

#include "text/mime.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

using test::TempDir;

// Changes into a directory for one test and back afterwards.
class InDirectory {
  public:
    // The starting directory is read in the initializer, before the body moves away from it. It is
    // an absolute path, so the way back does not depend on where the test ends up.
    explicit InDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Locals go in reverse order of declaration, so an InDirectory declared after its TempDir
    // leaves the directory before the TempDir is destroyed.
    ~InDirectory() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

// A directory listing as the drivers hand it to the toolkit: names in listing order, patterns
// as the service directory matches them (".ext" ends a name, "abc*" begins it, else whole).
struct FakeListing {
    // Joined to a name in open() alone. A test that compares names without opening anything can
    // leave it empty, as the bulletin test does.
    std::filesystem::path dir;
    // The order counts: open() takes the first match and collect() appends in this order.
    std::vector<std::string> names;

    // Both arguments are taken by value because they are lowered in place, which makes each kind
    // of match ignore case. For ".xti" and "PACKET12.xti" the four characters from position 12 - 4
    // = 8 on are compared.
    static bool matches(std::string name, std::string pattern) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and a plain char above 0x7F may be negative.
        for (auto* s : {&name, &pattern})
            for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The length test must come first: with a name shorter than the pattern the subtraction
        // would wrap and compare would throw out_of_range.
        if (!pattern.empty() && pattern[0] == '.')
            return name.size() >= pattern.size() &&
                   name.compare(name.size() - pattern.size(), pattern.size(), pattern) == 0;
        // The star itself is left out of the comparison, so "blt*" compares three characters. A
        // shorter name just compares unequal, since compare clips the count to what is there, and
        // "*" alone matches every name.
        if (!pattern.empty() && pattern.back() == '*')
            return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
        // An empty pattern falls through to here and so matches nothing but an empty name.
        return name == pattern;
    }
    // Appends to what the list already holds and skips names it contains, so a name hit by several
    // patterns stays once, at its first place. Names are added as the listing spells them, not as
    // the pattern does.
    void collect(std::vector<std::string>& list, std::string_view pattern) const {
        for (const std::string& name : names)
            if (matches(name, std::string(pattern)) &&
                std::find(list.begin(), list.end(), name) == list.end())
                list.push_back(name);
    }
    // The first matching name decides. If fopen fails on it the result is a null FilePtr, and
    // later matches are not tried.
    FilePtr open(std::string_view pattern, const char* mode) const {
        for (const std::string& name : names)
            if (matches(name, std::string(pattern)))
                return FilePtr(std::fopen((dir / name).c_str(), mode));
        return nullptr;
    }
};

// Gives a test its own Options. GoogleTest builds a new fixture object for each test, so settings
// made through store_ do not carry over into the next one.
class WithOptions : public testing::Test {
  protected:
    void SetUp() override { previous_ = installOptions(&store_); }
    // Puts back what SetUp replaced. Without this the installed pointer would still refer to
    // store_ after the fixture is destroyed.
    void TearDown() override { installOptions(previous_); }
    Options store_;
    Options* previous_ = nullptr;
};

// ---------------------------------------------------------------- status files

struct TextEncodingCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // characters GoogleTest accepts there.
    const char* name;
    std::string text;
    // Passed on as the last argument of letterTextEncoding. It matters for text that declares no
    // charset: the same UTF-8 body is expected as UTF-8 with true and as the console set with
    // false.
    bool internet;
    TextEncoding expected;
};

// Well-formed UTF-8 with two-byte and three-byte sequences. It has to be defined above the case
// table, which joins it into its texts while it is being initialized; within one source file that
// runs in order of definition.
const std::string kUtf8Body =
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x80\x94 \xe6\x97\xa5";

// Literals are split after \x01 because a hex escape swallows every hex digit that follows:
// "\x01C" would be one character, not a marker and a C. The broken row holds three different
// errors: a lead byte followed by a blank, an encoded surrogate, and a sequence cut off at the end
// of the text.
const TextEncodingCase kTextEncodingCases[] = {
    {"ContentTypeKludgeUtf8",
     "Hi\n\x01"
     "CONTENT-TYPE: text/plain; charset=UTF-8\nBody",
     false, TextEncoding::utf8(false)},
    {"QuotedLowerCaseName",
     "\x01"
     "Content-Type: text/plain; charset=\"utf-8\"\n",
     false, TextEncoding::utf8(false)},
    {"ContentTypeLatin1",
     "Hi\n\x01"
     "CONTENT-TYPE: text/plain; charset=ISO-8859-1\n",
     false, TextEncoding::console(true)},
    {"ContentTypeContinuedOnTheNextKludgeLine",
     "\x01"
     "Content-Type: text/plain;\n\x01\tcharset=koi8-r\n\x01\nBody",
     true, TextEncoding::other("KOI8-R", false)},
    {"ContentTypeInPlainLinesIsText", "Hi\nContent-Type: text/plain; charset=UTF-8\n", false,
     TextEncoding::console(false)},
    {"UnknownCharsetFallsBackToTheConsoleSet",
     "\x01"
     "Content-Type: text/plain; charset=x-no-such-set\n\x01\n" +
         kUtf8Body,
     true, TextEncoding::console(false)},
    {"ContentTypeWithoutCharsetIsInternet",
     "\x01"
     "Content-Type: multipart/mixed; boundary=x\n\x01\n" +
         kUtf8Body,
     false, TextEncoding::utf8(false)},
    {"ChrsUtf8",
     "\x01"
     "CHRS: UTF-8 4\n" +
         kUtf8Body,
     false, TextEncoding::utf8(false)},
    {"ChrsCp866",
     "\x01"
     "CHRS: CP866 2\n\x8f\xe0\xa8\xa2\xa5\xe2",
     false, TextEncoding::other("CP866", false)},
    {"ChrsLatin2",
     "\x01"
     "CHRS: LATIN-2 2\nx",
     false, TextEncoding::other("ISO-8859-2", false)},
    {"ChrsFidoAlt",
     "\x01"
     "CHRS: +7_FIDO 2\nx",
     false, TextEncoding::other("CP866", false)},
    {"ChrsLatin1",
     "\x01"
     "CHRS: LATIN-1 2\nx",
     false, TextEncoding::console(true)},
    {"CharsetKludgeIbmPc",
     "\x01"
     "CHARSET: IBMPC 2\nx",
     false, TextEncoding::console(false)},
    {"ChrsLowerCaseKey",
     "\x01"
     "chrs: utf-8 4\nx",
     false, TextEncoding::utf8(false)},
    {"ChrsUnknown",
     "\x01"
     "CHRS: KLINGON 2\n" +
         kUtf8Body,
     true, TextEncoding::console(false)},
    {"ContentTypeBeforeChrs",
     "\x01"
     "CHRS: LATIN-1 2\n\x01"
     "Content-Type: text/plain; charset=utf-8\n",
     false, TextEncoding::utf8(false)},
    {"UndeclaredUtf8InInternetLetter", "Body " + kUtf8Body, true, TextEncoding::utf8(false)},
    {"UndeclaredUtf8OutsideInternetStaysConsole", "Body " + kUtf8Body, false,
     TextEncoding::console(false)},
    {"UndeclaredBrokenUtf8StaysConsole", "caf\xc3 \xed\xa0\x80 cut \xe2\x80", true,
     TextEncoding::console(false)},
    {"UndeclaredAsciiStaysConsole", "plain", true, TextEncoding::console(false)},
};

class LetterTextEncoding : public testing::TestWithParam<TextEncodingCase> {};

// The third argument is false throughout, so a row expecting console(true) got its true from the
// declared charset, as with LATIN-1 and ISO-8859-1. A row whose charset is unknown keeps the false
// that was passed in.
TEST_P(LetterTextEncoding, IsDecidedFromKludgesAndText) {
    const TextEncodingCase& c = GetParam();
    EXPECT_EQ(letterTextEncoding(c.text, '\x01', false, c.internet), c.expected);
}

// The lambda names each test after its row, so a failure shows a name such as ChrsUtf8 instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Cases, LetterTextEncoding, testing::ValuesIn(kTextEncodingCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LetterTextEncodingLimits, LongContinuedKludgeAndKludgeMarker) {
    std::string text =
        "\x01"
        "Content-Type: text/plain;";
    // Each round adds 13 bytes, a line end, the marker, a blank and ten characters, so 260000
    // bytes stand between the Content-Type and its charset. The blank after the marker makes each
    // line a continuation.
    for (int i = 0; i < 20000; ++i) text += "\n\x01 x=yyyyyyyy";
    text += "\n\x01 charset=utf-8\nBody";
    // The joined value is bounded; the charset behind the bound is not read.
    EXPECT_EQ(letterTextEncoding(text, '\x01', true, false), TextEncoding::console(true));
    // The marker is a parameter, not fixed to \x01: with \x02 passed in, a line that begins with
    // \x02 is read as a kludge. The true in the third argument comes back in the result.
    EXPECT_EQ(letterTextEncoding("\x02"
                                 "CHRS: UTF-8 4\n",
                                 '\x02', true, false),
              TextEncoding::utf8(true));
    // Neither text has anything to read after the marker position, so the result falls back to the
    // console set, even though the last argument marks an Internet letter.
    EXPECT_EQ(letterTextEncoding("", '\x01', true, true), TextEncoding::console(true));
    EXPECT_EQ(letterTextEncoding("\x01", '\x01', true, true), TextEncoding::console(true));
}

// Rows are areas and the second argument is the first area to store, so row 0 is skipped. Each
// cell becomes two bytes, low byte first: 0x1F01 gives 01 1F and 0xF07 gives 07 0F. The empty row
// adds nothing, which leaves three words or six bytes.
TEST(StatusFiles, WriteAndReadBackFromTheFirstAreaOn) {
    TempDir dir;
    InDirectory in(dir.path());
    std::vector<std::vector<int>> table = {{9, 9}, {0x1F01, 0x0005}, {}, {0xF07}};
    // With true as the last argument the base name is cut to eight characters and gets the
    // extension; with false, further down, the name is used as it is.
    const Result<std::string> name = DriverToolkit::writeStatusFile(table, 1, "PACKET123", true);
    ASSERT_TRUE(name);
    ASSERT_EQ(*name, "PACKET12.xti");
    // The length is given because the data holds a zero byte; built from the literal alone the
    // string would end after three characters.
    EXPECT_EQ(dir.read("PACKET12.xti"), std::string("\x01\x1F\x05\x00\x07\x0F", 6));

    // The rows must already have their final sizes, since reading fills existing cells and the
    // file holds no row lengths. The sevens in row 0 show that areas before the first one are not
    // touched.
    std::vector<std::vector<int>> back = {{7, 7}, {0, 0}, {}, {0}};
    // An unrelated file comes first, so the reader has to find its file by the pattern and not by
    // position.
    FakeListing listing{dir.path(), {"other.dat", "PACKET12.xti"}};
    ASSERT_TRUE(DriverToolkit::readStatusFile(back, 1, listing, ".xti"));
    EXPECT_EQ(back, (std::vector<std::vector<int>>{{7, 7}, {0x1F01, 5}, {}, {0xF07}}));

    ASSERT_EQ(DriverToolkit::writeStatusFile(table, 1, "XTI", false).value(), "XTI");
    EXPECT_EQ(dir.read("XTI").size(), 6u);
}

// The table has three cells and the file one whole word, 3. The first cell takes it, the other two
// repeat it, and the odd last byte does not count as a word.
TEST(StatusFiles, ShortFileRepeatsTheLastWord) {
    TempDir dir;
    dir.write("a.xti", std::string("\x03\x00\x01", 3));  // one word and a stray byte
    FakeListing listing{dir.path(), {"a.xti"}};
    std::vector<std::vector<int>> table = {{5, 5}, {5}};
    ASSERT_TRUE(DriverToolkit::readStatusFile(table, 0, listing, ".xti"));
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{3, 3}, {3}}));

    // An empty file still counts as found. There is no last word to repeat, so the cells, which
    // hold 3 from the read before, become 0.
    dir.write("a.xti", "");
    ASSERT_TRUE(DriverToolkit::readStatusFile(table, 0, listing, ".xti"));
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{0, 0}, {0}}));
}

TEST(StatusFiles, NoFileLeavesTheTableToInitStatuses) {
    TempDir dir;
    FakeListing listing{dir.path(), {"control.dat"}};
    std::vector<std::vector<int>> table = {{5}};
    EXPECT_FALSE(DriverToolkit::readStatusFile(table, 0, listing, ".xti"));
    EXPECT_EQ(table[0][0], 5);
}

TEST(StatusFiles, LinkAtTheNameIsReplacedNotFollowed) {
    TempDir dir;
    TempDir outside;
    // The target lies in a directory of its own, so a write through the link would show up as a
    // changed "profile", while the entry count below sees just the packet directory.
    auto target = outside.write("profile", "keep me");
    std::filesystem::create_symlink(target, dir / "PKT.xti");
    InDirectory in(dir.path());
    std::vector<std::vector<int>> table = {{1}};
    ASSERT_EQ(DriverToolkit::writeStatusFile(table, 0, "PKT", true).value(), "PKT.xti");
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
    // Entered before it is removed, which Linux permits for an empty directory. The path to return
    // to was saved before that and still exists when the destructor runs.
    InDirectory in(dir / "sub");
    std::filesystem::remove(dir / "sub");  // the current directory is gone: nothing can be made
    std::vector<std::vector<int>> table = {{1}};
    EXPECT_FALSE(DriverToolkit::writeStatusFile(table, 0, "PKT", true));
}

// Each list entry is an area and a letter index. Listed letters become 4 and the others in the
// covered areas 0, so the old nines vanish from rows 1 and 2, while row 0 lies before the first
// area and keeps its 9.
TEST(StatusFiles, PersonalListMarksItsLetters) {
    std::vector<std::vector<int>> table = {{9}, {9, 9, 9}, {9, 9}};
    const AreaLetter personal[] = {{1, 0}, {1, 2}, {2, 1}};
    DriverToolkit::initStatusesFromList(table, 1, personal);
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{9}, {4, 0, 4}, {0, 4}}));
    // An empty list is valid and clears the marks set by the call before.
    DriverToolkit::initStatusesFromList(table, 1, {});
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{9}, {0, 0, 0}, {0, 0}}));
}

// ---------------------------------------------------------------- origins, dates, bulletins

TEST(Origin, FindsTheFirstDigitOfTheAddress) {
    struct Case {
        const char* text;
        long position;  // -1: none
    };
    const Case cases[] = {
        {"Hi\n--- x\n * Origin: My BBS (2:240/5.1)\n", 28},
        {"Hi\n * Origin: (A) Best (Fido 1:2/3)", 29},
        {"Hi\n * Origin: No address here\n", -1},
        {"Hi\n * Origin: (none)\n", -1},
        {"Hi\n * Origin: Paren on next (\n2:3/4\n", -1},
        {" * Origin: At the start (2:3/4)", -1},
    };
    // In the first row the prefix up to the parenthesis is 3 + 6 + 11 + 7 = 27 characters, so the
    // digit is at 28. In the second, "(A)" holds no address and the digit after "Fido " counts.
    // The search stops at the end of the origin line, and an origin at the very start of the text
    // is not found because no line end precedes it.
    for (const Case& c : cases) {
        std::optional<std::size_t> at = DriverToolkit::findOrigin(c.text);
        if (c.position < 0) {
            EXPECT_EQ(at, std::nullopt) << c.text;
        } else {
            // Stops the test here, since the next line reads the optional and must not do so when
            // it is empty.
            ASSERT_TRUE(at.has_value()) << c.text;
            EXPECT_EQ(*at, static_cast<std::size_t>(c.position)) << c.text;
        }
    }
}

// The C library keeps its own copy of the zone, so each change of TZ must be followed by tzset
// before a date is formatted.
class Dates : public testing::Test {
  protected:
    void TearDown() override {
        // The order matters: tzset has to run after the ScopedEnv is gone, or it would read the
        // test's zone again.
        zone_.reset();
        tzset();
    }
    void zone(const char* tz) {
        // emplace destroys the ScopedEnv it holds before it builds the new one, so zones set in a
        // loop replace each other and do not nest.
        zone_.emplace("TZ", tz);
        tzset();
    }
    std::optional<test::ScopedEnv> zone_;
};

// POSIX zone strings count hours west of Greenwich, so their sign is the reverse of the one in the
// date: "EST5" gives -0500 and "CET-1" gives +0100. For "IST-5:30", 22:13 plus 5:30 passes
// midnight, so weekday and day must change as well.
TEST_F(Dates, Rfc822ZoneOffsets) {
    const std::time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
    struct Case {
        const char* tz;
        const char* date;
    };
    const Case cases[] = {
        {"UTC0", "Tue, 14 Nov 2023 22:13:20 +0000"},
        {"EST5", "Tue, 14 Nov 2023 17:13:20 -0500"},
        {"CET-1", "Tue, 14 Nov 2023 23:13:20 +0100"},
        {"IST-5:30", "Wed, 15 Nov 2023 03:43:20 +0530"},
        {"NST3:30", "Tue, 14 Nov 2023 18:43:20 -0330"},
    };
    for (const Case& c : cases) {
        zone(c.tz);
        EXPECT_EQ(DriverToolkit::rfc822Date(t), c.date) << c.tz;
    }
}

TEST_F(Dates, FidonetDate) {
    zone("UTC0");
    EXPECT_EQ(DriverToolkit::formatDate(1700000000), "14 Nov 23  22:13:20");
    // One-digit days and times are padded with zeros and the year has two digits; two blanks
    // separate date and time.
    EXPECT_EQ(DriverToolkit::formatDate(1704070861), "01 Jan 24  01:01:01");
}

TEST(Bulletins, NamesThenExtraGroupsEachOnce) {
    FakeListing listing{{}, {"NEWFILES.TXT", "blt-2", "Session.txt", "WELCOME", "blt-1", "news"}};
    const std::vector<std::string> names = {"welcome", "", "blt-2", "news", "missing"};
    // Results follow the order of the names asked for, in the listing's spelling: "welcome" yields
    // "WELCOME". The empty and the missing name add nothing, and "news" is matched whole, so
    // NEWFILES.TXT stays out.
    EXPECT_EQ(DriverToolkit::bulletinFiles(listing, names, 0),
              (std::vector<std::string>{"WELCOME", "blt-2", "news"}));
    // The groups come after the named files. blt-2 is already in the list and is not repeated, so
    // the group it belongs to adds just blt-1.
    EXPECT_EQ(DriverToolkit::bulletinFiles(listing, names, 3),
              (std::vector<std::string>{"WELCOME", "blt-2", "news", "blt-1", "Session.txt",
                                        "NEWFILES.TXT"}));
    EXPECT_EQ(DriverToolkit::bulletinFiles(listing, {}, 1),
              (std::vector<std::string>{"NEWFILES.TXT"}));
}

// ---------------------------------------------------------------- quoted-printable

TEST(QuotedPrintable, Decoding) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"caf=E9", "caf\xE9"},
        {"caf=e9", "caf\xE9"},
        {"soft=\nbreak", "softbreak"},
        {"soft=\r\nbreak", "softbreak"},
        {"a=3Db", "a=b"},
        {"nul=00x", "nul=x"},
        {"bad=G1 end=", "bad=G1 end="},
        {"short=4", "short=4"},
        {"\x01"
         "KLUDGE: a=E9\nb=E9",
         "\x01"
         "KLUDGE: a=E9\nb\xE9"},
        {"x\n\x01"
         "K: =3D=\nz",
         "x\n\x01"
         "K: =3D=\nz"},
        {"line=\n\x01"
         "K=E9",
         "line\x01"
         "K\xE9"},  // after a soft break no line begins
    };
    // Decoding works in place, so each row is copied first. The rows show that either case of hex
    // digit is read, that =00 is dropped, that an incomplete or invalid escape stays as it is, and
    // that a line beginning with \x01 is not decoded at all.
    for (const Case& c : cases) {
        std::string text = c.in;
        DriverToolkit::decodeQuotedPrintable(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(QuotedPrintable, SoftBreakAfterThe72ndCharacter) {
    std::string line(100, 'x');
    std::string encoded = encodeQuotedPrintable(line + "\n");
    // The equals sign of the soft break comes on top of the 72 characters, so that line is 73 long
    // and the remaining 28 follow.
    EXPECT_EQ(encoded, std::string(72, 'x') + "=\n" + std::string(28, 'x') + "\n");
    // Exactly 72 characters before the line end: no break.
    EXPECT_EQ(encodeQuotedPrintable(std::string(72, 'y') + "\n"), std::string(72, 'y') + "\n");
    // The equals sign itself must be escaped or decoding would misread it. Hex digits are written
    // in upper case, and text without a final line end does not gain one.
    EXPECT_EQ(encodeQuotedPrintable("a=b\xE9\n\xFF"), "a=3Db=E9\n=FF");
}

TEST(QuotedPrintable, RoundTripKeepsEveryByteAndLinesStayShort) {
    // The seed is fixed and the standard defines the output of mt19937, so a failing round fails
    // again with the same text.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            // Zero bytes are drawn too. Since decoding drops =00, the encoder has to pass a zero
            // through raw for the round trip to hold.
            unsigned c = random() % 256;
            if (random() % 8 == 0) c = '\n';
            if (c == 0x01) c = 0x02;  // kludge lines are left as they are
            text += static_cast<char>(c);
        }
        std::string encoded = encodeQuotedPrintable(text);
        std::size_t lineLength = 0;
        for (char c : encoded) {
            lineLength = c == '\n' ? 0 : lineLength + 1;
            // Quoted-printable allows at most 76 characters in a line, not counting the line end;
            // the equals sign of a soft break is counted here.
            ASSERT_LE(lineLength, 76u);
            // Without the cast a signed char above 0x7F would be negative and pass the test.
            ASSERT_LT(static_cast<unsigned char>(c), 0x80);
        }
        std::string decoded = encoded;
        DriverToolkit::decodeQuotedPrintable(decoded);
        ASSERT_EQ(decoded, text) << "round " << round;
    }
}

TEST(QuotedPrintable, WriteErrorIsReported) {
    // On Linux each write to this device fails as if the disk were full.
    FilePtr full(std::fopen("/dev/full", "w"));
    ASSERT_TRUE(full);
    // Without a buffer the failure reaches the writing call itself. With one, these short texts
    // would be accepted and the error would show up at the flush or close.
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    EXPECT_FALSE(DriverToolkit::writeQuotedPrintable(full.get(), "some text\n"));
    EXPECT_FALSE(DriverToolkit::writeEncodedWords(full.get(), "J\xF6rg"));
}

// ---------------------------------------------------------------- Internet headers

TEST(InternetHeaderReader, FieldsContinuationsAndLineCount) {
    const std::string message =
        "From: \"Jane Doe\" <jane@example.org>\n"
        "To: bob@example.com\n"
        "Reply-To: Jane Reply <reply@example.org>\n"
        "Subject: A long\n"
        "\t  subject line\n"
        "message-id: <1@example.org>\n"
        "Date: Tue, 14 Nov 2023 22:13:20 +0000\n"
        "Newsgroups: comp.lang.c\n"
        "Followup-To: comp.std.c\n"
        "References: <0@example.org>\n"
        "In-Reply-To: <0@example.org>\n"
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Content-Transfer-Encoding: Quoted-Printable\n"
        "X-Other: ignored\n"
        "\n"
        "Body\n";
    bool latin1 = false;
    InternetHeader h = parseInternetHeader(message, latin1);
    EXPECT_EQ(h.fromName, "Jane Doe");
    EXPECT_EQ(h.fromAddress, "jane@example.org");
    // An address without a name serves as the name as well.
    EXPECT_EQ(h.toName, "bob@example.com");
    EXPECT_EQ(h.toAddress, "bob@example.com");
    EXPECT_EQ(h.replyTo, "reply@example.org");
    // The line end, tab and blanks before the continuation are reduced to a single blank.
    EXPECT_EQ(h.subject, "A long subject line");
    // The input spells this field name in lower case, so field names are matched without regard to
    // case.
    EXPECT_EQ(h.messageId, "<1@example.org>");
    EXPECT_EQ(h.date, "Tue, 14 Nov 2023 22:13:20 +0000");
    EXPECT_EQ(h.newsgroups, "comp.lang.c");
    EXPECT_EQ(h.followupTo, "comp.std.c");
    EXPECT_EQ(h.references, "<0@example.org>");
    EXPECT_EQ(h.inReplyTo, "<0@example.org>");
    EXPECT_TRUE(h.quotedPrintable);
    EXPECT_TRUE(latin1);
    // The continuation and the ignored X-Other line are counted, the empty line is not. The length
    // does include the empty line: what remains of the message is "Body" and its line end, five
    // bytes.
    EXPECT_EQ(h.lines, 14);
    EXPECT_EQ(h.length, message.size() - 5);
}

TEST(InternetHeaderReader, Cases) {
    struct Case {
        const char* name;
        std::string bytes;
        int lines;
        const char* subject;  // null: absent
        const char* fromName;
    };
    const Case cases[] = {
        {"crlf", "Subject: hi\r\nFrom: a@b.c (Al)\r\n\r\nbody", 2, "hi", "Al"},
        {"empty_header", "\nSubject: body", 0, nullptr, nullptr},
        {"end_of_input_without_empty_line", "Subject: x\nFrom: Al <a@b.c>", 1, "x", "Al"},
        {"nothing", "", 0, nullptr, nullptr},
        {"continuation_of_the_last_line", "Subject: a\n b\n", 2, "a b", nullptr},
        {"prefix_needs_its_blank", "Subject:x\n\n", 1, nullptr, nullptr},
        {"last_field_wins", "Subject: one\nSubject: two\n\n", 2, "two", nullptr},
        {"long_physical_line", "Subject: " + std::string(300, 's') + "\n\n", 1,
         nullptr /* checked below */, nullptr},
    };
    for (const Case& c : cases) {
        bool latin1 = false;
        InternetHeader h = parseInternetHeader(c.bytes, latin1);
        EXPECT_EQ(h.lines, c.lines) << c.name;
        // The expected value has to be built at run time and the table holds plain pointers, so
        // this row is compared here and its null subject is not used.
        if (std::string(c.name) == "long_physical_line") {
            EXPECT_EQ(h.subject, std::string(300, 's'));
            continue;
        }
        // Null stands for an absent field, which is not the same as one that is present but empty.
        EXPECT_EQ(h.subject, c.subject ? std::optional<std::string>(c.subject) : std::nullopt)
            << c.name;
        EXPECT_EQ(h.fromName, c.fromName ? std::optional<std::string>(c.fromName) : std::nullopt)
            << c.name;
    }
}

TEST(InternetHeaderReader, HugeLinesAreCutButCounted) {
    std::string message = "Subject: " + std::string(1 << 20, 'x') + "\n";
    for (int i = 0; i < 5000; ++i) message += " more\n";  // one logical line of 5001
    message += "From: Al <a@b.c>\n\nbody";
    bool latin1 = false;
    InternetHeader h = parseInternetHeader(message, latin1);
    ASSERT_TRUE(h.subject.has_value());
    // The bound applies to the whole logical line, and "Subject: " takes nine characters of it.
    EXPECT_EQ(h.subject->size(), MAX_HEADER_LINE - 9);
    EXPECT_EQ(h.fromName, "Al");
    // One subject line, 5000 continuations and the From line. What was cut from the value still
    // counts, and the From after it is found.
    EXPECT_EQ(h.lines, 5002);
    EXPECT_EQ(h.length, message.size() - 4);
}

// The reader that hands out views must find what the copying reader finds, in every field,
// including the cut of huge lines and address fields without an address.
TEST(InternetHeaderReader, ViewsMatchTheCopiedFields) {
    const std::string huge = "Subject: " + std::string(1 << 17, 'x') + "\n" +
                             std::string(3000, ' ') + "more\n\tand more\n";
    // Two inputs sit close to the bound. The y line exceeds it by the nine characters of "Subject:
    // ", and the z line is one character short of it before its line end. Others repeat a field,
    // leave address fields empty, or end without a line end.
    const std::string inputs[] = {
        "From: Jane Doe <jane@example.org>\nTo: Bob <bob@example.com>\n"
        "Reply-To: reply@example.org\nSubject: A long\n  subject\r\n\tline\n"
        "Message-ID: <1@example.org>\nDate: Tue, 14 Nov 2023\nNewsgroups: a.b\n"
        "Followup-To: c.d\nReferences: <0@x>\n <9@x>\nIn-Reply-To: <0@x>\n"
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Content-Transfer-Encoding: quoted-printable  \n\nbody",
        "From: a@b.c\nFrom: Al\nReply-To: x@y.z\nReply-To: \nTo: <>\nMessage-ID: \n\n",
        "Subject: one\r\nSubject: two\r\n\r\n",
        huge + "From: Al <a@b.c>\n\nbody",
        "Subject: " + std::string(MAX_HEADER_LINE, 'y') + "\r\nFrom: Al\n\n",
        "Subject: " + std::string(MAX_HEADER_LINE - 10, 'z') + "\r\nTo: Bo\n\n",
        "Subject: no end",
        "",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 60));
        bool copiedLatin1 = false, viewLatin1 = false;
        const InternetHeader copied = parseInternetHeader(input, copiedLatin1);
        InternetHeaderView view;
        // Old content on purpose: a reader that expected empty storage would mix it into the
        // fields.
        std::string storage = "left from the letter before";
        // The views point into caller-owned text, so input and storage must stay alive and
        // unchanged until the comparisons below are done.
        parseInternetHeader(input, view, storage, viewLatin1);
        auto owned = [](const std::optional<std::string_view>& v) {
            return v ? std::optional<std::string>(*v) : std::nullopt;
        };
        // The two readers report a field without an address differently: the view may be present
        // but empty where the copied field is absent. Both are treated as absent here.
        auto address = [](const std::optional<std::string_view>& v) {
            return v && !v->empty() ? std::optional<std::string>(*v) : std::nullopt;
        };
        EXPECT_EQ(owned(view.messageId), copied.messageId);
        EXPECT_EQ(owned(view.fromName), copied.fromName);
        EXPECT_EQ(address(view.fromAddress), copied.fromAddress);
        EXPECT_EQ(address(view.replyTo), copied.replyTo);
        EXPECT_EQ(owned(view.toName), copied.toName);
        EXPECT_EQ(address(view.toAddress), copied.toAddress);
        EXPECT_EQ(owned(view.subject), copied.subject);
        EXPECT_EQ(owned(view.date), copied.date);
        EXPECT_EQ(owned(view.newsgroups), copied.newsgroups);
        EXPECT_EQ(owned(view.followupTo), copied.followupTo);
        EXPECT_EQ(owned(view.references), copied.references);
        EXPECT_EQ(owned(view.inReplyTo), copied.inReplyTo);
        EXPECT_EQ(view.quotedPrintable, copied.quotedPrintable);
        EXPECT_EQ(viewLatin1, copiedLatin1);
    }
}

TEST(LongLines, AnyLengthWithItsLineEnd) {
    TempDir dir;
    auto path = dir.write("index", std::string(300, 'a') + "\nlast");
    FilePtr file(std::fopen(path.c_str(), "rb"));
    // The line end is part of the result, which tells a complete line from a last line without
    // one. After that last line, nullopt marks the end of the file.
    EXPECT_EQ(DriverToolkit::readLongLine(file.get()), std::string(300, 'a') + "\n");
    EXPECT_EQ(DriverToolkit::readLongLine(file.get()), "last");
    EXPECT_EQ(DriverToolkit::readLongLine(file.get()), std::nullopt);

    path = dir.write("huge", std::string(MAX_LONG_LINE + 10, 'b') + "\nnext\n");
    file.reset(std::fopen(path.c_str(), "rb"));
    // The ten characters beyond the bound are dropped but the line end is kept, and the reader
    // moves past the surplus so that the next call starts at "next".
    EXPECT_EQ(DriverToolkit::readLongLine(file.get()), std::string(MAX_LONG_LINE, 'b') + "\n");
    EXPECT_EQ(DriverToolkit::readLongLine(file.get()), "next\n");
}

// ---------------------------------------------------------------- writing headers

TEST(EncodedWords, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Plain Name", "Plain Name"},
        {"Hans J\xF6rg", "Hans =?ISO-8859-1?Q?J=F6rg?="},
        {"Hans J\xF6rg Meier", "Hans =?ISO-8859-1?Q?J=F6rg_Meier?="},
        {"J\xF6rg <j@x.de>", "=?ISO-8859-1?Q?J=F6rg?= <j@x.de>"},
        {"\"J\xF6rg M\xFCller\" <j@x.de>", "\"=?ISO-8859-1?Q?J=F6rg_M=FCller?=\" <j@x.de>"},
        {"j@x.de (J\xF6rg)", "j@x.de (=?ISO-8859-1?Q?J=F6rg?=)"},
        {"M\xFCller, Hans", "=?ISO-8859-1?Q?M=FCller=2C_Hans?="},
        {"a=b? \xE9_", "a=b? =?ISO-8859-1?Q?=E9=5F?="},
    };
    // Encoding starts at the first word with a high byte and runs on to the end or to a delimiter,
    // so "Hans" stays plain but "Meier" after it is included. Quotes, parentheses and the address
    // stay outside. Inside, a blank becomes an underscore, so a real underscore must be written as
    // =5F.
    for (const Case& c : cases) EXPECT_EQ(encodeWords(c.in), c.out) << c.in;
}

TEST(EncodedWords, LongTextFoldsAndDecodesBack) {
    std::string text;
    // One round adds 16 bytes, so the text has 640 and must be folded. The literal is split
    // because the e after \xDF would be read as another hex digit.
    for (int i = 0; i < 40; ++i)
        text +=
            "Gr\xFC\xDF"
            "e an M\xFCller ";
    std::string encoded = encodeWords(text);
    std::size_t lineLength = 0;
    for (char c : encoded) {
        lineLength = c == '\n' ? 0 : lineLength + 1;
        ASSERT_LE(lineLength, 76u);
    }
    // A reader unfolds the header line (line end and indent become one blank) and decodes it.
    std::string unfolded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // Dropping just the line end leaves the indent behind as the one blank. Blanks between
        // neighbouring encoded words are ignored in decoding, so the folds add nothing to the
        // text.
        if (encoded[i] == '\n') continue;
        unfolded += encoded[i];
    }
    bool latin1 = false;
    // The decoded words are UTF-8, so the Latin-1 source has to be converted before the two can be
    // compared.
    EXPECT_EQ(decodeHeaderWords(unfolded, latin1),
              TextDecoder(TextEncoding::console(true)).decode(text).utf8);
    EXPECT_TRUE(latin1);
}

class InternetHeaderWriter : public WithOptions {};

TEST_F(InternetHeaderWriter, MailHeaderReadsBack) {
    store_.set(Opt::BareEmailAddress, "me@home.example");
    store_.set(Opt::MIMEBody, "quoted-printable");
    store_.set(Opt::Organization, "Not for mail");
    // The line end inside the subject would start a header field of its own if it were written as
    // it is. It has to become a blank, which the decoded subject further down confirms.
    std::optional<std::string> header = DriverToolkit::internetHeaderText(
        true, 0x1234, "Me Myself <me@home.example>", "J\xF6rg",
        "Gr\xFC\xDF"
        "e\nBcc: evil",
        "Tue, 14 Nov 2023 22:13:20 +0000", "<0@x.example>", "joerg@x.example", true);
    ASSERT_TRUE(header.has_value());
    // The last part of the id is made from the low 12 bits of the number, so 0x1234 gives 234, and
    // the domain is the part of BareEmailAddress after the at sign.
    std::regex id("^Message-ID: <[0-9a-f]{8}\\.[0-9a-f]{8}\\.ts234@home\\.example>\n");
    EXPECT_TRUE(std::regex_search(*header, id)) << *header;
    EXPECT_EQ(header->find("\nBcc"), std::string::npos);
    // The option is set above, yet a mail leaves it out; the news header below does carry it.
    EXPECT_EQ(header->find("Organization"), std::string::npos);
    EXPECT_NE(header->find("\nX-Mailer: Tessaron/Linux 1.2\n"), std::string::npos);
    EXPECT_NE(header->find("\nContent-Transfer-Encoding: quoted-printable\n"), std::string::npos);
    ASSERT_GE(header->size(), 2u);
    EXPECT_EQ(header->substr(header->size() - 2), "\n\n");

    bool latin1 = false;
    InternetHeader h = parseInternetHeader(*header, latin1);
    // The header ends with its empty line and no body follows, so the reader must consume all of
    // it.
    EXPECT_EQ(h.length, header->size());
    EXPECT_EQ(h.toAddress, "joerg@x.example");
    EXPECT_EQ(h.inReplyTo, "<0@x.example>");
    EXPECT_EQ(h.fromAddress, "me@home.example");
    EXPECT_TRUE(latin1);
    bool wordLatin1 = false;
    EXPECT_EQ(decodeHeaderWords(*h.subject, wordLatin1), "Gr\u00fc\u00dfe Bcc: evil");
    EXPECT_EQ(decodeHeaderWords(*h.toName, wordLatin1), "J\u00f6rg");
}

// A mail answers the last letter its references name; the chain before it goes along.
TEST_F(InternetHeaderWriter, MailNamesTheLetterItAnswersAndTheChain) {
    store_.set(Opt::BareEmailAddress, "me@home.example");
    // The last bracketed id goes to In-Reply-To, and the full chain is written just when it names
    // more than one letter. Text without brackets is taken whole.
    const struct {
        const char* references;
        const char* lines;  // the reference lines written, "" for none
    } cases[] = {
        {"<0@x>", "In-Reply-To: <0@x>\n"},
        {"<a@x> <b@x> <c@x>", "In-Reply-To: <c@x>\nReferences: <a@x> <b@x> <c@x>\n"},
        {"no brackets", "In-Reply-To: no brackets\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.references);
        std::optional<std::string> header = DriverToolkit::internetHeaderText(
            true, 1, "me@home.example", "You", "Subject", "date", c.references, "you@x", false);
        ASSERT_TRUE(header.has_value());
        // "Date: date" and its line end are 11 characters, so this is the start of the following
        // line. The reference lines stand between there and MIME-Version.
        const std::size_t from = header->find("Date: date\n") + 11;
        const std::size_t to = header->find("MIME-Version:");
        // Equal positions are allowed, since empty references write no line at all.
        ASSERT_LE(from, to);
        EXPECT_EQ(header->substr(from, to - from), c.lines);
    }
}

TEST_F(InternetHeaderWriter, NewsHeader) {
    store_.set(Opt::BareEmailAddress, "me@home.example");
    store_.set(Opt::Organization, "Home");
    // Takes the system out of the program line: the mail test, which leaves this unset, expects
    // "Tessaron/Linux 1.2", and here it is "Tessaron 1.2".
    store_.set(Opt::OmitSystem, "Yes");
    std::optional<std::string> header = DriverToolkit::internetHeaderText(
        false, 1, "me@home.example", "comp.lang.c", "Question", "date", "<r@x>", "", false);
    ASSERT_TRUE(header.has_value());
    const std::string expectedTail =
        "From: me@home.example\n"
        "Newsgroups: comp.lang.c\n"
        "Subject: Question\n"
        "Date: date\n"
        "References: <r@x>\n"
        "MIME-Version: 1.0\n"
        "Content-Transfer-Encoding: 7bit\n"
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Organization: Home\n"
        "X-Newsreader: Tessaron 1.2\n"
        "\n";
    // Compared from here on because the lines before it are not fixed. From here to the end the
    // match is exact, so an added, missing or reordered field fails the test.
    std::size_t from = header->find("From: ");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(header->substr(from), expectedTail);
}

TEST_F(InternetHeaderWriter, WithoutAnAddressNothingIsWritten) {
    TempDir dir;
    // The cast gives both list elements the same type; a bare nullptr beside a string would leave
    // the loop's type undeduced.
    for (const char* address : {static_cast<const char*>(nullptr), "no-at-sign"}) {
        store_.set(Opt::BareEmailAddress, address);
        EXPECT_EQ(
            DriverToolkit::internetHeaderText(true, 1, "a", "b", "c", "d", nullptr, "", false),
            std::nullopt);
        auto path = dir / "out";
        FilePtr file(std::fopen(path.c_str(), "wb"));
        EXPECT_FALSE(DriverToolkit::writeInternetHeader(file.get(), true, 1, "a", "b", "c", "d",
                                                        nullptr, "", false));
        // Closing flushes the buffer. Measured earlier, the file could look empty although
        // something had been written to it.
        file.reset();
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
}

TEST(MessageIds, Form) {
    std::regex form("^[0-9a-f]{8}\\.[0-9a-f]{8}\\.ts[0-9a-f]{3}$");
    EXPECT_TRUE(std::regex_match(DriverToolkit::newMessageId(7), form));
    // The two groups of eight digits, two dots and "ts" take 20 characters. What follows is the
    // low 12 bits of the number, padded to three digits.
    EXPECT_EQ(DriverToolkit::newMessageId(0x1ABC).substr(20), "abc");
    EXPECT_EQ(DriverToolkit::newMessageId(5).substr(20), "005");
}

// ---------------------------------------------------------------- netmail addresses

TEST(NetmailAddresses, Scan) {
    struct Case {
        const char* text;
        unsigned zone;
        int prefix;
        const char* rest;
        bool restNumeric;
        const char* retry;
        bool retryNumeric;
    };
    const Case cases[] = {
        {"!240/5", 2, NETMAIL_CRASH, "240/5", false, "2:240/5", true},
        {"2:240/5.1", 2, 0, "2:240/5.1", true, "", false},
        {"-/<>!1:2/3", 0, 0xA92, "1:2/3", true, "", false},
        {"Hello there", 2, 0, "Hello there", false, "2:Hello there", false},
        {"240/5 and a very long subject", 3, 0, "240/5 and a very long subject", false,
         "3:240/5 and a very ", true},
        {"!Hello", 0, NETMAIL_CRASH, "Hello", false, "", false},
    };
    // A retry puts the zone in front of the rest, so "240/5" becomes "2:240/5". There is none when
    // the rest is already numeric or the zone is 0. The long subject shows the retry cut to 19
    // characters, which still reads as an address with text behind it.
    for (const Case& c : cases) {
        NetmailParse p = scanNetmailAddress(c.text, c.zone);
        EXPECT_EQ(p.prefix, c.prefix) << c.text;
        EXPECT_EQ(p.rest, c.rest) << c.text;
        EXPECT_EQ(p.restNumeric, c.restNumeric) << c.text;
        EXPECT_EQ(p.retry, c.retry) << c.text;
        EXPECT_EQ(p.retryNumeric, c.retryNumeric) << c.text;
    }
}

// Records what parseNetmailAddress stores; numeric texts as an address's set would read them.
struct RecordingAddress {
    std::vector<std::string> calls;
    // emplace_back is needed because a string is built from a string_view by explicit conversion
    // alone, which push_back would refuse.
    void set(std::string_view text) { calls.emplace_back(text); }
    // A null pointer clears the address and is recorded as such. Without this overload null would
    // be turned into a string_view, which is undefined.
    void set(const char* text) { calls.emplace_back(text ? text : "<clear>"); }
};

TEST(NetmailAddresses, StoreAndAttributes) {
    RecordingAddress crash;
    // Starts with a bit set, to show that the prefix bits are added to the attributes and do not
    // replace them.
    int attributes = 0x1;
    DriverToolkit::parseNetmailAddress("!240/5", 2, crash, attributes);
    // The rest is stored first and, not being numeric, is followed by the retry. That one is
    // numeric, so it stays and the prefix takes effect.
    EXPECT_EQ(crash.calls, (std::vector<std::string>{"240/5", "2:240/5"}));
    EXPECT_EQ(attributes, 0x1 | NETMAIL_CRASH);

    RecordingAddress text;
    attributes = 0;
    DriverToolkit::parseNetmailAddress("!Hello", 2, text, attributes);
    // Neither the rest nor the retry is numeric, so the address is cleared at the end and the
    // exclamation mark sets no attribute: the text was not an address after all.
    EXPECT_EQ(text.calls, (std::vector<std::string>{"Hello", "2:Hello", "<clear>"}));
    EXPECT_EQ(attributes, 0);

    RecordingAddress noZone;
    DriverToolkit::parseNetmailAddress(">user@example.org", 0, noZone, attributes);
    // With zone 0 there is no retry, so the text stays as stored and the prefix counts, though the
    // rest is not numeric. The attributes start from the 0 left by the case before.
    EXPECT_EQ(noZone.calls, (std::vector<std::string>{"user@example.org"}));
    EXPECT_EQ(attributes, NETMAIL_FILE);
}

}  // namespace
}  // namespace tessa
