// The set-up the packet drivers' tests share.
#include "tests/support/packet_test.h"

#include "app/options.h"

#include "core/mail_manager.h"

#include "drivers/formats.h"

#include "tests/support/process.h"

namespace tessa::test {

namespace fs = std::filesystem;

// Driver tests get their packets zipped, opened and checked through these helpers, all working on
// one mail environment. A test opens a packet before asking for areas or letters; reopen()
// restarts the environment first, so what is read afterwards comes from a new manager. Area rows
// are compared by position, and areas beyond the last row are not looked at.
void expectAreas(const AreaList& areas, std::span<const AreaRow> rows, AreaLimits limits) {
    ASSERT_GE(areas.count(), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AreaRow& row = rows[i];
        const AreaHeader& h = areas.header(static_cast<int>(i));
        SCOPED_TRACE(row.tag);
        if (row.number) {
            EXPECT_EQ(h.areaNumberText(), row.number);
        }
        if (row.tag) {
            EXPECT_EQ(h.tag(), row.tag);
        }
        if (row.description) {
            EXPECT_EQ(h.description(), row.description);
        }
        if (row.info) {
            EXPECT_EQ(h.infoText(), row.info);
        }
        if (row.flags >= 0) {
            EXPECT_EQ(h.flags(), row.flags);
        }
        if (row.letters >= 0) {
            EXPECT_EQ(h.letterCount(), row.letters);
        }
        if (row.personal >= 0) {
            EXPECT_EQ(h.personalCount(), row.personal);
        }
        if (i == 0) continue;
        if (limits.name >= 0) {
            EXPECT_EQ(h.maxNameLength(), limits.name);
        }
        if (limits.subject >= 0) {
            EXPECT_EQ(h.maxSubjectLength(), limits.subject);
        }
    }
}

void zipFolder(const fs::path& from, const fs::path& target) {
    // zip adds to an archive that exists, so old entries would stay in it.
    fs::remove(target);
    // The command changes into FROM first, so TARGET should be an absolute path. The shell's *
    // leaves out names that begin with a dot.
    ProcessResult r = runProcess("cd " + shellQuote(from.string()) + " && zip -q -j " +
                                 shellQuote(target.string()) + " * </dev/null");
    ASSERT_EQ(r.status, 0) << r.output;
}

PacketTest::PacketTest(std::string packet, std::span<const FormatEntry> formats)
    : env_(formats.empty() ? formatTable() : formats), packet_(std::move(packet)) {
    // The manager is made only on the first mgr() call, so these commands are set before it
    // exists. With -o, unzip overwrites without asking.
    env_.options().set(Opt::zipUncompress, "unzip -o -j -qq");
    env_.options().set(Opt::zipCompress, "zip -j -q");
}

void PacketTest::open(const std::string& name) {
    const std::string& packet = name.empty() ? packet_ : name;
    ASSERT_TRUE(env_.mgr().openPacket(packet)) << env_.mgr().errorText();
}

void PacketTest::reopen(const std::string& name) {
    // The letter list came from the old manager's area list, so it is released before restart()
    // deletes that manager.
    letters_.reset();
    env_.restart();
    open(name);
}

LetterList& PacketTest::openArea(int area) {
    letters_.reset();
    letters_ = env_.letters(area);
    return *letters_;
}

int PacketTest::areaOf(const std::string& tag) {
    for (int i = 0; i < areas().count(); ++i)
        if (areas().tag(i) == tag) return i;
    // The failure does not stop the test; the caller goes on with area 0.
    ADD_FAILURE() << "no area " << tag;
    return 0;
}

}  // namespace tessa::test
