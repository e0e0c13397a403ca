// Reply information: the ".inf" header, storing it with its collection, and the queries.
#include "core/reply_info.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "core/archiver.h"
#include "core/dir_list.h"

#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using namespace std::string_literals;

// These tests work on reply information at two levels: the header functions, which turn a
// ReplyInfoHeader into bytes and back, and an Archiver that stores and queries whole files. For
// the second level a test fills infwork and calls storeReplyInfo, which puts the header and a
// collection of those files into one file in inf and empties infwork. That file takes the packet's
// time, and this time later decides whether a packet replaces it. The queries are then checked
// against the file on disk, partly through a second Archiver that has no memory of the first.
std::span<const std::byte> bytesOf(const std::string& s) {
    return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

// Gives -1 when the file cannot be examined, so a missing file never equals one of the positive
// times the tests expect.
std::time_t mtime(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Sets access and modification time to whole seconds. The assertion leaves just this helper when
// it fails, and the calling test goes on.
void setTime(const fs::path& path, std::time_t t) {
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(ReplyInfoHeaderTest, WritesTheFixedLayout) {
    ReplyInfoHeader h;
    h.mode = 1;
    h.archiveType = 2;
    h.replyExtension = "qwkx";  // cut to 3
    h.systemName = "Test BBS";
    h.alternativeBase = "LONGBASENAME";  // cut to 8
    std::string bytes = formatReplyInfoHeader(h);
    ASSERT_EQ(bytes.size(), INF_HEADER_SIZE);
    // Starting from 256 zero bytes makes the comparison cover the unused bytes too. "qwk" fills
    // bytes 8 to 10 and leaves 11 zero, the system name has 12 to 76, and the alternative base
    // starts at 77, so "LONGBASE" ends at 84.
    std::string expected(256, '\0');
    expected.replace(0, 5, "tsinf");
    expected[5] = 2;
    expected[6] = 1;
    expected[7] = 2;
    expected.replace(8, 3, "qwk");
    expected.replace(12, 8, "Test BBS");
    expected.replace(77, 8, "LONGBASE");
    EXPECT_EQ(bytes, expected);
}

TEST(ReplyInfoHeaderTest, ParsesFieldsWithoutRunningIntoTheNext) {
    std::string bytes(256, '\0');
    bytes.replace(0, 5, "tsinf");
    bytes[5] = 2;
    bytes[6] = 3;
    bytes[7] = 1;
    bytes.replace(8, 4, "REP!");                  // extension of 3, then a byte that should be 0
    // With bytes 12 to 76 all filled, no zero separates the system name from the base at 77. A
    // parser that looked for a terminator would run on into "ABCDEFGHI", so each text has to be
    // limited by its field width.
    bytes.replace(12, 65, std::string(65, 'S'));  // 64 characters and a stray one at 76
    bytes.replace(77, 9, "ABCDEFGHI");            // 8 characters and one more
    auto h = parseReplyInfoHeader(bytesOf(bytes));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->collectionOffset(), 256);
    EXPECT_EQ(h->mode, 3);
    EXPECT_EQ(h->archiveType, 1);
    EXPECT_EQ(h->replyExtension, "REP");
    EXPECT_EQ(h->systemName, std::string(64, 'S'));
    EXPECT_EQ(h->alternativeBase, "ABCDEFGH");

    // One byte short of a full header is refused. The next check restores the length and spoils
    // just the first signature letter, which shows that the signature is compared with regard to
    // case.
    EXPECT_FALSE(parseReplyInfoHeader(bytesOf(bytes.substr(0, 255))).has_value());
    bytes[0] = 'T';
    EXPECT_FALSE(parseReplyInfoHeader(bytesOf(bytes)).has_value());
}

// Gives a test its own inf and infwork below a temporary root, with the options pointing at them.
// The old working directory is declared first and so is recorded before anything else is set up.
struct ReplyInfoFixture : testing::Test {
    fs::path oldDirectory = fs::current_path();
    TempDir root;
    Options options;
    fs::path inf = root / "inf";
    fs::path infwork = root / "infwork";

    ReplyInfoFixture() {
        fs::create_directories(inf);
        fs::create_directories(infwork);
        options.set(Opt::inf, inf.c_str());
        options.set(Opt::infwork, infwork.c_str());
        options.set(Opt::SystemName, "Test BBS");
    }
    // The body of a destructor runs before the members are destroyed, so the process has left any
    // directory below root by the time root itself goes.
    ~ReplyInfoFixture() override { fs::current_path(oldDirectory); }

    // Replaces a file of the same name. Empty data still creates the file, which the tests with
    // zero-length entries depend on.
    void putInInfwork(const std::string& name, const std::string& data) {
        FILE* f = std::fopen((infwork / name).c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
};

TEST_F(ReplyInfoFixture, StoresHeaderAndCollectionAndEmptiesInfwork) {
    Archiver archiver(options);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ZIP);
    putInInfwork("MYBBS.INF", "packet control file");
    putInInfwork("EMPTY", "");
    // The base name gives the file MYBBS.inf, and "OTHER.QWK" is kept without its extension as the
    // alternative base "OTHER".
    ASSERT_TRUE(archiver.storeReplyInfo(1600000000, "MYBBS", "new", "OTHER.QWK"));
    EXPECT_TRUE(fs::is_empty(infwork));
    EXPECT_EQ(mtime(inf / "MYBBS.inf"), 1600000000);
    // A single entry in the directory shows that storing leaves no second file beside the finished
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(inf), fs::directory_iterator()), 1);

    std::string bytes = root.read(inf / "MYBBS.inf");
    auto header = parseReplyInfoHeader(bytesOf(bytes));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->mode, ARCHIVER_PACKET);
    EXPECT_EQ(header->archiveType, ARCHIVE_ZIP);
    EXPECT_EQ(header->replyExtension, "new");
    EXPECT_EQ(header->systemName, "Test BBS");
    EXPECT_EQ(header->alternativeBase, "OTHER");

    // A later run reads the same answers from the file alone.
    Archiver later(options);
    EXPECT_TRUE(later.readInfHeader("MYBBS.inf"));
    EXPECT_EQ(later.infTime("MYBBS.inf"), 1600000000);
    EXPECT_EQ(later.infSystemName("MYBBS.inf"), "Test BBS");
    EXPECT_EQ(later.infReplyExtension("MYBBS.inf"), "new");
    EXPECT_EQ(later.infAlternativeBase("MYBBS.inf"), "OTHER");
    EXPECT_EQ(later.infMode("MYBBS.inf"), ARCHIVER_PACKET);
    EXPECT_EQ(later.infType("MYBBS.inf"), ARCHIVE_ZIP);
    EXPECT_EQ(later.collectionOffset("MYBBS.inf"), 256);

    fs::path down = root / "downwork";
    fs::create_directory(down);
    // The offset 256 skips the header, since the collection starts right behind it. MYBBS.INF
    // comes back as a packet file and is not the MYBBS.inf it was stored in.
    ASSERT_TRUE(later.extractCollection(inf / "MYBBS.inf", 256, down, false));
    EXPECT_EQ(root.read(down / "MYBBS.INF"), "packet control file");
    EXPECT_EQ(root.read(down / "EMPTY"), "");
}

