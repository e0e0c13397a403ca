// The options file: splitting lines, validating values and the layout of a new file.
#include "app/option_file.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/option_help.h"
#include "app/options.h"

#include "tests/support/scoped_env.h"

namespace tessa {
namespace {

// Feeds option text to an Options store and checks what comes out: a stored value, a warning that
// lets reading go on, or an error that names the file and line. A table of ReadCase rows drives
// one parameterised test, and the why text of a row names and prints its case through caseName and
// PrintTo. Separate tests cover long lines, NUL bytes and the home directory. The NewOptionsFile
// tests fill a set of defaults in the order built-in, home, derived, write a new file from it and
// read that text back.
std::string caseName(const char* why) {
    std::string name;
    // GoogleTest takes only letters, digits and underscores in a case name, so "crlf line end"
    // becomes crlf_line_end. The cast is needed because isalnum is undefined for a negative char.
    for (const char* p = why; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// One file text and what reading it gives: the fatal message, or the value stored for an
// option.
struct ReadCase {
    // Read as a C text, so a row ends at its first NUL byte.
    const char* text;
    const char* error;  // null when the text is accepted
    // Looked up only in accepted rows; the test returns before using it when an error is expected,
    // so the value there is a filler.
    Opt option;
    const char* value;  // expected value of OPTION when accepted (null: unset)
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.why;
}

// Rows with an error expect the whole message, with the file name tessa.rc that is used when none
// is passed. The text with \x1b is split before the b, because b is a hex digit and would join the
// escape. An Origin of 41 characters breaks the limit of 40, yet the message quotes only its first
// 32. Each reason must stay unique after caseName has changed it, or two cases would share a test
// name.
const ReadCase kReadCases[] = {
    {"UserName: Jo Doe\n", nullptr, Opt::UserName, "Jo Doe", "plain option"},
    {"   \tusername:\t  Jo  \n", nullptr, Opt::UserName, "Jo", "blanks around name any case"},
    {"UserName:::  x\n", nullptr, Opt::UserName, "x", "colons and blanks after name skipped"},
    {"UserName Jo\r\n", nullptr, Opt::UserName, "Jo", "crlf line end"},
    {"UserName: a\x01\x1b"
     "b\n",
     nullptr, Opt::UserName, "a  b", "control bytes become blanks"},
    {"UserName: one\nUserName: two\n", nullptr, Opt::UserName, "two", "later line replaces"},
    {"# comment\n[Strings]\n\n\r\n", nullptr, Opt::UserName, nullptr, "comments and empty lines"},
    {"ToAll: All\x1a", nullptr, Opt::ToAll, "All", "ctrl z at end of file"},
    {"clockmode: ELAPSED\n", nullptr, Opt::ClockMode, "ELAPSED", "choice in any case"},
    {"DateFormat: iso\n", nullptr, Opt::DateFormat, "iso", "date format ISO"},
    {"DateFormat: LOCALE\n", nullptr, Opt::DateFormat, "LOCALE", "date format of the locale"},
    {"SortLettersBy: last name\n", nullptr, Opt::SortLettersBy, "last name", "choice of two words"},
    {"SortLettersBy: Date\n", nullptr, Opt::SortLettersBy, "Date", "letters by date"},
    {"SortNetmailBy: THREAD\n", nullptr, Opt::SortNetmailBy, "THREAD", "netmail by thread"},
    {"Quote-O-Meter: 40%\n", nullptr, Opt::QuoteOMeter, "40%", "quote o meter with percent"},
    {"Quote-O-Meter: 100\n", nullptr, Opt::QuoteOMeter, "100", "quote o meter at limit"},
    {"UpperLower: AaBb\n", nullptr, Opt::UpperLower, "AaBb", "upper lower of four"},
    {"BBBSUser#1: Yes\n", nullptr, Opt::BBBSUser1, "Yes", "name with hash sign"},
    {"EmailAddress: Jo Doe <jo@example.org>\n", nullptr, Opt::BareEmailAddress, "jo@example.org",
     "bare address from angle brackets"},
    {"EmailAddress: jo@example.org (Jo Doe)\n", nullptr, Opt::BareEmailAddress, "jo@example.org",
     "bare address before parentheses"},
    {"EmailAddress: jo@mail.example.org\n", nullptr, Opt::BareEmailAddress, "jo@mail.example.org",
     "bare address alone"},
    {"editor: vim -n/\n", nullptr, Opt::editor, "vim -n", "trailing slash of command cut"},
    {"save: /var/save\\\n", nullptr, Opt::save, "/var/save", "trailing backslash cut"},
    {"Origin: /x/\n", nullptr, Opt::Origin, "/x/", "strings keep trailing slash"},

    {"Bogus: 1\n", "tessa.rc:1: Unknown option 'Bogus'.", Opt::UserName, nullptr, "unknown name"},
    {"   \n\t\n", nullptr, Opt::downwork, nullptr, "lines of blanks are empty lines"},
    {": /tmp/x\n", "tessa.rc:1: Unknown option ''.", Opt::downwork, nullptr,
     "empty name cannot reach an internal slot"},
    {"ClockMode = time\n",
     "tessa.rc:1: Invalid value '= time' for option 'ClockMode'; accepted: TIME, ELAPSED or OFF.",
     Opt::UserName, nullptr, "equals sign is part of the value"},
    {"Quote-O-Meter: 101\n",
     "tessa.rc:1: Invalid value '101' for option 'Quote-O-Meter'; accepted: a number from 0 to "
     "100, with or without %.",
     Opt::UserName, nullptr, "quote o meter above 100"},
    {"Quote-O-Meter: 99999999999999999999\n",
     "tessa.rc:1: Invalid value '99999999999999999999' for option 'Quote-O-Meter'; accepted: a "
     "number from 0 to 100, with or without %.",
     Opt::UserName, nullptr, "quote o meter huge"},
    {"Quote-O-Meter: 5x\n",
     "tessa.rc:1: Invalid value '5x' for option 'Quote-O-Meter'; accepted: a number from 0 to 100, "
     "with or without %.",
     Opt::UserName, nullptr, "quote o meter letter"},
    {"UpperLower: AaB\n",
     "tessa.rc:1: Invalid value 'AaB' for option 'UpperLower'; accepted: an even number of "
     "characters.",
     Opt::UserName, nullptr, "upper lower odd"},
    {"Origin: 12345678901234567890123456789012345678901\n",
     "tessa.rc:1: Invalid value '12345678901234567890123456789012' for option 'Origin'; accepted: "
     "at most 40 characters.",
     Opt::UserName, nullptr, "origin of 41 characters"},
    {"ConsoleCharset: UTF-8\n",
     "tessa.rc:1: Invalid value 'UTF-8' for option 'ConsoleCharset'; accepted: IBMPC or LATIN-1.",
     Opt::UserName, nullptr, "unknown charset word"},
    {"DateFormat: US\n",
     "tessa.rc:1: Invalid value 'US' for option 'DateFormat'; accepted: LOCALE or ISO.",
     Opt::UserName, nullptr, "unknown date format"},
    {"SortLettersBy: LAST\n",
     "tessa.rc:1: Invalid value 'LAST' for option 'SortLettersBy'; accepted: SUBJECT, NUMBER, "
     "LAST NAME, DATE or THREAD.",
     Opt::UserName, nullptr, "prefix of a choice"},
    {"EmailAddress: @example.org\n",
     "tessa.rc:1: Invalid value '@example.org' for option 'EmailAddress'; accepted: an address "
     "such as jo@example.org or Jo Doe <jo@example.org>.",
     Opt::UserName, nullptr, "address begins with at"},
    {"EmailAddress: a@b@c.org\n",
     "tessa.rc:1: Invalid value 'a@b@c.org' for option 'EmailAddress'; accepted: an address such "
     "as jo@example.org or Jo Doe <jo@example.org>.",
     Opt::UserName, nullptr, "two at signs"},
    {"EmailAddress: jo@.org\n",
     "tessa.rc:1: Invalid value 'jo@.org' for option 'EmailAddress'; accepted: an address such as "
     "jo@example.org or Jo Doe <jo@example.org>.",
     Opt::UserName, nullptr, "dot right behind at"},
    {"EmailAddress: jo@example.\n",
     "tessa.rc:1: Invalid value 'jo@example.' for option 'EmailAddress'; accepted: an address such "
     "as jo@example.org or Jo Doe <jo@example.org>.",
     Opt::UserName, nullptr, "address ends in dot"},
    {"EmailAddress: Jo Doe\n",
     "tessa.rc:1: Invalid value 'Jo Doe' for option 'EmailAddress'; accepted: an address such as "
     "jo@example.org or Jo Doe <jo@example.org>.",
     Opt::UserName, nullptr, "name without address"},
    {"ThisNameIsMuchLongerThanThirtyTwoCharacters: 1\n",
     "tessa.rc:1: Unknown option 'ThisNameIsMuchLongerThanThirtyTw'.", Opt::UserName, nullptr,
     "name cut to 32 in message"},
    {"\x1b[2J\x1b[31m: 1\n", "tessa.rc:1: Unknown option '?[2J?[31m'.", Opt::UserName, nullptr,
     "escape bytes of a name not sent to the terminal"},
    {"UserName: ok\n\xff\xfe\x80garbage\n", "tessa.rc:2: Unknown option '\xff\xfe\x80garbage'.",
     Opt::UserName, nullptr, "binary bytes after a good line"},
};

class OptionReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(OptionReadTest, ReadsOrRefuses) {
    const ReadCase& c = GetParam();
    Options store;
    OptionsReport report = store.readOptionsText(c.text);
    // Checked before the branch, so it covers refused texts too: an error must not bring a warning
    // with it.
    EXPECT_TRUE(report.warnings.empty());
    if (c.error) {
        ASSERT_TRUE(report.error.has_value());
        EXPECT_EQ(*report.error, c.error);
        return;
    }
    // The streamed part is evaluated only when the assertion fails, so the error is dereferenced
    // only when there is one.
    ASSERT_FALSE(report.error.has_value()) << *report.error;
    // An unset option is a null pointer, not an empty text, hence two checks; the first compares
    // characters, not pointers.
    if (c.value)
        EXPECT_STREQ(store.get(c.option), c.value);
    else
        EXPECT_EQ(store.get(c.option), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lines, OptionReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

TEST(OptionRead, OptionWithoutValueKeepsItsDefaultWithAWarningNamingFileAndLine) {
    Options store;
    // Set beforehand, so that a value kept by the reader can be told from one that was never
    // there.
    store.set(Opt::ToAll, "All");
    OptionsReport report = store.readOptionsText(
        "# comment\n\nToAll:\nUserName: Jo\n#ClockMode: time\nQuote-O-Meter:  \t\n", "/h/tessa.rc");
    EXPECT_FALSE(report.error.has_value());
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{
                  "/h/tessa.rc:3: Option 'ToAll' has no value; its default is kept.",
                  "/h/tessa.rc:6: Option 'Quote-O-Meter' has no value; its default is kept."}));
    EXPECT_STREQ(store.get(Opt::ToAll), "All");
    EXPECT_STREQ(store.get(Opt::UserName), "Jo");
    // The default that is kept is whatever the store held before reading. Nothing was set for this
    // option, so it stays unset.
    EXPECT_EQ(store.get(Opt::QuoteOMeter), nullptr);
}

TEST(OptionRead, LineNumbersCountLongLinesOnce) {
    Options store;
    std::string text = "UserName: " + std::string(500, 'x') + "\nToAll: x\nBogus: 1\n";
    OptionsReport report = store.readOptionsText(text, "rc");
    ASSERT_TRUE(report.error.has_value());
    EXPECT_EQ(*report.error, "rc:3: Unknown option 'Bogus'.");
}

TEST(OptionRead, NulByteInTextIsReadAsBlank) {
    // The table above cannot hold a NUL inside a C text, so this one spells it out.
    Options store;
    // The length 14 is made of ten characters for 'UserName: ', then a, NUL, b and the line end.
    // Without it the string would stop at the NUL.
    std::string text("UserName: a\0b\n", 14);
    ASSERT_FALSE(store.readOptionsText(text).error.has_value());
    EXPECT_STREQ(store.get(Opt::UserName), "a b");
}

TEST(OptionRead, LongLineIsCutAt127CharactersAndTheRestSkipped) {
    Options store;
    std::string value(100 * 1024, 'v');
    std::string text = "UserName: " + value + "\nToAll: Everybody\n";
    ASSERT_FALSE(store.readOptionsText(text).error.has_value());
    // The 127 characters count from the start of the line: 'UserName: ' takes 10 and leaves 117
    // for the value. That ToAll is read next shows that the rest was skipped up to the line end.
    EXPECT_EQ(std::string(store.get(Opt::UserName)), std::string(127 - 10, 'v'));
    EXPECT_STREQ(store.get(Opt::ToAll), "Everybody");
}

TEST(OptionRead, LongGarbageLineIsAnUnknownOption) {
    Options store;
    // With no colon, blank or line end the whole text is one name. Bytes of 0x80 are not treated
    // as control bytes, so they reach the message unchanged, cut to 32.
    std::string text(100 * 1024, '\x80');
    OptionsReport report = store.readOptionsText(text);
    ASSERT_TRUE(report.error.has_value());
    EXPECT_EQ(*report.error, "tessa.rc:1: Unknown option '" + std::string(32, '\x80') + "'.");
}

TEST(OptionRead, HomeIsExpandedInPathsOnly) {
    // Fixes HOME for this test, so the expected paths do not depend on who runs it.
    test::ScopedEnv home("HOME", "/home/jo");
    Options store;
    ASSERT_FALSE(
        store.readOptionsText("work: ~/tmp/\nsave: ~/\nUserName: ~/x\n").error.has_value());
    // Two steps show in this value: ~/tmp/ becomes /home/jo/tmp/, then the trailing slash is cut.
    // UserName is no path, so its tilde stays.
    EXPECT_STREQ(store.get(Opt::work), "/home/jo/tmp");
    EXPECT_STREQ(store.get(Opt::save), "/home/jo");
    EXPECT_STREQ(store.get(Opt::UserName), "~/x");
}

TEST(OptionNames, EveryFileNameFindsItsOwnIdIgnoringCase) {
    // Ids below home are left out. From home on, each id needs a name of its own; with a shared
    // name, one of the two ids could not be found and would fail here.
    for (int i = static_cast<int>(Opt::home); i < OPTION_COUNT; ++i) {
        std::string name(optionName(static_cast<Opt>(i)));
        ASSERT_FALSE(name.empty()) << i;
        // The file names are written in mixed case, so upper case makes the lookup ignore it. The
        // cast keeps toupper defined for a negative char.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(findOption(name), static_cast<Opt>(i)) << name;
    }
    // The empty name does find an id, while reading ': /tmp/x' reports an unknown option. The
    // reader therefore has to refuse an empty name itself.
    EXPECT_EQ(findOption(""), Opt::downwork);
    EXPECT_EQ(findOption("Quote-O-Meter"), Opt::QuoteOMeter);
    // A prefix is no match; the whole name has to be given.
    EXPECT_FALSE(findOption("UserNam").has_value());
}

// The lines of TEXT.
std::vector<std::string> lines(const std::string& text) {
    // Line ends are dropped and empty lines kept, so positions in the result match the lines of
    // the text. Anything after the last line end would be left out.
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

TEST(NewOptionsFile, ListsEveryOptionWithHelpAndDefaultCommentedOutUnderItsSection) {
    Options defaults;
    defaults.setBuiltInDefaults();
    defaults.set(Opt::editor, "nano");
    // Home has to be set before the derived defaults, which build other paths on it: /h leads to
    // /h/tessa, and from there to /h/tessa/down.
    defaults.set(Opt::home, "/h");
    defaults.setDerivedDefaults();
    std::string text = newOptionsFileText(defaults);
    // A backward search from position 0 can match only at the start, so a result of 0 means that
    // the text begins with this heading.
    EXPECT_EQ(text.rfind("# This is the Tessaron configuration file.\n#\n"
                         "# The format of an option is name: value.\n#\n"
                         "# Spaces, tabs and blank lines will be ignored.\n"
                         "# Lines beginning with # or [ are comments.\n",
                         0),
              0u);

    // Every option once, in its section, as "# what it does" then "#name: default".
    std::vector<std::string> all = lines(text);
    std::set<std::string> listed;
    std::string section;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        // A section name holds for the lines below it until the next one, so it is remembered for
        // the check further down.
        if (line.starts_with('[')) section = line;
        // Leaves lines such as '#home: /h'. Section names, empty lines and help lines, which have
        // a blank after the #, are passed over.
        if (line.size() < 2 || line[0] != '#' || line[1] == ' ' || line == "#") continue;
        // In '#home: /h' the colon is at position 5, so four characters from position 1 give home.
        std::string name = line.substr(1, line.find(':') - 1);
        std::optional<Opt> id = findOption(name);
        ASSERT_TRUE(id.has_value()) << line;
        // insert reports false in second when the name is already in the set, which is how a
        // repeated option is noticed.
        EXPECT_TRUE(listed.insert(name).second) << "listed twice: " << name;
        ASSERT_GT(i, 0u);
        // The help has to be on the line directly above its option: '# ' and more than ten
        // characters of text.
        EXPECT_TRUE(all[i - 1].starts_with("# ") && all[i - 1].size() > 12) << all[i - 1];
        for (const OptionSection& s : optionSections()) {
            // Sections are ranges of ids with both ends included. The heading thus follows from
            // the id, and a new option has to get its id inside the range of its section.
            if (*id >= s.first && *id <= s.last) {
                EXPECT_EQ(section, "[" + std::string(s.name) + "]") << name;
            }
        }
        ++checked;
    }
    // Repeats are reported above, so this count shows that no option is missing: all ids but
    // eleven have to be listed. An added option changes both sides together if it is written to
    // the file.
    EXPECT_EQ(checked, static_cast<std::size_t>(OPTION_COUNT - 11));

    // Whole lines are compared. An option without a default ends right at the colon, with no blank
    // after it, as in '#work:'.
    for (const char* line :
         {"#home: /h", "#tessa: /h/tessa", "#packet: /h/tessa/down", "#statistics: /h/tessa/stats",
          "#work:", "#signature:", "#zipUncompress: unzip -o -j -qq", "#editor: nano",
          "#ToAll: All", "#UserName:", "#Quote-O-Meter: 50", "#ClockMode: time",
          "#DateFormat: locale", "#SortLettersBy:", "#LongAreaList: No", "#OmitAreaMarkInfo: No",
          "#MainBorder: BLUE,BLACK,BOLD", "#Shadow: BLACK,BLACK,BOLD"})
        EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;

    // Reading the new file sets nothing.
    Options store;
    ASSERT_FALSE(store.readOptionsText(text).error.has_value());
    // Starts at 0, so ids that are not listed in the file are checked as well.
    for (int i = 0; i < OPTION_COUNT; ++i) EXPECT_EQ(store.get(static_cast<Opt>(i)), nullptr);
}

TEST(NewOptionsFile, EveryDefaultItWritesIsAcceptedWhenUncommented) {
    Options defaults;
    defaults.setBuiltInDefaults();
    defaults.set(Opt::home, "/h");
    defaults.setDerivedDefaults();
    // Collects the file's option lines as if a user had activated each default: '#packet:
    // /h/tessa/down' loses its # and becomes a line that the reader has to accept.
    std::string uncommented;
    for (const std::string& line : lines(newOptionsFileText(defaults))) {
        // Only lines with a value: an empty one keeps its default with a warning.
        if (line.size() > 1 && line[0] == '#' && line[1] != ' ' && line.back() != ':')
            uncommented += line.substr(1) + "\n";
    }
    Options store;
    EXPECT_FALSE(store.readOptionsText(uncommented).error.has_value()) << uncommented;
    // Being accepted is not enough; these values have to come back from the text as they went in.
    EXPECT_STREQ(store.get(Opt::packet), "/h/tessa/down");
    EXPECT_STREQ(store.get(Opt::MainBorder), "BLUE,BLACK,BOLD");
}

TEST(OptionsStore, SetCopiesUnsetsAndReadsBooleans) {
    Options store;
    std::string text = "yes";
    store.set(Opt::OmitSystem, text.c_str());
    // Changes the caller's text after set. A store that had kept the pointer would now give "no".
    text = "no";
    EXPECT_STREQ(store.get(Opt::OmitSystem), "yes");
    EXPECT_TRUE(store.getBool(Opt::OmitSystem));
    store.set(Opt::OmitSystem, "No");
    EXPECT_FALSE(store.getBool(Opt::OmitSystem));
    // Null removes the value, and an unset option reads as false.
    store.set(Opt::OmitSystem, nullptr);
    EXPECT_EQ(store.get(Opt::OmitSystem), nullptr);
    EXPECT_FALSE(store.getBool(Opt::OmitSystem));
    // OPTION_COUNT is one past the last id. Reading it gives null, and setting it is ignored
    // instead of writing outside the store.
    EXPECT_EQ(store.get(static_cast<Opt>(OPTION_COUNT)), nullptr);
    store.set(static_cast<Opt>(OPTION_COUNT), "ignored");
}

}  // namespace
}  // namespace tessa
