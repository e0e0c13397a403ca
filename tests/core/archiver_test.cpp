// The Archiver with the real zip/unzip, arj and lha programs: unpacking packets, packing reply
// packets, hostile archives, failing archivers, and the plain-copy and collection modes.
#include "core/archiver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/commands.h"

#include "core/progress.h"

#include "tests/support/archive_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::ArchiveMember;
using test::TempDir;

using namespace std::string_literals;

// The archivers' commands as a new options file sets them.
void setLinuxCommands(Options& o) {
    // The uncompress commands drop stored paths and overwrite without asking, so packets unpack
    // flat and no command stops at a question. Tests that need another behaviour replace single
    // entries.
    o.set(Opt::arjUncompress, "arj e -y");
    o.set(Opt::zipUncompress, "unzip -o -j -qq");
    o.set(Opt::lhaUncompress, "lhasa eif");
    o.set(Opt::arjCompress, "arj a -e -hf -y");
    o.set(Opt::zipCompress, "zip -j -q");
    o.set(Opt::lhaCompress, "lha a");
}

// Every path below ROOT, relative to it, sorted; links are listed, not followed.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        found.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no defined order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(found.begin(), found.end());
    return found;
}

// Gives the whole file with any zero bytes in it. A file that cannot be opened gives the text
// "<missing>", which makes the caller's comparison fail with a readable reason.
std::string readFile(const fs::path& path) {
    std::string data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buf[4096];
    while (std::size_t k = std::fread(buf, 1, sizeof buf, f)) data.append(buf, k);
    std::fclose(f);
    return data;
}

// Byte i is (i * 31 + seed) mod 256, so seed 1 gives 1, 32, 63 and so on. As 31 is odd, every run
// of 256 bytes holds each value once, line ends and zeros included, which shows up any text
// conversion. The result is the same on each call, so tests build the expected content anew
// instead of keeping it.
std::string binaryBytes(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

struct ArchiverFixture : testing::Test {
    // Taken before anything else, because unpacking and several tests change the current
    // directory.
    fs::path oldDirectory = fs::current_path();
    TempDir root;
    Options options;
    // Must come after options, from which it is built. The commands are set only later, in the
    // constructor body and in the tests, so the archiver has to work from this same object and not
    // from values read at its construction.
    Archiver archiver{options};
    fs::path packets = root / "packets";
    fs::path reply = root / "reply";
    fs::path inf = root / "inf";
    // The work directories lie two levels below root, so a name that climbs out of them still
    // lands inside the test's own directory, where it can be found.
    fs::path downwork = root / "work/downwork";
    fs::path upwork = root / "work/upwork";
    fs::path infwork = root / "work/infwork";

    ArchiverFixture() {
        // A prompting archiver must not wait for the terminal.
        std::freopen("/dev/null", "r", stdin);
        for (const auto& d : {packets, reply, inf, downwork, upwork, infwork})
            fs::create_directories(d);
        setLinuxCommands(options);
        options.set(Opt::inf, inf.c_str());
        options.set(Opt::infwork, infwork.c_str());
        options.set(Opt::SystemName, "Test BBS");
    }
    // The body of the destructor runs before the members are destroyed, so the process has left
    // the temporary directory by the time root goes away.
    ~ArchiverFixture() override { fs::current_path(oldDirectory); }

    // Runs COMMAND in DIR with stdin from /dev/null; fails the test when it does not return 0.
    void run(const fs::path& dir, const std::string& command) {
        auto r = test::runProcess("cd " + test::shellQuote(dir) + " && " + command);
        // ASSERT_EQ returns from this helper only, which is why it has to be void; the calling
        // test carries on after the failure.
        ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
    }
};

// Commands that make an archive ARCHIVE from files given after it, run in the files'
// directory, and the archive type they make.
struct ArchiverCase {
    const char* name;
    // The type that must be detected in an archive made by this command.
    int type;
    // The start of a command line; the archive's path and the member names are added behind it.
    const char* make;
};

// The names serve both as packet extensions and as test names, so they must be unique and
// alphanumeric.
const ArchiverCase kArchivers[] = {
    {"zip", ARCHIVE_ZIP, "zip -j -q"},
    {"arj", ARCHIVE_ARJ, "arj a -e -y"},
    {"lha", ARCHIVE_LHA, "lha a"},
};

class RealArchiverTest : public ArchiverFixture, public testing::WithParamInterface<ArchiverCase> {
  protected:
    // Makes the packet PATH from FILES (name, content) with the case's archiver.
    void makePacket(const fs::path& path,
                    const std::vector<std::pair<std::string, std::string>>& files) {
        // The source files are needed only while the archive is made. The command runs inside
        // their directory so that the members get bare names, and PATH therefore has to be
        // absolute.
        TempDir source;
        std::string command = std::string(GetParam().make) + " " + test::shellQuote(path);
        for (const auto& [name, data] : files) {
            source.write(name, data);
            command += " " + test::shellQuote(name);
        }
        run(source.path(), command);
    }
};

// The unpacked name of NAME in DIR (lhasa lowers the case of old-style lha names).
std::string readIgnoringCase(const fs::path& dir, const std::string& name) {
    // The sizes are compared first so that std::equal cannot run past the end of NAME.
    // "CONTROL.DAT" also finds "control.dat"; if two names differed only in case, the first one
    // met would win. A missing file gives a text naming it, which no expected content equals.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return readFile(e.path());
        }
    }
    return "<missing " + name + ">";
}

