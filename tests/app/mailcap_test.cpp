// Mailcap files: entries and their fields, type matching, command lines with their escapes
// quoted for the shell, and the first entry whose test passes.
#include "app/mailcap.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

// Runs the mailcap functions on small inputs, in the order in which a viewer is chosen. Text is
// split into entries, a type is matched against an entry, the entry's command is expanded with
// shell-quoted arguments, and the search puts these steps together over several files.
// MailcapArguments carries the file name, the type and the parameters into the commands and the
// test lines.
TEST(Mailcap, ParsesEntriesAndFields) {
    const std::vector<MailcapEntry> entries = parseMailcap(
        "# comment\n\nText/Plain; less '%s'; needsterminal\n"
        "application/pdf; evince %s; test=test -n \"$DISPLAY\"; nametemplate=%s.pdf\n"
        "text/html; lynx -dump -force_html %s \\; echo; \\\n  copiousoutput\n"
        "image/*\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].type, "text/plain");
    EXPECT_EQ(entries[0].command, "less '%s'");
    EXPECT_TRUE(entries[0].needsTerminal);
    EXPECT_EQ(entries[1].test, "test -n \"$DISPLAY\"");
    EXPECT_EQ(entries[1].nameTemplate, "%s.pdf");
    EXPECT_FALSE(entries[1].copiousOutput);
    // An escaped semicolon stays in the command instead of ending it, and a backslash at the line
    // end joins the next line, so copiousoutput still belongs to this entry.
    EXPECT_EQ(entries[2].command, "lynx -dump -force_html %s ; echo");
    EXPECT_TRUE(entries[2].copiousOutput);
}

TEST(Mailcap, MatchesTypes) {
    struct Case {
        const char* entry;
        const char* type;
        bool matches;
    };
    const Case cases[] = {
        {"image/png", "image/png", true}, {"image/*", "image/png", true},
        {"image", "image/png", true},     {"image/png", "image/gif", false},
        {"text/*", "image/png", false},   {"imagex/*", "image/png", false},
    };
    for (const Case& c : cases) {
        MailcapEntry entry;
        entry.type = c.entry;
        EXPECT_EQ(mailcapMatches(entry, c.type), c.matches) << c.entry << " " << c.type;
    }
}

TEST(Mailcap, CommandsQuoteTheirArguments) {
    const MailcapArguments args{"/tmp/a b'c.pdf", "application/pdf", {{"charset", "utf-8"}}};
    // A quote inside an argument closes the quoted text, adds an escaped quote and opens it again.
    // CharSet finds charset, so parameter names ignore case.
    EXPECT_EQ(mailcapCommand("view %s --type=%t -c %{CharSet} 100%%", args),
              "view '/tmp/a b'\\''c.pdf' --type='application/pdf' -c 'utf-8' 100%");
    // Without %s in the command the file is fed to standard input.
    EXPECT_EQ(mailcapCommand("cat", args), "cat < '/tmp/a b'\\''c.pdf'");
}

// The command line runs as written: a file name with shell characters reaches the program whole.
TEST(Mailcap, CommandRunsWithAnAwkwardFileName) {
    test::TempDir dir;
    const auto file = dir.write("a b;$(touch x)'.txt", "payload");
    const MailcapArguments args{file.string(), "text/plain", {}};
    const test::ProcessResult result = test::runProcess(mailcapCommand("cat %s", args));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "payload");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST(Mailcap, FirstEntryWhoseTestPassesWins) {
    test::TempDir dir;
    const auto first = dir.write("first", "application/pdf; never %s; test=false\n");
    const auto second =
        dir.write("second", "text/plain; plain %s\napplication/*; chosen %s; test=test -r %s\n");
    const MailcapArguments args{first.string(), "application/pdf", {}};
    const std::optional<MailcapEntry> entry = findMailcapEntry(
        {(dir / "missing").string(), first.string(), second.string()}, "application/pdf", args);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->command, "chosen %s");
    EXPECT_FALSE(findMailcapEntry({first.string()}, "application/pdf", args));
}

TEST(Mailcap, FilesFromMailcapsOrHome) {
    ::setenv("MAILCAPS", "/a/one:/b/two", 1);
    EXPECT_EQ(mailcapFiles(), (std::vector<std::string>{"/a/one", "/b/two"}));
    ::unsetenv("MAILCAPS");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(mailcapFiles(),
              (std::vector<std::string>{std::string(home) + "/.mailcap", "/etc/mailcap"}));
}

}  // namespace
}  // namespace tessa