TEST_F(ReplyInfoFixture, EntriesWithoutFilesStoreTheBytesOfFilesOfTheirNames) {
    // A packet of many areas: a control file larger than one write, and an empty message and
    // index file for every area.
    std::string control;
    // The 5000 lines come to 92786 bytes: 11 fixed characters a line make 55000, and the numbers,
    // written twice, add 37786.
    for (int n = 1; n <= 5000; ++n)
        control += std::to_string(n) + "\tgroup." + std::to_string(n) + "\tun\n";
    putInInfwork("AREAS", control);
    for (int n = 1; n <= 5000; ++n) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%07d", n);
        putInInfwork(prefix + ".MSG"s, "");
        putInInfwork(prefix + ".IDX"s, "");
    }
    // The collection keeps the order in which the directory delivers its files.
    const DirList listing(infwork.string());
    // The listing has to be taken before the first store empties infwork. Its order is copied into
    // the entries because the two results are compared byte for byte.
    std::vector<CollectionEntry> entries;
    for (const DirList::Entry& e : listing.entries())
        entries.push_back({e.name, 0, e.name == "AREAS" ? control : std::string()});
    // One AREAS file and two empty files for each of the 5000 areas.
    ASSERT_EQ(entries.size(), 10001u);
    Archiver archiver(options);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ZIP);
    // The first call collects the files and leaves infwork empty, so the second one can get its
    // data from the entries alone. In the other order the files would no longer be there for
    // FILES.
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "FILES", "zip", nullptr));
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "ENTRIES", "zip", nullptr, entries));

    const std::string fromFiles = root.read(inf / "FILES.inf");
    const std::string fromEntries = root.read(inf / "ENTRIES.inf");
    EXPECT_EQ(fromFiles.substr(INF_HEADER_SIZE, 10), "COLL10001:");
    EXPECT_EQ(fromFiles.size(), fromEntries.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both large files.
    EXPECT_TRUE(fromFiles == fromEntries) << "the collections differ";

    // Given entries follow the files of infwork and stand in for a file of their name.
    putInInfwork("AREAS", "old");
    putInInfwork("LIST", "groups");
    const std::vector<CollectionEntry> extra = {{"AREAS", 0, "new"}, {"0000001.MSG", 0, ""}};
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "MIXED", "zip", nullptr, extra));
    EXPECT_TRUE(fs::is_empty(infwork));
    // After "COLL", the count and a colon, an entry is its name, a zero byte, the length in
    // digits, a colon and the data: LIST, zero, "6:groups". The literal is split after each \0
    // because a digit that followed directly would become part of the octal escape, and the s
    // suffix keeps the zero bytes in the string.
    EXPECT_EQ(root.read(inf / "MIXED.inf").substr(INF_HEADER_SIZE),
              "COLL3:LIST\0"s
              "6:groupsAREAS\0"s
              "3:new0000001.MSG\0"s
              "0:");
}