TEST_P(RealArchiverTest, UnpacksAPacketAndPacksARepliesPacketThatReadsBack) {
    // Each file is an edge of its own: plain text with CR LF, binary data of more than 64 KB, an
    // empty file and a name without a dot.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"CONTROL.DAT", "Test BBS\r\n"},
        {"MESSAGES.DAT", binaryBytes(70000, 1)},
        {"EMPTY.TXT", ""},
        {"AREAS", "no dot in this name"},
    };
    fs::path packet = packets / (std::string("MYBBS.") + GetParam().name);
    makePacket(packet, files);
    const auto before = fs::last_write_time(packet);

    // With the unknown type the archiver has to find out by itself which program unpacks the
    // packet; the check after the unpacking compares what it found.
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    ASSERT_EQ(archiver.uncompress(packet, downwork, true), 0);
    EXPECT_EQ(archiver.archiveType(), GetParam().type);
    // Unpacking leaves the process in the target directory, which code that follows may rely on.
    EXPECT_EQ(fs::current_path(), downwork);
    // An archiver may change the case of names, so the number of entries is compared here and the
    // contents are looked up without regard to case. The count also catches left-over files.
    EXPECT_EQ(treeOf(downwork).size(), files.size());
    for (const auto& [name, data] : files)
        EXPECT_EQ(readIgnoringCase(downwork, name), data) << name;
    // Reading a packet must not touch it.
    EXPECT_EQ(fs::last_write_time(packet), before);

    // Replies, including names without a dot and one that looks like a switch.
    const std::vector<std::pair<std::string, std::string>> replies = {
        {"MYBBS.MSG", binaryBytes(3000, 2)}, {"REPLIES", "R0000001\n"}, {"-odd", "dash"}};
    for (const auto& [name, data] : replies) {
        FILE* f = std::fopen((upwork / name).c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    // packReplies takes the files of the current directory. No type is set in between, so the
    // reply packet gets the one found while the packet was unpacked.
    fs::current_path(upwork);
    ASSERT_TRUE(archiver.packReplies(reply / "MYBBS.REP"));
    // A single entry also shows that no temporary archive was left beside the packet.
    EXPECT_EQ(treeOf(reply), std::vector<std::string>{"MYBBS.REP"});
    EXPECT_EQ(archiveTypeOfFile(reply / "MYBBS.REP"), GetParam().type);

    fs::path readBack = root / "readback";
    fs::create_directory(readBack);
    // Forgets the type, so unpackReplies has to find it in the reply packet itself, and the check
    // below can see that it was not stored.
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    ASSERT_TRUE(archiver.unpackReplies(reply / "MYBBS.REP", readBack));
    EXPECT_EQ(archiver.archiveType(), ARCHIVE_UNKNOWN);  // the packet's type is kept
    EXPECT_EQ(treeOf(readBack).size(), replies.size());
    for (const auto& [name, data] : replies)
        EXPECT_EQ(readIgnoringCase(readBack, name), data) << name;
}

TEST_P(RealArchiverTest, AddingToThePacketKeepsItsFilesAndMode) {
    fs::path packet = packets / (std::string("PKT.") + GetParam().name);
    makePacket(packet, {{"A.TXT", "first"}, {"B.DAT", binaryBytes(500, 3)}});
    // Owner-only rights differ from those a new file gets under a usual umask such as 022, which
    // would be 0644. If the packet is replaced by a new file, its mode has to be carried over for
    // the later check to hold.
    fs::permissions(packet, fs::perms::owner_read | fs::perms::owner_write);
    // The type is given outright here because no packet has been unpacked before.
    archiver.setMode(ARCHIVER_PACKET, GetParam().type);
    TempDir status;
    status.write("STATUS.XTI", "read marks");
    // The file to add is named without a path and looked up in the current directory.
    fs::current_path(status.path());
    auto path = archiver.addToPacket(packets, packet.filename(), "STATUS.XTI");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, packet.string());
    EXPECT_EQ(fs::status(packet).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(treeOf(packets), std::vector<std::string>{packet.filename().string()});
    ASSERT_EQ(archiver.uncompress(packet, downwork, false), 0);
    EXPECT_EQ(readIgnoringCase(downwork, "A.TXT"), "first");
    EXPECT_EQ(readIgnoringCase(downwork, "B.DAT"), binaryBytes(500, 3));
    EXPECT_EQ(readIgnoringCase(downwork, "STATUS.XTI"), "read marks");
}

INSTANTIATE_TEST_SUITE_P(Archivers, RealArchiverTest, testing::ValuesIn(kArchivers),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ArchiverFixture, DetectsArchiveTypesFromTheFirstBytes) {
    struct Case {
        std::string bytes;
        int type;
        const char* why;
    };
    // The s suffix keeps zero bytes and the exact length: "PK\1\2\0"s has five bytes, while a
    // plain literal turned into a string would stop after four. The three-byte case is a zip
    // signature without its last byte and must not be read past its end.
    const Case cases[] = {
        {"PK\3\4\24"s, ARCHIVE_ZIP, "zip local header"},
        {"PK\1\2\0"s, ARCHIVE_UNKNOWN, "PK without 3 4"},
        {"\x60\xEA\x22\0\x1e"s, ARCHIVE_ARJ, "arj header"},
        {"\x1e\x51-lh5-"s, ARCHIVE_LHA, "lha -lh method"},
        {"\x1e\x51-lz4-"s, ARCHIVE_LHA, "lha -lz method"},
        {"\x1e\x51-lx5-"s, ARCHIVE_UNKNOWN, "other method"},
        {"COLL1"s, ARCHIVE_UNKNOWN, "collection"},
        {"PK\3"s, ARCHIVE_UNKNOWN, "short file"},
        {""s, ARCHIVE_UNKNOWN, "empty file"},
    };
    for (const auto& c : cases) {
        // The same bytes go through detection twice, once from memory and once from a file, and
        // both must agree.
        EXPECT_EQ(detectArchiveType(std::as_bytes(std::span<const char>(c.bytes))), c.type)
            << c.why;
        TempDir d;
        EXPECT_EQ(archiveTypeOfFile(d.write("f", c.bytes)), c.type) << c.why;
    }
    // A file that cannot be read counts as an unknown type, not as an error of its own.
    EXPECT_EQ(archiveTypeOfFile(root / "missing"), ARCHIVE_UNKNOWN);
    // The type name for lha is "lzh", not the program's name, and the unknown type gives an empty
    // string and not null.
    const std::pair<int, const char*> names[] = {
        {ARCHIVE_UNKNOWN, ""}, {ARCHIVE_ARJ, "arj"}, {ARCHIVE_ZIP, "zip"}, {ARCHIVE_LHA, "lzh"}};
    for (const auto& [type, name] : names) {
        archiver.setMode(ARCHIVER_PACKET, type);
        EXPECT_STREQ(archiver.typeName(), name);
    }
}

TEST_F(ArchiverFixture, NamesWithoutExtensionStayExactlyAsTheyAre) {
    TempDir source;
    source.write("CONTROL.DAT", "x");
    // zip adds ".zip" to an archive name that has no extension, so the packet is made under the
    // longer name and then renamed.
    run(source.path(), "zip -j -q " + test::shellQuote(packets / "MYBBS.zip") + " CONTROL.DAT");
    fs::rename(packets / "MYBBS.zip", packets / "MYBBS");
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    ASSERT_EQ(archiver.uncompress(packets / "MYBBS", downwork, true), 0);
    EXPECT_EQ(treeOf(downwork), std::vector<std::string>{"CONTROL.DAT"});

    // The current directory is still downwork after the unpacking, so the file packed here is
    // CONTROL.DAT. The same habit of zip must not show in the result: the reply packet has to be
    // called exactly MYBBS.
    ASSERT_TRUE(archiver.packReplies(reply / "MYBBS"));
    EXPECT_EQ(treeOf(reply), std::vector<std::string>{"MYBBS"});
    EXPECT_EQ(archiveTypeOfFile(reply / "MYBBS"), ARCHIVE_ZIP);
}

TEST_F(ArchiverFixture, ShellCharactersInNamesRunNothing) {
    // Three names carry commands, one a quote that would end simple single quoting, and the last a
    // dash that an archiver could take for a switch.
    const char* names[] = {"a;touch INJECTED;.zip", "$(touch INJECTED).zip", "`touch INJECTED`.zip",
                           "it's here.zip", "-x.zip"};
    TempDir source;
    source.write("CONTROL.DAT", "x");
    // The archive is made once under a harmless name and copied without a shell, so only the
    // archiver under test handles the odd names.
    run(source.path(), "zip -j -q " + test::shellQuote(root / "p.zip") + " CONTROL.DAT");
    for (const char* name : names) {
        fs::copy_file(root / "p.zip", packets / name);
        archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
        EXPECT_EQ(archiver.uncompress(packets / name, downwork, true), 0) << name;
        // The same directory is used in each round; the one file is overwritten and nothing else
        // may gather there.
        EXPECT_EQ(treeOf(downwork), std::vector<std::string>{"CONTROL.DAT"}) << name;
        EXPECT_TRUE(archiver.packReplies(reply / name)) << name;
    }
    // A command that got through would create its file in whatever directory it ran in, so each
    // directory used here is looked at.
    for (const auto& dir : {root.path(), packets, reply, downwork, source.path()})
        EXPECT_FALSE(fs::exists(dir / "INJECTED")) << dir;
}

// Hostile members for each archiver; OUTSIDE is a directory beside the work directory.
struct HostileCase {
    const char* why;
    // Also chooses how the test builds the archive.
    int type;
};

class HostileArchiveTest : public ArchiverFixture,
                           public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchiveTest, NothingLandsOutsideAndOnlyRegularFilesStay) {
    fs::path outside = root / "outside";
    fs::create_directory(outside);
    // One zip member is a link to this file and another a link to its directory. The content and
    // the listing of the directory show whether anything was written through them.
    fs::path victim = outside / "victim.txt";
    FILE* v = std::fopen(victim.c_str(), "wb");
    std::fputs("original", v);
    std::fclose(v);
    const std::string abs = (outside / "abs_escape.txt").string();

    // The extension says nothing about the type, so the archiver has to go by the content.
    fs::path packet = packets / "EVIL.PKT";
    std::string bytes;
    if (GetParam().type == ARCHIVE_ZIP) {
        // The third field makes a member a link whose target is the second field. Seen from
        // work/downwork, both "../rel_escape.txt" and "sub/../../mid_escape.txt" lead to the work
        // directory above it, one of the places checked below.
        bytes = test::zipArchive({{"good.txt", "good"},
                                  {"../rel_escape.txt", "x"},
                                  {abs, "x"},
                                  {"sub/../../mid_escape.txt", "x"},
                                  {"lnk", outside.string(), true},
                                  {"victim.txt", victim.string(), true},
                                  {"sub/inner.txt", "inner"}});
    } else if (GetParam().type == ARCHIVE_LHA) {
        // The last name climbs only when its backslashes are turned into slashes.
        bytes = test::lhaArchive({{"good.txt", "good"},
                                  {"../rel_escape.txt", "x"},
                                  {abs, "x"},
                                  {"sub/../../mid_escape.txt", "x"},
                                  {"sub\\..\\..\\bs_escape.txt", "x"}});
    } else {
        // arj makes the archive; the names are then changed to climbing ones of equal length.
        TempDir source;
        source.write("good.txt", "good");
        source.write("aaarel_escape.txt", "x");
        source.write("abcdefghijmid_escape.txt", "x");
        run(source.path(), "arj a -e -y " + test::shellQuote(root / "evil.arj") +
                               " good.txt aaarel_escape.txt abcdefghijmid_escape.txt >/dev/null");
        bytes = readFile(root / "evil.arj");
        bytes = test::renameArjMember(bytes, "aaarel_escape.txt", "../rel_escape.txt");
        // An empty result means that the name could not be changed; going on would test a harmless
        // archive.
        ASSERT_FALSE(bytes.empty());
        bytes =
            test::renameArjMember(bytes, "abcdefghijmid_escape.txt", "sub/../../mid_escape.txt");
        ASSERT_FALSE(bytes.empty());
    }
    FILE* f = std::fopen(packet.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    // An archiver may refuse single members and report that as an error, so the test rests on what
    // is on the disk and not on the return value.
    archiver.uncompress(packet, downwork, true);
    EXPECT_EQ(archiver.archiveType(), GetParam().type);

    // Nothing outside changed, nothing escaped beside the work directories.
    EXPECT_EQ(treeOf(outside), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(readFile(victim), "original");
    for (const auto& dir : {root.path(), root / "work", packets})
        for (const char* n : {"rel_escape.txt", "mid_escape.txt", "bs_escape.txt"})
            EXPECT_FALSE(fs::exists(dir / n)) << dir / n;
    // Only regular files stay in the work directory.
    for (const auto& e : fs::directory_iterator(downwork))
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.path()))) << e.path();
    // Bad members must not cost the user the good ones: this file has to be there whatever was
    // refused.
    EXPECT_EQ(readIgnoringCase(downwork, "good.txt"), "good");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileArchiveTest,
                         testing::Values(HostileCase{"zip", ARCHIVE_ZIP},
                                         HostileCase{"lha", ARCHIVE_LHA},
                                         HostileCase{"arj", ARCHIVE_ARJ}),
                         [](const auto& testInfo) { return std::string(testInfo.param.why); });

