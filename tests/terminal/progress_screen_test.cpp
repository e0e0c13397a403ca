// Long work in the real tessa in tmux: a large mailbox shows how far its open is over the key
// bar and a key asks whether to stop it; stopped, nothing is opened or changed and the file
// list is back as it was. An archiver that takes long is shown with its running time and a key
// stops it and everything it started.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/process.h"
#include "tests/support/terminal_home.h"
#include "tests/support/tmux_session.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::screenRowWith;
using test::shellQuote;
using test::TmuxSession;

// Writes 200 times as many letters of about a kilobyte as fit in a megabyte to PATH (199 MB),
// a megabyte at a time; returns the number of letters.
std::size_t writeLargeMailbox(const fs::path& path) {
    const std::string head =
        "From ann@example.org Mon Jan  1 00:00:00 2024\nFrom: Ann <ann@example.org>\n"
        "Subject: Repeated letter\n\n";
    std::string body;
    while (body.size() < 900) body += "A line of the letter's body, one of many like it.\n";
    const std::string letter = head + body + "\n";
    std::string chunk;
    while (chunk.size() + letter.size() <= (1u << 20)) chunk += letter;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 200; ++i)
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return 200 * (chunk.size() / letter.size());
}

// Whether the process PID is gone (a zombie runs nothing).
bool processGone(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return true;
    return state == "Z" || state == "X";
}

TEST(ProgressScreenTest, ALargeMailboxShowsHowFarItsOpenIsAndAKeyStopsIt) {
    test::TerminalHome home;
    fs::create_directories(home.dir() / "mail");
    const fs::path box = home.dir() / "mail" / "big";
    const std::size_t letters = writeLargeMailbox(box);
    struct stat before {};
    ASSERT_EQ(::stat(box.c_str(), &before), 0);
    TmuxSession s(home.config("UnixMail: " + box.string() + "\n"));
    ASSERT_TRUE(s.waitFor("Mail Files/Databases"));
    s.sendKeys({"f"});
    ASSERT_TRUE(s.waitFor("Unix Mail File"));

    // A key typed while it opens asks at once; the line says what is read and how far.
    s.sendKeys({"Enter", "x"});
    ASSERT_TRUE(s.waitFor("Stop reading big?"));
    std::string screen = s.screen();
    const std::string line = screenRowWith(screen, "Reading big: ");
    EXPECT_NE(line.find(" letters, "), std::string::npos) << screen;
    EXPECT_NE(line.find(" MB of 199 MB ("), std::string::npos) << screen;
    EXPECT_NE(line.find("%)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Any key: stop"), std::string::npos) << screen;
    // Going on opens the whole mailbox.
    s.sendKeys({"n"});
    ASSERT_TRUE(s.waitFor("Message Areas"));
    ASSERT_TRUE(s.waitFor(std::to_string(letters)));
    EXPECT_EQ(s.screen().find("Reading big: "), std::string::npos) << s.screen();
    s.sendKeys({"q"});
    ASSERT_TRUE(s.waitFor("File or Database"));

    // Stopped, it opens nothing: the file list and its keys are back, the mailbox untouched.
    s.sendKeys({"Enter", "x"});
    ASSERT_TRUE(s.waitFor("Stop reading big?"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Stop reading big?", false));
    ASSERT_TRUE(s.waitFor("Q: Back to service list"));
    screen = s.screen();
    EXPECT_NE(screen.find("File or Database"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Message Areas"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Reading big: "), std::string::npos) << screen;
    struct stat after {};
    ASSERT_EQ(::stat(box.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::filesIn(home.dir() / "mail").size(), 1u);

    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
}

TEST(ProgressScreenTest, ASlowArchiverShowsItsTimeAndAKeyStopsItAndItsChildren) {
    test::TerminalHome home;
    const fs::path unpacked = home.dir() / "unpacked";
    fs::create_directories(unpacked);
    test::sampleBlueWavePacket().writeTo(unpacked);
    home.zipPacket(unpacked, "TESTBW.SU1");
    // An unpacker that never ends by itself: the shell waits for a child it started.
    const fs::path bin = home.dir() / "bin";
    fs::create_directories(bin);
    const fs::path pidFile = home.dir() / "sleep.pid";
    const fs::path script =
        home.dir().write("bin/slow-unzip", "#!/bin/sh\nsleep 60 &\necho $! > " +
                                               shellQuote(pidFile.string()) + "\nwait\n");
    ::chmod(script.c_str(), 0755);
    TmuxSession::Config c = home.config("zipUncompress: slow-unzip\n");
    c.environment.push_back({"PATH", bin.string() + ":" + std::getenv("PATH")});
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor("Offline Mail Packets"));
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("TESTBW.SU1"));
    const auto start = std::chrono::steady_clock::now();
    s.sendKeys({"Enter"});

    // The archiver runs under the screen, which shows it with the packet's size and its time.
    ASSERT_TRUE(s.waitFor("Unpacking TESTBW.SU1 ("));
    ASSERT_TRUE(s.waitFor(" KB) with slow-unzip: "));
    EXPECT_EQ(s.screen().find("System Call"), std::string::npos) << s.screen();
    s.sendKeys({"x"});
    ASSERT_TRUE(s.waitFor("Stop unpacking TESTBW.SU1"));
    s.sendKeys({"y"});
    ASSERT_TRUE(s.waitFor("Stop unpacking", false));
    ASSERT_TRUE(s.waitFor("Q: Back to service list"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string screen = s.screen();
    EXPECT_NE(screen.find("TESTBW.SU1"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Message Areas"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Could not uncompress"), std::string::npos) << screen;
    std::ifstream pids(pidFile);
    long child = 0;
    ASSERT_TRUE(pids >> child);
    EXPECT_TRUE(processGone(child)) << child;

    s.sendKeys({"q"});
    EXPECT_TRUE(test::quitFromServiceList(s));
    EXPECT_TRUE(home.tempIsEmpty());
}

}  // namespace
}  // namespace tessa
