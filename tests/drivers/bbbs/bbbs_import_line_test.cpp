// Quoted texts of the import batch: what the host's command interpreter and the import tool's
// argument reader take from them, and reading them back.
#include <gtest/gtest.h>
#include <string>

#include "drivers/import_batch.h"

namespace tessa::test {
namespace {

// Tables of a text and its written form drive the checks of the quoting functions. batchQuoted is
// compared with its exact output and readBatchWord takes the same text out again, while batchLine
// and unescapeBatchLine must undo each other on whole lines. Each row is traced, so a failure
// names it.
struct QuotedCase {
    std::string text;
    std::string written;
};

TEST(ImportBatchQuoting, TextsAreWrittenForTheHostAndReadBack) {
    const QuotedCase cases[] = {
        {"100% sure 50% off", R"("100%% sure 50%% off")"},
        {"%PATH%", R"("%%PATH%%")"},
        {R"(C:\DIR\)", R"("C:\DIR\\")"},
        {R"(end\\)", R"("end\\\\")"},
        {R"(Say "hi")", R"("Say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(\\server\share)", R"("\\server\share")"},
        {"", R"("")"},
    };
    for (const QuotedCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string written = batchQuoted(c.text);
        EXPECT_EQ(written, c.written);
        // Behind the word, the options of the line still read as their own words.
        std::string line = written + " /T \"x\"";
        std::string word;
        // The returned position is where the next call goes on; after the last word nothing is
        // returned.
        std::optional<std::size_t> pos = readBatchWord(line, 0, word);
        ASSERT_TRUE(pos);
        EXPECT_EQ(word, c.text);
        ASSERT_TRUE(pos = readBatchWord(line, *pos, word));
        EXPECT_EQ(word, "/T");
        ASSERT_TRUE(pos = readBatchWord(line, *pos, word));
        EXPECT_EQ(word, "x");
        EXPECT_FALSE(readBatchWord(line, *pos, word));
    }
}

TEST(ImportBatchQuoting, WordsOfOlderBatchesReadAsBefore) {
    // Single percent signs stay, and a missing closing quote ends the word with the line.
    const QuotedCase cases[] = {
        {"50% off", R"("50% off")"}, {R"(Say "hi")", R"("Say \"hi\"")"},
        {"unquoted", "unquoted"},    {R"(%PWD%\r1.txt)", R"(%PWD%\r1.txt)"},
        {"cut", R"("cut)"},
    };
    for (const QuotedCase& c : cases) {
        SCOPED_TRACE(c.written);
        std::string word;
        EXPECT_TRUE(readBatchWord(c.written, 0, word));
        EXPECT_EQ(word, c.text);
    }
}

TEST(ImportBatchQuoting, OperatorsOutsideTheInterpretersQuotesAreEscaped) {
    // Every quote switches the interpreter's state, even one behind a backslash. In the second row
    // the bar follows two quotes and gets its caret; in the third, > follows three and counts as
    // quoted.
    const QuotedCase cases[] = {
        {R"(cmd "a & b" c&d)", R"(cmd "a & b" c^&d)"},
        {R"(cmd "x \"y | z\" w")", R"(cmd "x \"y ^| z\" w")"},
        {R"(cmd "odd \"" > out)", R"(cmd "odd \"" > out)"},
        {"a^b <in", "a^^b ^<in"},
        {"%HMBWRITE% 3 1.001\r\n", "%HMBWRITE% 3 1.001\r\n"},
    };
    for (const QuotedCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(batchLine(c.text), c.written);
        EXPECT_EQ(unescapeBatchLine(c.written), c.text);
    }
}

}  // namespace
}  // namespace tessa::test