TEST_F(ArchiverFixture, DirectoriesAndLinksOfANonFlatteningCommandAreRemoved) {
    // Without -j unzip creates directories as stored, so the archiver's own tidying after the
    // command is what the test sees.
    options.set(Opt::zipUncompress, "unzip -o -qq");
    fs::path outside = root / "outside";
    fs::create_directory(outside);
    std::string bytes = test::zipArchive({{"sub/inner.txt", "inner"},
                                          {"good.txt", "good"},
                                          {"lnk", outside.string(), true},
                                          {".profile", "dot"}});
    FILE* f = std::fopen((packets / "P.ZIP").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    EXPECT_EQ(archiver.uncompress(packets / "P.ZIP", downwork, true), 0);
    // The directory goes together with the file in it, and the link and the dot file go as well.
    // One regular file is left, which is enough for the unpacking to count as a success.
    EXPECT_EQ(treeOf(downwork), std::vector<std::string>{"good.txt"});
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ArchiverFixture, UnpackingFailsWithoutFiles) {
    struct Case {
        const char* why;
        std::string bytes;
        const char* command;  // lha's uncompress command; null keeps the default
    };
    // The seven bytes at the start are enough for the lha type, so each case gets as far as
    // choosing the lha command, and the result depends on that command alone.
    const Case cases[] = {
        {"lha header of random bytes", "\x1e\x51-lh5-"s + binaryBytes(200, 9), nullptr},
        {"a command that succeeds without files", "\x1e\x51-lh5-"s, "true"},
        {"a failing command", "\x1e\x51-lh5-"s, "false"},
        {"no command", "\x1e\x51-lh5-"s, ""},
    };
    for (const auto& c : cases) {
        // Set in each round, because the command of the case before would otherwise still be in
        // force.
        options.set(Opt::lhaUncompress, c.command ? c.command : "lhasa eif");
        TempDir d;
        archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
        EXPECT_EQ(archiver.uncompress(d.write("P.LZH", c.bytes), downwork, true), 1) << c.why;
        // A failed unpacking must leave the packet as it was, so that it can be tried again.
        EXPECT_EQ(readFile(d / "P.LZH"), c.bytes) << c.why;
    }
    // This mode refuses before a file matters; the path named here does not even exist.
    archiver.setMode(ARCHIVER_NONE, ARCHIVE_UNKNOWN);
    EXPECT_EQ(archiver.uncompress(root / "whatever", downwork, false), 1);
}

TEST_F(ArchiverFixture, AFailedPackLeavesTheOldPacketAndNoTraces) {
    struct Case {
        const char* why;
        const char* command;
    };
    // The compress command gets the archive and then the file names.
    const Case cases[] = {
        {"failing command", "false"},
        {"command that makes nothing", "true"},
        {"archive missing a file", "sh -c 'zip -j -q \"$0\" \"$1\"'"},
        {"archive of another type", "sh -c 'echo not an archive > \"$0\"'"},
        {"no command", ""},
    };
    for (const auto& c : cases) {
        TempDir files;
        files.write("A.MSG", "reply one");
        files.write("B.MSG", "reply two");
        // The old packet is a sound archive, so adding to a copy of it could work.
        files.write("OLD.MSG", "old reply");
        fs::path old = reply / "MYBBS.REP";
        // OLD.MSG is deleted once it is packed, so "*.*" later finds just A.MSG and B.MSG. From
        // the second round on zip updates the archive of the round before, which is why its bytes
        // are read anew each time.
        run(files.path(), "zip -j -q " + test::shellQuote(old) + " OLD.MSG && rm OLD.MSG");
        const std::string oldBytes = readFile(old);
        options.set(Opt::zipCompress, c.command);
        archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ZIP);
        fs::current_path(files.path());
        EXPECT_FALSE(archiver.addToPacket(reply, "MYBBS.REP", "*.*").has_value()) << c.why;
        EXPECT_EQ(readFile(old), oldBytes) << c.why;
        // A half-made archive or working copy beside the packet would show up as a second entry.
        EXPECT_EQ(treeOf(reply), std::vector<std::string>{"MYBBS.REP"}) << c.why;
    }
}

