// Reply file names, the edit check by stamp, whole-file conversions and the editor run.
#include "ui/letter_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/commands.h"


#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

// Letters, digits, '-' and '_' pass, while dots, slashes, backslashes and control bytes turn into
// '_' one for one, so "../x" gives "___x", a name without a path. An empty number falls back to
// "reply", and a base longer than eight characters is cut.
TEST(LetterFileTest, ReplyFileBaseIsAPlainName) {
    struct Case {
        const char* number;
        const char* base;
    } cases[] = {{"1", "1"},
                 {"", "reply"},
                 {"../x", "___x"},
                 {"a/b", "a_b"},
                 {"a\\b\x01", "a_b_"},
                 {"123456789", "12345678"},
                 {"FIDO-ECHO_1", "FIDO-ECH"}};
    for (const Case& c : cases) EXPECT_EQ(replyFileBase(c.number), c.base) << c.number;
}

TEST(LetterFileTest, NewReplyFilesNeverReuseAName) {
    test::TempDir dir;
    dir.write("7.001", "taken");
    // 7.001 is taken, so the search goes on to 7.002. The call also creates that file empty, which
    // is why the second call moves on to 7.003 although nothing was written in between.
    const std::string first = newReplyFile(dir.path().string(), "7");
    const std::string second = newReplyFile(dir.path().string(), "7");
    EXPECT_EQ(first, (dir / "7.002").string());
    EXPECT_EQ(second, (dir / "7.003").string());
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(dir.read("7.001"), "taken");
    // The base is cleaned as in replyFileBase before the directory is joined on, and counting
    // starts at 001 again for a new base.
    EXPECT_EQ(newReplyFile(dir.path().string(), "../up"), (dir / "___up.001").string());
}

TEST(LetterFileTest, OutOfReplyFileNamesEndsTheProgram) {
    test::TempDir dir;
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "9.%03d", n);
        dir.write(name, "");
    }
    // The call runs in a child process, so its exit with code 1 does not end the test run. The
    // message is matched against what the child writes to stderr.
    EXPECT_EXIT(newReplyFile(dir.path().string(), "9"), testing::ExitedWithCode(1),
                "Out of reply filenames\\.");
}

TEST(LetterFileTest, ConversionKeepsTheModificationTime) {
    test::TempDir dir;
    const std::string path = dir.write("letter", "abc\n").string();
    const std::optional<FileStamp> before = stampOf(path);
    ASSERT_TRUE(before);
    // The result is the new size in bytes, 5 after 4, so the file has really been rewritten before
    // the times are compared.
    EXPECT_EQ(convertFile(path, [](std::string& t) { t = "ABCD\n"; }), 5);
    EXPECT_EQ(dir.read("letter"), "ABCD\n");
    const std::optional<FileStamp> after = stampOf(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->seconds, before->seconds);
    // Restoring whole seconds alone would pass the line above and fail here.
    EXPECT_EQ(after->nanoseconds, before->nanoseconds);
    EXPECT_EQ(convertFile((dir / "missing").string(), [](std::string&) {}), -1);
    // Nothing but the file is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The editor as a shell command line: what it does to the file it is given.
struct EditorCase {
    // The file name follows the script on the command line, and sh -c hands that first extra
    // argument to its script as $0.
    const char* script;
    bool changed;
    int status;
    const char* why;
};

TEST(LetterFileTest, EditorRunsOnTheQuotedNameAndReportsChanges) {
    const EditorCase cases[] = {
        {"true", false, 0, "left unchanged"},
        {"sh -c 'printf edited > \"$0\"'", true, 0, "rewritten within the same second"},
        {"sh -c 'printf abc > \"$0\"'", true, 0, "same bytes written again"},
        {"sh -c 'exit 3'", false, 3, "failing editor"},
        {"sh -c 'rm \"$0\"'", false, 0, "file removed"},
    };
    for (const EditorCase& c : cases) {
        test::TempDir dir;
        // The apostrophe and the blanks would split or unbalance the command line if the name were
        // not quoted for the shell.
        const std::string path = dir.write("it's a letter.001", "abc").string();
        std::string ranLine;
        EditOutcome out =
            editFile(path, c.script, [&](const std::string& line) {
                ranLine = line;
                return runCommand(line);
            });
        // Writing "abc" over "abc" leaves size and content alike, so comparing bytes could not
        // report this change.
        EXPECT_EQ(out.changed, c.changed) << c.why;
        EXPECT_EQ(out.status, c.status) << c.why;
        EXPECT_EQ(ranLine, commandLine(c.script, path)) << c.why;
        // This holds for the editor that removes the file too: the path exists again once editFile
        // returns, and no change is reported.
        EXPECT_TRUE(fs::exists(path)) << c.why;
    }
}

TEST(LetterFileTest, EditorGetsAndLeavesTheFileAsItIs) {
    test::TempDir dir;
    const std::string path = dir.write("l.001", "Gr\xC3\xBC\xC3\x9F" "e\n").string();
    std::string seen;
    // "cat" is not run here; the callback plays the editor, and its 0 is the exit status.
    EditOutcome out = editFile(path, "cat", [&](const std::string&) {
        seen = dir.read(path);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("\xE2\x80\x94 \xE2\x9C\x93\n", f);
        std::fclose(f);
        return 0;
    });
    EXPECT_EQ(seen, "Gr\xC3\xBC\xC3\x9F" "e\n");
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(dir.read("l.001"), "\xE2\x80\x94 \xE2\x9C\x93\n");
}

// Files the user keeps: UTF-8 stays, anything else was written in the console set.
struct UserTextCase {
    const char* bytes;
    bool latin1;
    const char* utf8;
    const char* why;
};

TEST(LetterFileTest, UserFilesAreReadAsUtf8OrAsTheConsoleSet) {
    const UserTextCase cases[] = {
        {"J\xC3\xB6rg M\xC3\xBCller", false, "J\xC3\xB6rg M\xC3\xBCller", "valid UTF-8 kept"},
        {"J\x94rg M\x81ller", false, "J\xC3\xB6rg M\xC3\xBCller", "IBM PC book"},
        {"J\xF6rg M\xFCller", true, "J\xC3\xB6rg M\xC3\xBCller", "Latin-1 book"},
        {"plain", false, "plain", "ASCII"},
    };
    // Valid UTF-8 wins, and the flag matters only for other bytes. 0x94 cannot start a UTF-8
    // character, so it is read as the IBM PC o umlaut; with the flag set, 0xF6 is the Latin-1 one.
    for (const UserTextCase& c : cases) EXPECT_EQ(userTextAsUtf8(c.bytes, c.latin1), c.utf8) << c.why;
}

}  // namespace
}  // namespace tessa
