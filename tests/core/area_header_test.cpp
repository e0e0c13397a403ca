// Area headers: offline-configuration toggles, the info-line type word and the marks.
#include "core/area_header.h"

#include <gtest/gtest.h>
#include <string>

namespace tessa {
namespace {

// Builds a header in which only the flags and the global number vary. The last constructor
// argument is left at its default, so the texts count as console texts here.
AreaHeader areaWith(int flags, int global = 3) {
    return AreaHeader(nullptr, global, "3", "TAG", "Description", "Info", flags, 4, 1, 35, 71);
}

// The local number is one less than the global one, so 7 gives 6, but global 0 stays 0 instead of
// becoming -1.
TEST(AreaHeader, KeepsDriverLocalNumber) {
    EXPECT_EQ(areaWith(0, 0).area(), 0);
    EXPECT_EQ(areaWith(0, 1).area(), 0);
    EXPECT_EQ(areaWith(0, 7).area(), 6);
}

// With false, a toggle that finds the opposite request only withdraws it. From active and dropped,
// the first call leaves no request and the second sets the add.
TEST(AreaHeader, ToggleAddClearsDropFirst) {
    AreaHeader a = areaWith(AREA_ACTIVE | AREA_DROP);
    a.toggleAdd(false);
    EXPECT_FALSE(a.isDropped());
    EXPECT_FALSE(a.isAdded());
    a.toggleAdd(false);
    EXPECT_TRUE(a.isAdded());
}

// The mirrored case: the first toggle withdraws the add and the second sets the drop. Masking with
// both bits shows that the two requests are never set together here.
TEST(AreaHeader, ToggleDropClearsAddFirst) {
    AreaHeader a = areaWith(AREA_ADD);
    a.toggleDrop(false);
    EXPECT_EQ(a.flags() & (AREA_ADD | AREA_DROP), 0);
    a.toggleDrop(false);
    EXPECT_EQ(a.flags() & (AREA_ADD | AREA_DROP), AREA_DROP);
}

// With true, any earlier request is forgotten first, so a single call goes from drop to add, and
// another from add to drop.
TEST(AreaHeader, ResetStartsFromNoRequest) {
    AreaHeader a = areaWith(AREA_DROP);
    a.toggleAdd(true);
    EXPECT_EQ(a.flags() & (AREA_ADD | AREA_DROP), AREA_ADD);
    a.toggleDrop(true);
    EXPECT_EQ(a.flags() & (AREA_ADD | AREA_DROP), AREA_DROP);
}

// The expected word carries its leading blank, and it is empty, not null, where the area has no
// type word.
struct TypeCase {
    const char* name;
    int flags;
    const char* word;
};
// Bit 0x20 alone gives Netmail, 0x40 alone News, both together (0x60) Email and neither Echo. The
// last three rows show that reply and personal areas get no word; PersonalMail does so even with
// both type bits set.
const TypeCase kTypeCases[] = {
    {"Email", 0x60, " Email"},
    {"News", 0x40, " News"},
    {"Netmail", 0x20, " Netmail"},
    {"Echo", 0, " Echo"},
    {"Personal", 0x91, ""},
    {"Reply", AREA_REPLY | AREA_LISTED, ""},
    {"PersonalMail", AREA_PERSONAL | 0x60, ""},
};
class TypeWordTest : public ::testing::TestWithParam<TypeCase> {};
TEST_P(TypeWordTest, FollowsNetmailAndInternetBits) {
    EXPECT_STREQ(areaWith(GetParam().flags).typeWord(), GetParam().word);
}
// GoogleTest builds the test names from this field, so each name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flags, TypeWordTest, ::testing::ValuesIn(kTypeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct MarkCase {
    const char* name;
    int flags;
    const char* mark;
};
// An add shows on an inactive area and a drop on an active one. Fixed areas show "!" instead, with
// one exception: a fixed inactive area with an add still shows "+", while a drop on a fixed active
// area stays hidden behind "!".
const MarkCase kMarkCases[] = {
    {"Inactive", 0, " "},
    {"InactiveAdded", AREA_ADD, "+"},
    {"Active", AREA_ACTIVE, "*"},
    {"ActiveDropped", AREA_ACTIVE | AREA_DROP, "-"},
    {"FixedInactiveAdded", AREA_FIXED | AREA_ADD, "+"},
    {"FixedInactive", AREA_FIXED, "!"},
    {"FixedActive", AREA_FIXED | AREA_ACTIVE, "!"},
    {"FixedActiveDropped", AREA_FIXED | AREA_ACTIVE | AREA_DROP, "!"},
};
class OfflineMarkTest : public ::testing::TestWithParam<MarkCase> {};
TEST_P(OfflineMarkTest, ShowsRequestState) {
    EXPECT_STREQ(areaWith(GetParam().flags).offlineMark(), GetParam().mark);
}
INSTANTIATE_TEST_SUITE_P(Flags, OfflineMarkTest, ::testing::ValuesIn(kMarkCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AreaHeader, TextsAreCleanedAndBounded) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the number text, which must then end at it. The escape
    // byte and the line break each become one blank, and blanks at the end are removed.
    AreaHeader a(nullptr, 1, "12\0junk"s, "TAG\x1b[2J", "Line\nbreak  \t", std::string(900, 'i'), 0,
                 0, 0, 0, 0);
    EXPECT_EQ(a.areaNumberText(), "12");
    EXPECT_EQ(a.tag(), "TAG [2J");
    EXPECT_EQ(a.description(), "Line break");
    EXPECT_EQ(a.infoText(), std::string(AREA_TEXT_MAX, 'i'));
}

struct TextsCase {
    const char* name;
    AreaTexts texts;
    const char* number;
    const char* description;
    bool utf8;
};
// Undeclared texts count as UTF-8 only if they are valid and hold a byte above ASCII, so "General"
// stays console. In the box characters, 0xC9 would need a continuation byte from 0x80 to 0xBF, but
// 0xCD follows. Declared texts are UTF-8 even when plain ASCII, and the console format stays
// console even when the bytes would be valid UTF-8.
const TextsCase kTextsCases[] = {
    {"UndeclaredUtf8", AreaTexts::MaybeUtf8, "1", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", true},
    {"UndeclaredAscii", AreaTexts::MaybeUtf8, "1", "General", false},
    {"UndeclaredLatin1", AreaTexts::MaybeUtf8, "1", "Caf\xE9", false},
    {"UndeclaredIbmBoxes", AreaTexts::MaybeUtf8, "1", "\xC9\xCD\xBB Files", false},
    // One text that is no UTF-8 keeps all four in the console set.
    {"OneTextNotUtf8", AreaTexts::MaybeUtf8, "N\xF6", "Caf\xC3\xA9", false},
    {"ConsoleFormat", AreaTexts::Console, "1", "Caf\xC3\xA9", false},
    {"Declared", AreaTexts::Utf8, "1", "General", true},
};
class AreaTextsTest : public ::testing::TestWithParam<TextsCase> {};
TEST_P(AreaTextsTest, EncodingIsDecidedFromTheFormatAndTheBytes) {
    const TextsCase& c = GetParam();
    // The Latin-1 flag is set in every case, which is why both expected encodings are built with
    // true.
    const AreaHeader a(nullptr, 1, c.number, "TAG", c.description, "Info", AREA_LATIN1, 0, 0, 0, 0,
                       c.texts);
    EXPECT_EQ(a.isUtf8(), c.utf8);
    EXPECT_EQ(a.textEncoding(), c.utf8 ? TextEncoding::utf8(true) : TextEncoding::console(true));
    EXPECT_EQ(a.description(), c.description);
}
INSTANTIATE_TEST_SUITE_P(Texts, AreaTextsTest, ::testing::ValuesIn(kTextsCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AreaHeader, Utf8TextsAreBoundedBetweenCharacters) {
    // One byte short of the limit, so a two-byte character behind it has its first byte inside and
    // its second outside. UTF-8 texts lose the whole character, console texts keep the 0xC3.
    const std::string head(AREA_TEXT_MAX - 1, 'a');
    // The last character starts one byte before the limit.
    const AreaHeader utf8(nullptr, 1, "1", "T", head + "\xC3\xA9", "I", 0, 0, 0, 0, 0,
                          AreaTexts::MaybeUtf8);
    EXPECT_TRUE(utf8.isUtf8());
    EXPECT_EQ(utf8.description(), head);
    // Console texts are cut at the byte, also where a broken sequence stands at the limit.
    const AreaHeader console(nullptr, 1, "1", "T", head + "\xC3\xA9", "I", 0, 0, 0, 0, 0);
    EXPECT_EQ(console.description(), head + "\xC3");
    const AreaHeader broken(nullptr, 1, "1", "T", head + "\xC3\xC3", "I", 0, 0, 0, 0, 0,
                            AreaTexts::MaybeUtf8);
    EXPECT_FALSE(broken.isUtf8());
    EXPECT_EQ(broken.description(), head + "\xC3");
}

// The encoding is settled at construction from the texts argument. Replacing the flags does not
// lose it, and passing AREA_UTF8, to the constructor or to setFlags, does not turn it on.
TEST(AreaHeader, FlagsSetLaterKeepTheTextEncoding) {
    AreaHeader a(nullptr, 1, "1", "T", "\xC3\xA9t\xC3\xA9", "I", 0, 0, 0, 0, 0,
                 AreaTexts::MaybeUtf8);
    a.setFlags(AREA_ADD);
    EXPECT_TRUE(a.isUtf8());
    EXPECT_TRUE(a.isAdded());
    AreaHeader b(nullptr, 1, "1", "T", "D", "I", AREA_UTF8, 0, 0, 0, 0);
    EXPECT_FALSE(b.isUtf8());
    b.setFlags(AREA_UTF8);
    EXPECT_FALSE(b.isUtf8());
}

TEST(AreaHeader, NegativeCountsBecomeZero) {
    AreaHeader a(nullptr, 1, "1", "T", "D", "I", 0, -5, -1, 0, 0);
    EXPECT_EQ(a.letterCount(), 0);
    EXPECT_EQ(a.personalCount(), 0);
}

// The internet bit alone makes a newsgroup; with the netmail bit added the area is internet mail,
// which typeWord calls Email.
TEST(AreaHeader, NewsgroupIsInternetWithoutNetmail) {
    EXPECT_TRUE(areaWith(AREA_INTERNET).isNewsgroup());
    EXPECT_FALSE(areaWith(AREA_INTERNET | AREA_NETMAIL).isNewsgroup());
    EXPECT_FALSE(areaWith(AREA_NETMAIL).isNewsgroup());
}

}  // namespace
}  // namespace tessa