// Stops the work it is told of once STOPNOW says so; remembers what it was told.
class StoppingSink : public ProgressSink {
  public:
    explicit StoppingSink(std::function<bool()> stopNow) : stopNow_(std::move(stopNow)) {}
    bool begin(const std::string& what, std::uint64_t, ProgressUnit unit, bool stoppable) override {
        work.push_back(what);
        // Remembers whether the latest work was announced both as measured in time and as one that
        // can be stopped.
        timed = unit == ProgressUnit::Time && stoppable;
        return true;
    }
    // Returning false is what asks for the stop; the condition is looked at on each step, so it
    // may become true while the archiver is running.
    bool step(std::uint64_t, std::uint64_t) override { return !stopNow_(); }
    void end() override {}
    std::vector<std::string> work;
    bool timed = false;

  private:
    std::function<bool()> stopNow_;
};

// The exec puts sleep in the place of the shell, so ending that one process ends the wait and
// leaves no child behind. The sink waits for PART.MSG, which guarantees that there is a partial
// result to clean up.
TEST_F(ArchiverFixture, AStoppedArchiverLeavesNothingHalfDone) {
    // An unpacker that writes one file and then waits for ever.
    options.set(Opt::zipUncompress, "sh -c 'echo part > PART.MSG; exec sleep 60' unpack");
    TempDir files;
    files.write("A.MSG", "letter");
    run(files.path(), "zip -j -q P.ZIP A.MSG");
    // Stopped once it has unpacked something.
    StoppingSink sink([this] { return fs::exists(downwork / "PART.MSG"); });
    archiver.setProgressSink(&sink);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_UNKNOWN);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(archiver.uncompress((files / "P.ZIP").string(), downwork, true), 1);
    // Well below the 60 seconds of the sleep, so a run that waits for the command to finish fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(archiver.stopped());
    EXPECT_TRUE(treeOf(downwork).empty());
    ASSERT_EQ(sink.work.size(), 1u);
    // Only the fixed parts of the text are compared: the packet's name without its directory, and
    // at the end the program's name, which is the first word of the command.
    EXPECT_TRUE(sink.work[0].starts_with("Unpacking P.ZIP (")) << sink.work[0];
    EXPECT_TRUE(sink.work[0].ends_with(" with sh")) << sink.work[0];
    EXPECT_TRUE(sink.timed);

    // A run that ends by itself is not a stop, and unpacks as without a sink.
    options.set(Opt::zipUncompress, "unzip -o -j -qq");
    StoppingSink patient([] { return false; });
    archiver.setProgressSink(&patient);
    EXPECT_EQ(archiver.uncompress((files / "P.ZIP").string(), downwork, true), 0);
    // The stop of the first run must not stick to the next one.
    EXPECT_FALSE(archiver.stopped());
    EXPECT_EQ(treeOf(downwork), std::vector<std::string>{"A.MSG"});
    // The sink is a local of this test, while the archiver lives on until the fixture is
    // destroyed, so the pointer is taken back first.
    archiver.setProgressSink(nullptr);
}