TEST_F(ReplyInfoFixture, RebuiltOnlyWhenThePacketIsNewer) {
    Archiver archiver(options);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ARJ);
    putInInfwork("CONTROL.DAT", "first");
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "MYBBS", "rep", nullptr));
    const std::string first = root.read(inf / "MYBBS.inf");

    // The same packet opened again, in this run and in the next: left alone.
    putInInfwork("CONTROL.DAT", "second");
    // An equal time does not count as newer. The call still succeeds and still empties infwork, so
    // the unused files cannot end up in the next collection.
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "MYBBS", "rep", nullptr));
    EXPECT_EQ(root.read(inf / "MYBBS.inf"), first);
    EXPECT_TRUE(fs::is_empty(infwork));
    Archiver restarted(options);
    restarted.setMode(ARCHIVER_PACKET, ARCHIVE_ARJ);
    putInInfwork("CONTROL.DAT", "second");
    // This Archiver has stored nothing yet, so the time of the file on disk, 1000, has to tell it
    // that 999 is not newer.
    ASSERT_TRUE(restarted.storeReplyInfo(999, "MYBBS", "rep", nullptr));
    EXPECT_EQ(root.read(inf / "MYBBS.inf"), first);

    // A newer packet replaces it.
    putInInfwork("CONTROL.DAT", "third");
    ASSERT_TRUE(restarted.storeReplyInfo(2000, "MYBBS", "rep", nullptr));
    EXPECT_EQ(mtime(inf / "MYBBS.inf"), 2000);
    EXPECT_NE(root.read(inf / "MYBBS.inf").find("third"), std::string::npos);
    EXPECT_EQ(restarted.infTime("MYBBS.inf"), 2000);
}

TEST_F(ReplyInfoFixture, AFailedRebuildKeepsTheOldFile) {
    Archiver archiver(options);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ZIP);
    putInInfwork("CONTROL.DAT", "small");
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "MYBBS", "rep", nullptr));
    const std::string old = root.read(inf / "MYBBS.inf");

    // In a child whose files may not grow past 1000 bytes, the newer and bigger one fails.
    putInInfwork("CONTROL.DAT", std::string(5000, 'x'));
    // The limit applies to the child process alone. With SIGXFSZ ignored, a write past 1000 bytes
    // returns an error instead of killing the child, and storeReplyInfo can report it as exit code
    // 3. _exit skips the destructors, so the child does not tear down the fixture the parent still
    // uses.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 1000;
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(archiver.storeReplyInfo(2000, "MYBBS", "rep", nullptr) ? 0 : 3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(root.read(inf / "MYBBS.inf"), old);
    EXPECT_EQ(mtime(inf / "MYBBS.inf"), 1000);
    // The failed attempt must not leave a partly written file next to the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(inf), fs::directory_iterator()), 1);
}

