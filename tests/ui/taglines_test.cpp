// The taglines file: whole lines kept, 76 characters shown, rewriting through a replacement file,
// the order and the random pick.
#include "ui/taglines.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;

TEST(TaglinesTest, LinesOfTheFile) {
    const std::string longLine(100, 'x');
    // The empty line between "one" and the x's gives no entry, and "two" counts although no line
    // end follows it, so three entries remain.
    const std::vector<Tagline> t = parseTaglines("one\r\n\n" + longLine + "\ntwo");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text(), "one");
    // text() is the form cut to TAGLINE_MAX characters, while line keeps all 100, which is what a
    // rewrite has to put back.
    EXPECT_EQ(t[1].text(), std::string(TAGLINE_MAX, 'x'));
    EXPECT_EQ(t[1].line, longLine);
    EXPECT_EQ(t[2].text(), "two");
    // Every carriage return before a line end goes, so a rewrite reads back the same.
    const std::vector<Tagline> dos = parseTaglines("a\r\r\nb\r");
    ASSERT_EQ(dos.size(), 2u);
    EXPECT_EQ(dos[0].line, "a");
    EXPECT_EQ(dos[1].line, "b");
}

TEST(TaglinesTest, RewriteKeepsLongLinesWhole) {
    test::TempDir dir;
    const std::string longLine(100, 'x');
    dir.write("taglines", "first\n" + longLine + "\nthird\n");
    TaglineFile file((dir / "taglines").string());
    file.load();
    // A null replacement removes the entry. The entries behind it move up, so "third", loaded at
    // index 2, is index 1 in the next rewrite.
    ASSERT_TRUE(file.rewrite(0, nullptr));
    EXPECT_EQ(dir.read("taglines"), longLine + "\nthird\n");
    const std::string edited = "3rd";
    ASSERT_TRUE(file.rewrite(1, &edited));
    EXPECT_EQ(dir.read("taglines"), longLine + "\n3rd\n");
    ASSERT_TRUE(file.append("new one"));
    EXPECT_EQ(dir.read("taglines"), longLine + "\n3rd\nnew one\n");
    EXPECT_EQ(file.find("new one"), 2);
    // The search goes by the shown text: 76 x's find the entry whose line holds 100. Case counts,
    // as the next check shows.
    EXPECT_EQ(file.find(std::string(TAGLINE_MAX, 'x')), 0);
    EXPECT_EQ(file.find("New one"), -1);
}

TEST(TaglinesTest, FailedWriteLeavesTheFileWhole) {
    test::TempDir dir;
    dir.write("taglines", "a\nb\n");
    // The old file has 4 bytes and fits the limit of 16, but a line of 40 characters does not, so
    // both the append and the rewrite must fail. The lambda's 0 also requires that the list in
    // memory still has its two entries.
    const int status = test::withFileSizeLimit(16, [&dir] {
        TaglineFile file((dir / "taglines").string());
        file.load();
        const std::string longer(40, 'x');
        const bool appended = file.append(longer);
        const bool replaced = file.rewrite(0, &longer);
        return !appended && !replaced && file.taglines().size() == 2 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("taglines"), "a\nb\n");
    // A single directory entry means that the failed writes left no replacement file beside the
    // taglines.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TaglinesTest, SortedOrderComparesCaseOnlyForTies) {
    std::vector<std::string> t = {"beta", "Alpha", "alpha", "Beta", "gamma"};
    // std::sort is not stable, so "Alpha" coming before "alpha" has to follow from taglineBefore
    // itself and not from the input order.
    std::sort(t.begin(), t.end(), taglineBefore);
    EXPECT_EQ(t, (std::vector<std::string>{"Alpha", "alpha", "Beta", "beta", "gamma"}));
}

TEST(TaglinesTest, RandomPickAlwaysMovesAway) {
    int calls = 0;
    auto counting = [&calls] { return ++calls, std::rand(); };
    // With one tagline there is no other to move to, so the position comes back without a draw.
    EXPECT_EQ(randomOther(1, 0, counting), 0);
    EXPECT_EQ(calls, 0);
    // With two taglines the only other position is 1 - i % 2, which makes the result predictable
    // whatever std::rand returns.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(randomOther(2, i % 2, counting), 1 - i % 2);
    // A generator stuck on the current position gives up after 1000 draws.
    calls = 0;
    EXPECT_EQ(randomOther(5, 3, [&calls] { return ++calls, 3; }), 3);
    EXPECT_EQ(calls, 1000);
}

TEST(TaglinesTest, DifferentSeedsPickDifferentTaglines) {
    // Over twenty taglines, the picks made after seeding with different values are not all the
    // same.
    std::vector<int> picks;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::srand(seed);
        picks.push_back(randomOther(20, 0, [] { return std::rand(); }));
    }
    // std::unique drops only neighbouring duplicates, so the picks are sorted first; what is left
    // is the number of distinct picks.
    std::sort(picks.begin(), picks.end());
    EXPECT_GT(std::unique(picks.begin(), picks.end()) - picks.begin(), 1);
}

}  // namespace
}  // namespace tessa