TEST_F(ArchiverFixture, NamesThatAreNotPlainFilesAreNotPacked) {
    TempDir files;
    files.write("A.MSG", "x");
    fs::create_directory(files / "DIR");
    fs::create_symlink(files / "A.MSG", files / "LINK");
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ZIP);
    fs::current_path(files.path());
    // The link is refused although it points to a regular file, and "../A.MSG" because it is a
    // path and not a plain name.
    for (const char* name : {"DIR", "LINK", "../A.MSG", "MISSING"})
        EXPECT_FALSE(archiver.addToPacket(reply, "R.ZIP", name).has_value()) << name;
    // The packet's own name is held to the same rule, since it would otherwise place the archive
    // outside the reply directory.
    EXPECT_FALSE(archiver.addToPacket(reply, "../R.ZIP", "A.MSG").has_value());
    EXPECT_TRUE(fs::is_empty(reply));
    // "*.*" takes the regular files only.
    ASSERT_TRUE(archiver.addToPacket(reply, "R.ZIP", "*.*").has_value());
    ASSERT_EQ(archiver.uncompress(reply / "R.ZIP", downwork, false), 0);
    // A directory and a link make the call fail when they are named, but the pattern simply passes
    // over them.
    EXPECT_EQ(treeOf(downwork), std::vector<std::string>{"A.MSG"});
}

