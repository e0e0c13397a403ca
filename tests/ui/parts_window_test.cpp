// The parts window without a screen: names taken from a letter made safe for saving, the file
// written byte for byte only inside the chosen directory, and the parts listed as a tree.
#include "ui/parts_window.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/letter_header.h"

#include "ui/display_text.h"

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

// Exercises three stages a letter's part passes through: proposing a file name, writing the bytes,
// and listing the parts. Whatever safePartName proposes must also satisfy acceptablePartName, and
// writePartFile refuses names of the kind that check rejects. The write tests look at the files on
// disk as well as the returned error, since a refusal must leave existing content alone. The last
// test loads a multipart letter and reads names, raw bytes and display text back by row index.
TEST(PartsWindow, ProposedNamesAreNeverPathsOrHidden) {
    struct Case {
        const char* name;
        const char* proposed;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {".bashrc", "bashrc"},
        {" ..hidden ", "hidden"},
        {"dir/", "part-3"},
        {"", "part-3"},
        {"...", "part-3"},
        {"a\nb\x1b[2Jc", "a_b_[2Jc"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    // The second argument numbers the fallback: when nothing is left after the last separator, or
    // after leading dots and blanks are dropped, 3 gives "part-3".
    for (const Case& c : cases) {
        const std::string proposed = safePartName(c.name, 3);
        EXPECT_EQ(proposed, c.proposed) << c.name;
        EXPECT_TRUE(acceptablePartName(proposed)) << c.name;
    }
    // A long name is cut between characters.
    const std::string longName = safePartName(std::string(199, 'a') + "\xc3\xa9" + "b", 1);
    // 199 letters and the two-byte é make 201 bytes. The result ends at 199, so no half of the é
    // is left behind.
    EXPECT_EQ(longName, std::string(199, 'a'));
}

TEST(PartsWindow, AcceptsPlainNamesOnly) {
    for (const char* name : {"a.pdf", "a b", "-x"}) EXPECT_TRUE(acceptablePartName(name)) << name;
    for (const char* name : {"", ".", "..", ".profile", "a/b", "/x"})
        EXPECT_FALSE(acceptablePartName(name)) << name;
}

TEST(PartsWindow, WritesInsideTheDirectoryWithoutFollowingLinks) {
    test::TempDir dir;
    // The explicit length of 12 keeps the leading zero byte, which would otherwise end the string
    // at once.
    const std::string bytes("\x00\x01\xff binary\r\n", 12);
    // An empty result means the file was written; otherwise it holds the reason, such as "exists".
    EXPECT_FALSE(writePartFile(dir.path().string(), "part.bin", bytes, false));
    EXPECT_EQ(dir.read("part.bin"), bytes);
    EXPECT_EQ(writePartFile(dir.path().string(), "part.bin", "new", false), "exists");
    EXPECT_EQ(dir.read("part.bin"), bytes);
    EXPECT_FALSE(writePartFile(dir.path().string(), "part.bin", "new", true));
    EXPECT_EQ(dir.read("part.bin"), "new");

    // A link planted under the name is not followed, asked to replace or not.
    const fs::path outside = dir.write("outside/target", "keep");
    fs::create_directories(dir / "saves");
    fs::create_symlink(outside, dir / "saves" / "link");
    for (bool replace : {false, true}) {
        EXPECT_TRUE(writePartFile((dir / "saves").string(), "link", "evil", replace));
        EXPECT_EQ(dir.read(outside), "keep");
    }
    // "../escape" taken from saves would land beside it, which is why the check looks in the
    // parent directory.
    for (const char* name : {"../escape", ".hidden", "a/b"}) {
        EXPECT_TRUE(writePartFile((dir / "saves").string(), name, "x", false)) << name;
        EXPECT_FALSE(fs::exists(dir / "escape"));
    }
    EXPECT_TRUE(writePartFile((dir / "missing").string(), "a", "x", false));
}

TEST(PartsWindow, ListsThePartsOfTheLetterAsATree) {
    Options store;
    Options* previous = installOptions(&store);
    PartsWindow parts(nullptr, store);
    const LetterHeader header(nullptr, 0, "a", "b", "c", "", 1, 0, 0, 0, true, nullptr,
                              std::nullopt, std::nullopt, std::nullopt, nullptr);
    // A plain letter has no parts to list, so load reports false.
    EXPECT_FALSE(parts.load(header, "\x01Subject: plain\n\x01\nJust text.\n"));
    const std::string text =
        "\x01"
        "Content-Type: multipart/mixed; boundary=b\n\x01\n--b\n"
        "Content-Type: text/plain; charset=iso-8859-1\n\nCaf\xe9\n--b\n"
        "Content-Type: message/rfc822\n\nSubject: inner\n"
        "Content-Type: application/pdf; name=\"=?UTF-8?Q?r=C3=A9sum=C3=A9.pdf?=\"\n"
        "Content-Transfer-Encoding: base64\n\nJVBERi0=\n--b--\n";
    ASSERT_TRUE(parts.load(header, text));
    ASSERT_EQ(parts.count(), 4);
    // Containers are rows too but carry no number, so rows 1 and 3 are numbered 1 and 2. The type
    // moves right with each level.
    EXPECT_EQ(parts.formatEntry(0, 76).substr(0, 20), "    multipart/mixed ");
    EXPECT_EQ(parts.formatEntry(1, 76).substr(0, 20), "  1   text/plain    ");
    EXPECT_NE(parts.formatEntry(1, 76).find("iso-8859-1"), std::string::npos);
    EXPECT_EQ(parts.formatEntry(2, 76).substr(0, 22), "      message/rfc822  ");
    EXPECT_EQ(parts.formatEntry(3, 76).substr(0, 23), "  2     application/pdf");
    EXPECT_EQ(parts.partName(3), "r\u00e9sum\u00e9.pdf");
    EXPECT_EQ(parts.partBytes(3), "%PDF-");
    // The bytes keep the part's own charset and exclude the line break before the boundary;
    // partText is what converts them.
    EXPECT_EQ(parts.partBytes(1), "Caf\xe9");
    // Without a UTF-8 screen the text comes in console bytes.
    EXPECT_EQ(parts.partText(1), displayText("Caf\xe9", true));
    // The installed store is a local of this test, so the earlier one goes back before it is
    // destroyed.
    installOptions(previous);
}

}  // namespace
}  // namespace tessa
