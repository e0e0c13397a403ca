// BBBS bases with missing area files: the open fails with the file's name instead of a later
// letter ending the program.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "core/area_list.h"
#include "core/letter_list.h"

#include "tests/support/bbbs_base_builder.h"
#include "tests/support/mail_environment.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// Area 0 "Local" with two letters, area 1 "Empty" without letters.
void writeBase(const fs::path& directory) {
    BbbsBaseBuilder b;
    int local = b.addArea({.name = "Local"});
    b.addLetter(local, {.subject = "One", .lines = {"First"}});
    b.addLetter(local, {.subject = "Two", .lines = {"Second"}});
    b.addArea({.name = "Empty"});
    b.write(directory);
}

TEST(BbbsDamagedBase, MissingTextFileOfAnAreaWithLettersFailsTheOpen) {
    MailEnvironment env;
    const fs::path base = env.path("base");
    fs::create_directories(base);
    writeBase(base);
    fs::remove(base / "00000000.TXT");
    EXPECT_FALSE(env.mgr().openFile(base.string(), false));
    EXPECT_EQ(env.mgr().errorText(), "Could not open 00000000.txt file.");
}

TEST(BbbsDamagedBase, MissingTextFileOfAnEmptyAreaIsNotNeeded) {
    MailEnvironment env;
    const fs::path base = env.path("base");
    fs::create_directories(base);
    writeBase(base);
    fs::remove(base / "00000001.TXT");
    ASSERT_TRUE(env.mgr().openFile(base.string(), false)) << env.mgr().errorText();
    std::unique_ptr<LetterList> letters = env.letters(1);
    ASSERT_EQ(letters->count(), 2);
    letters->setCurrent(1);
    EXPECT_EQ(letters->text().substr(0, 6), "Second");
}

}  // namespace
}  // namespace tessa::test