TEST_F(ArchiverFixture, DemoModeCopiesTheFile) {
    TempDir source;
    source.write("demo.pkt", "");
    archiver.setMode(ARCHIVER_DEMO, ARCHIVE_UNKNOWN);
    // An empty file counts as a success here, because this mode copies and has no archive content
    // to judge.
    ASSERT_EQ(archiver.uncompress(source / "demo.pkt", downwork, false), 0);
    EXPECT_EQ(treeOf(downwork), std::vector<std::string>{"demo.pkt"});

    TempDir work;
    work.write("demo.rep", "demo replies");
    fs::current_path(work.path());
    // The single file of the current directory becomes the packet itself, under the packet's name
    // and with its content unchanged.
    ASSERT_TRUE(archiver.addToPacket(reply, "DEMO.REP", "*.*").has_value());
    EXPECT_EQ(readFile(reply / "DEMO.REP"), "demo replies");
    EXPECT_EQ(archiver.uncompress(root / "missing.pkt", downwork, false), 1);
}

TEST_F(ArchiverFixture, CollectionModePacksAndUnpacks) {
    TempDir work;
    work.write("import.bat", "@echo off\r\n");
    work.write("MSG00001.TXT", binaryBytes(100, 4));
    archiver.setMode(ARCHIVER_COLLECTION, ARCHIVE_UNKNOWN);
    fs::current_path(work.path());
    ASSERT_TRUE(archiver.packReplies(reply / "hudson.col"));
    EXPECT_EQ(readFile(reply / "hudson.col").substr(0, 6), "COLL2:");
    ASSERT_EQ(archiver.uncompress(reply / "hudson.col", upwork, false), 0);
    EXPECT_EQ(readFile(upwork / "import.bat"), "@echo off\r\n");
    EXPECT_EQ(readFile(upwork / "MSG00001.TXT"), binaryBytes(100, 4));

    TempDir d;
    // The literal is split so that the zero byte stays apart from the digit 1 after it; written
    // together they would form the single octal escape \01.
    EXPECT_EQ(archiver.uncompress(d.write("bad.col",
                                          "COLL2:a\0"s
                                          "1:x"),
                                  upwork, false),
              1);
}

}  // namespace
}  // namespace tessa