TEST_F(ReplyInfoFixture, NamesFromThePacketMustBePlain) {
    Archiver archiver(options);
    archiver.setMode(ARCHIVER_PACKET, ARCHIVE_ZIP);
    for (const char* base : {"../x", "a/b", "", ".hidden"}) {
        putInInfwork("CONTROL.DAT", "x");
        // A refused name still empties infwork, which gives the next round a clean start.
        EXPECT_FALSE(archiver.storeReplyInfo(1000, base, "rep", nullptr)) << base;
        EXPECT_TRUE(fs::is_empty(infwork)) << base;
    }
    EXPECT_TRUE(fs::is_empty(inf));
    // This is where "../x" would have ended up, one level above inf.
    EXPECT_FALSE(fs::exists(root / "x.inf"));
    // A base name that could leave the reply directory is not kept.
    ASSERT_TRUE(archiver.storeReplyInfo(1000, "MYBBS", "rep", "../../evil"));
    // A bad alternative base does not fail the store; the field is just left empty. Infwork holds
    // no files at this point, so an empty collection is accepted as well.
    EXPECT_EQ(archiver.infAlternativeBase("MYBBS.inf"), "");
}

TEST_F(ReplyInfoFixture, ReadInfHeaderChecksNameAndSignature) {
    std::string header = formatReplyInfoHeader(ReplyInfoHeader{});
    root.write("inf/A.INF", header);
    root.write("inf/.inf", header);
    // 304 bytes are long enough for a header, but the fifth signature letter is missing.
    root.write("inf/B.inf", "tsin" + std::string(300, '\0'));
    root.write("inf/C.inf", header.substr(0, 100));
    root.write("inf/D.txt", header);
    // The link leads to a valid file and is refused all the same, because it is not a regular file
    // itself.
    fs::create_symlink(inf / "A.INF", inf / "E.inf");
    Archiver archiver(options);
    struct Case {
        const char* name;
        bool valid;
    };
    // A.INF shows that the extension may be in capitals. The last name leads to that same valid
    // file but contains a directory, so it is refused for its form alone.
    const Case cases[] = {{"A.INF", true},  {".inf", false},        {"B.inf", false},
                          {"C.inf", false}, {"D.txt", false},       {"E.inf", false},
                          {"F.inf", false}, {"../inf/A.INF", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(archiver.readInfHeader(c.name), c.valid) << c.name;
        // For a refused name the queries answer 0 instead of an offset or a time.
        EXPECT_EQ(archiver.collectionOffset(c.name), c.valid ? 256 : 0) << c.name;
        EXPECT_EQ(archiver.infTime(c.name) != 0, c.valid) << c.name;
    }
}

TEST_F(ReplyInfoFixture, TheCacheFollowsTheFile) {
    Archiver archiver(options);
    ReplyInfoHeader h;
    h.systemName = "First";
    root.write("inf/S.inf", formatReplyInfoHeader(h));
    // The times are set by hand because two writes within the same second could carry equal times,
    // and the change would then not show.
    setTime(inf / "S.inf", 1000);
    EXPECT_EQ(archiver.infSystemName("S.inf"), "First");
    // Another program rewrites it: the header is read again.
    h.systemName = "Second";
    root.write("inf/S.inf", formatReplyInfoHeader(h));
    setTime(inf / "S.inf", 2000);
    EXPECT_EQ(archiver.infSystemName("S.inf"), "Second");
    archiver.deleteInf("S.inf");
    EXPECT_FALSE(fs::exists(inf / "S.inf"));
    // The answer must not come from the remembered "Second" once the file is gone.
    EXPECT_EQ(archiver.infSystemName("S.inf"), "");
    // An invalid header is not deleted.
    root.write("inf/T.inf", "not reply information");
    archiver.deleteInf("T.inf");
    EXPECT_TRUE(fs::exists(inf / "T.inf"));
}

}  // namespace
}  // namespace tessa
