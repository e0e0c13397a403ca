// Paths, short names, byte order and the small text utilities.
#include "app/paths.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "app/byte_order.h"
#include "app/platform.h"
#include "app/temp_names.h"
#include "app/text_utils.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tessa::test {
namespace {

// Checks small functions on paths, names, bytes and text against literal results. Tests that
// depend on HOME, TEMP or TMP set them through ScopedEnv, and real files are made in a TempDir.
// Where a failure ends the program, as with a record field out of bounds or a directory that does
// not exist, EXPECT_EXIT runs the call in a child process and checks its status and message.
// Functions such as expandHome, skipRe and afterBlank give back input that they cannot change just
// as it came.
TEST(JoinPath, NeverCutsTheDirectory) {
    std::string dir(300, 'd');
    EXPECT_EQ(joinPath(dir, "n"), dir + "/n");
    // Two characters of directory, the slash and 255 of name make 258; the name is not cut either.
    EXPECT_EQ(joinPath("/w", std::string(255, 'n')).size(), 258u);
    EXPECT_EQ(joinExtension("/w/NEWREP", "zip"), "/w/NEWREP.zip");
}

struct PathPartCase {
    const char* path;
    // True asks for the name behind the last slash, false for the directory before it.
    bool wantName;
    const char* part;
};

TEST(PathPart, SplitsAtTheLastSlashOnly) {
    // The directory of /pkt.zip is the root, not an empty text, and a bare name lies in '.'. A
    // backslash is an ordinary character of a name.
    const PathPartCase cases[] = {
        {"/home/jo/pkt.zip", true, "pkt.zip"},
        {"/home/jo/pkt.zip", false, "/home/jo"},
        {"/pkt.zip", false, "/"},
        {"pkt.zip", false, "."},
        {"pkt.zip", true, "pkt.zip"},
        {"dir/a\\b.zip", true, "a\\b.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(pathPart(c.path, c.wantName), c.part) << c.path;
}

TEST(ExpandHome, ReplacesTildeSlashWhenTheResultFits) {
    ScopedEnv home("HOME", "/home/jo");
    EXPECT_EQ(expandHome("~/tmp/"), "/home/jo/tmp/");
    EXPECT_EQ(expandHome("~\\tmp"), "/home/jo\\tmp");
    EXPECT_EQ(expandHome("~jo/tmp"), "~jo/tmp");
    EXPECT_EQ(expandHome("/x/~/y"), "/x/~/y");
    // Expanded, this would be 8 characters of HOME, a slash and 250 more, 259 in all. That is too
    // long, so the path comes back with its tilde.
    std::string longPath = "~/" + std::string(250, 'x');
    EXPECT_EQ(expandHome(longPath), longPath);
    EXPECT_EQ(stripTrailingSeparator("/tmp/"), "/tmp");
    // Only one separator is cut, even when two stand at the end.
    EXPECT_EQ(stripTrailingSeparator("/tmp//"), "/tmp/");
    EXPECT_EQ(stripTrailingSeparator("c:\\"), "c:");
    EXPECT_EQ(stripTrailingSeparator(""), "");
}

TEST(ShortNames, FollowTheEightDotThreeCuts) {
    // Twelve characters are kept here, while shortName cuts the name to eight and the extension to
    // three, so inff becomes inf.
    EXPECT_EQ(baseName8("news-2026-12-22.zip"), "news-2026-12");
    EXPECT_EQ(shortName("news-2026-12-22.zip", "inff"), "news-202.inf");
    // Three digits make a number; two digits, a letter among them or no extension give -1.
    EXPECT_EQ(numericExtension("pkt.007"), 7);
    EXPECT_EQ(numericExtension("pkt.07"), -1);
    EXPECT_EQ(numericExtension("pkt.0a7"), -1);
    EXPECT_EQ(numericExtension("pkt"), -1);
    EXPECT_EQ(wildcardPosition("MSG*"), 3);
    // A star at the very start gives -1 and not its position 0.
    EXPECT_EQ(wildcardPosition("*.MSG"), -1);
}

TEST(LinuxNames, AreNeverConvertedForDos) {
    EXPECT_EQ(addDot("/w/up/NEWREP"), "/w/up/NEWREP");
    // Turning slashes into backslashes is refused, as it would break a Linux path; other
    // characters are replaced as asked.
    EXPECT_EQ(replaceChar("/w/up/a.txt", '/', '\\'), "/w/up/a.txt");
    EXPECT_EQ(replaceChar("a_b_c", '_', ' '), "a b c");
    EXPECT_TRUE(isPlainName("CONTROL.DAT"));
    for (const char* bad : {"", ".", "..", "a/b", "/etc"}) EXPECT_FALSE(isPlainName(bad)) << bad;
    // The length 3 carries the NUL into the name; without it the argument would be just "a".
    EXPECT_FALSE(isPlainName(std::string("a\0b", 3)));
}

TEST(VersionText, NamesLinuxUnlessOmitted) {
    EXPECT_EQ(versionText(false), "Tessaron/Linux 1.2");
    EXPECT_EQ(versionText(true), "Tessaron 1.2");
}

std::array<std::byte, 4> bytes(int a, int b, int c, int d) {
    return {std::byte(a), std::byte(b), std::byte(c), std::byte(d)};
}

TEST(ByteOrder, ReadsAndWritesBothOrders) {
    std::array<std::byte, 6> rec{};
    writeU16LE(rec, 0, 0x1234);
    writeU32LE(rec, 2, 0xA1B2C3D4);
    EXPECT_EQ(std::to_integer<int>(rec[0]), 0x34);
    EXPECT_EQ(readU16LE(rec, 0), 0x1234);
    EXPECT_EQ(readU32LE(rec, 2), 0xA1B2C3D4u);
    // Overwrites bytes 1 to 4, so the little-endian fields have to be checked before this.
    writeU32BE(rec, 1, 0x01020304);
    EXPECT_EQ(std::to_integer<int>(rec[1]), 1);
    EXPECT_EQ(readU32BE(rec, 1), 0x01020304u);
    // The low byte comes first: 0xff + 0x7f * 256 is 0x7FFF. Bytes have to be taken as unsigned,
    // or 0xff would count as -1.
    EXPECT_EQ(readU16LE(std::string_view("\xff\x7f", 2)), 0x7FFF);
}

TEST(ByteOrder, AFieldOutsideTheRecordEndsTheProgram) {
    std::array<std::byte, 4> rec{};
    // Four bytes from offset 1 would end at 5, one past the record.
    EXPECT_EXIT(readU32LE(rec, 1), testing::ExitedWithCode(1),
                testing::HasSubstr("Record field out of bounds."));
    // Offset plus field size wraps round to 1 here, so a bounds check that simply adds the two
    // would let this through.
    EXPECT_EXIT(readU16LE(rec, std::size_t(-1)), testing::ExitedWithCode(1),
                testing::HasSubstr("Record field out of bounds."));
}

TEST(ReadMbfInteger, DecodesTheNumbersOfQwkIndexes) {
    EXPECT_EQ(readMbfInteger(bytes(0, 0, 0, 0x81)), 1u);
    // The last byte is the exponent, offset by 0x80, and the top mantissa bit is implied. 0x20
    // becomes 0xA00000, and shifting it right by 24 - 4 = 20 gives 10.
    EXPECT_EQ(readMbfInteger(bytes(0, 0, 0x20, 0x84)), 10u);
    EXPECT_EQ(readMbfInteger(bytes(0, 0, 0, 0)), 0u);
    // The same steps give 0xF42400 with exponent 20; shifted right by 4 it is 0xF4240, which is
    // 1000000.
    EXPECT_EQ(readMbfInteger(bytes(0, 0x24, 0x74, 0x94)), 1000000u);
    EXPECT_EQ(readMbfInteger(bytes(0, 0, 0x80, 0x81)), 1u);  // the sign bit is ignored
    // The mantissa has 24 bits, so a shift by 25 leaves 0: an exponent far out of range must not
    // yield a huge number.
    EXPECT_EQ(readMbfInteger(bytes(0xff, 0xff, 0xff, 0xff)), 0xFFFFFFu >> 25);
}

TEST(TextUtils, CleanCutAndCase) {
    std::string t = "a\tb\x01  ";
    cleanText(t);
    EXPECT_EQ(t, "a b");
    t = "line\r\n";
    cutLineEnd(t);
    EXPECT_EQ(t, "line");
    t = "no end";
    cutLineEnd(t);
    EXPECT_EQ(t, "no end");
    // Only ASCII letters change; the byte 0xe4 has to survive, whatever charset it belongs to.
    t = "abc\xe4z";
    upperCase(t);
    EXPECT_EQ(t, "ABC\xe4Z");
    // Repeated prefixes go in any case, but only with a blank behind the colon, as the next check
    // shows.
    EXPECT_EQ(skipRe("Re: RE: re: x"), "x");
    EXPECT_EQ(skipRe("Re:x"), "Re:x");
    EXPECT_EQ(afterBlank("one two three"), "two three");
    EXPECT_EQ(afterBlank("one"), "one");
}

TEST(TextUtils, SplittingWords) {
    EXPECT_EQ(splitName("Jo Doe Smith", ' ', true), "Jo");
    EXPECT_EQ(splitName("Jo Doe Smith", ' ', false), "Doe Smith");
    EXPECT_EQ(splitName("Jo", ' ', false), "");
    // The blank comes after 128 characters, too far along to split at, so the whole text is
    // returned.
    EXPECT_EQ(splitName(std::string(128, 'x') + " y", ' ', true), std::string(128, 'x') + " y");
    std::string s = "ab";
    // The limit is the length allowed after appending: "ab" plus one character does not fit in 2
    // but fits in 3. A refused call leaves the text alone.
    EXPECT_FALSE(appendChar(s, 2, 'c'));
    EXPECT_TRUE(appendChar(s, 3, 'c'));
    EXPECT_EQ(s, "abc");

    Tokenizer tok("a,,b", ',');
    EXPECT_EQ(tok.next(), "a");
    EXPECT_EQ(tok.next(), "");  // an empty token stops callers, as documented
    Tokenizer tok2("x,y", ',');
    EXPECT_EQ(tok2.next(), "x");
    EXPECT_EQ(tok2.next(), "y");
    EXPECT_EQ(tok2.next(), "");
    EXPECT_EQ(tok2.next(), "");

    // Further separators and blanks before the value are skipped, and the control byte and blank
    // at its end are cleaned away.
    auto [key, value] = splitKeyValue("  Key=  = value\x01 ", '=');
    EXPECT_EQ(key, "Key");
    EXPECT_EQ(value, "value");

    std::string word;
    std::string_view src = R"(  "say \"hi\" now" plain)";
    // The result is the position to pass to the next call, and it is empty once no word is left.
    auto pos = readQuotedWord(src, 0, word);
    ASSERT_TRUE(pos);
    EXPECT_EQ(word, "say \"hi\" now");
    pos = readQuotedWord(src, *pos, word);
    ASSERT_TRUE(pos);
    EXPECT_EQ(word, "plain");
    EXPECT_FALSE(readQuotedWord(src, *pos, word));
    // An empty pair of quotes is a word too, so callers have to test the result and not whether
    // word is empty.
    EXPECT_TRUE(readQuotedWord("\"\"", 0, word));
    EXPECT_TRUE(readQuotedWord("\"unterminated", 0, word));
    EXPECT_EQ(word, "unterminated");
}

TEST(TempNames, UseTempThenTmpAndAreUnique) {
    TempDir dir;
    {
        // Each block restores the variables at its end, so the next one starts from the outer
        // environment. TEMP is set here and wins over TMP.
        ScopedEnv temp("TEMP", dir.path().c_str());
        ScopedEnv tmp("TMP", "/nonexistent");
        EXPECT_EQ(tempTemplate(""), (dir.path() / "tsXXXXXX").string());
    }
    {
        ScopedEnv temp("TEMP", nullptr);
        ScopedEnv tmp("TMP", "/nonexistent");
        EXPECT_EQ(tempTemplate(""), "/nonexistent/tsXXXXXX");
    }
    {
        ScopedEnv temp("TEMP", nullptr);
        ScopedEnv tmp("TMP", nullptr);
        EXPECT_EQ(tempTemplate(""), "/tmp/tsXXXXXX");
    }
    std::string a = makeTempDir(dir.path().string());
    std::string b = makeTempDir(dir.path().string());
    EXPECT_NE(a, b);
    // Only the owner may enter the directory, so other users cannot read the files in it.
    EXPECT_EQ(std::filesystem::status(a).permissions(), std::filesystem::perms::owner_all);
    // The file is created, not just named: file_size would throw if it did not exist.
    std::string f = makeTempFile(a);
    EXPECT_EQ(std::filesystem::file_size(f), 0u);
    EXPECT_EXIT(
        makeTempDir("/nonexistent"), testing::ExitedWithCode(1),
        testing::EndsWith("\nError: Unable to create a temporary directory in /nonexistent: "
                          "No such file or directory\n\n"));
    EXPECT_EXIT(makeTempFile("/nonexistent"), testing::ExitedWithCode(1),
                testing::EndsWith("\nError: Out of temporary filenames.\n\n"));
}

}  // namespace
}  // namespace tessa::test
