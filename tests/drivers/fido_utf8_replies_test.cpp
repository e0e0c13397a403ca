// The Fidonet-style formats write UTF-8 replies where the host's letters are labelled UTF-8 by
// a CHRS kludge: the reply carries "CHRS: UTF-8 4" instead of the format's own label and reads
// back as written in a new run. Without such letters replies stay in the console set.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "app/options.h"

#include "text/charset_conversion.h"

#include "core/area_list.h"
#include "core/letter_list.h"
#include "core/reply_driver.h"

#include "tests/support/bbbs_base_builder.h"
#include "tests/support/bluewave_packet_builder.h"
#include "tests/support/hippo_packet_builder.h"
#include "tests/support/hudson_base_builder.h"
#include "tests/support/mail_environment.h"
#include "tests/support/omen_packet_builder.h"
#include "tests/support/packet_test.h"
#include "tests/support/process.h"

namespace tessa::test {
namespace {

namespace fs = std::filesystem;

// "Grüße — ✓ ж 日本"
const std::string kWorld =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x80\x94 \xE2\x9C\x93 \xD0\xB6 "
    "\xE6\x97\xA5\xE6\x9C\xAC";

// One format under test. The same test bodies run for each entry of kCases, so whatever differs
// between formats has to be settled in make and replyPacket.
struct FidoCase {
    // Also the suffix of the test name, so it must be unique in the table and consist of letters
    // and digits.
    const char* format;
    // Writes a packet or base with one area "General" holding one letter of text TEXT (LF line
    // ends) into the home of ENV; returns the packet (in the packet directory) or the base.
    std::function<fs::path(MailEnvironment& env, const std::string& text)> make;
    const char* replyPacket;  // its name in the reply directory
};

// GoogleTest finds this overload through the namespace of FidoCase and prints the format's name
// instead of the raw bytes of the struct.
void PrintTo(const FidoCase& c, std::ostream* os) {
    *os << c.format;
}

// Lets WRITE fill an empty folder and packs that folder as NAME into the packet directory. WRITE
// runs before this returns, so the callers' lambdas may capture their arguments by reference.
fs::path zipped(MailEnvironment& env, const std::string& name,
                const std::function<void(const fs::path&)>& write) {
    const fs::path build = env.path("build");
    // One test may make two packets in a row; files of the first must not end up in the second.
    fs::remove_all(build);
    fs::create_directories(build);
    write(build);
    const fs::path packet = env.path("packet") / name;
    zipFolder(build, packet);
    return packet;
}

// Swaps each LF for a CR, which leaves the length and all other bytes alone, so UTF-8 sequences
// pass unharmed. The Blue Wave packets are given their text this way.
std::string withCr(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '\r';
    return text;
}

// Each entry must call its area "General", the description generalArea() looks for. Packets go
// through zipped(), while the two bases are written to a folder of their own; open() tells them
// apart by that place.
const FidoCase kCases[] = {
    {"BlueWave",
     [](MailEnvironment& env, const std::string& text) {
         return zipped(env, "TESTBW.SU0", [&](const fs::path& build) {
             BlueWavePacketBuilder p;
             BlueWaveArea general = blueWaveArea("1", "GENERAL", "General");
             general.letters = {
                 {.from = "Sam", .to = "All", .subject = "Hi", .text = withCr(text)}};
             p.areas = {general};
             p.writeTo(build);
         });
     },
     "TESTBW.NEW"},
    {"Omen",
     [](MailEnvironment& env, const std::string& text) {
         return zipped(env, "OMENAB.ZIP", [&](const fs::path& build) {
             OmenPacketBuilder p;
             // The letter below finds its area by this number, so both must be 3.
             p.areas = {{.number = 3, .name = "GENERAL", .description = "General"}};
             p.letters = {{.area = 3, .from = "Sam", .to = "All", .subject = "Hi", .text = text}};
             p.writeTo(build);
         });
     },
     "RETURNAB.ZIP"},
    {"Hippo",
     [](MailEnvironment& env, const std::string& text) {
         return zipped(env, "TESTHIP.ZIP", [&](const fs::path& build) {
             HippoPacketBuilder p;
             p.areas = {{.name = "General"}};
             // Here a letter is tied to its area by name, not by number.
             p.letters = {
                 {.area = "General", .from = "Sam", .to = "All", .subject = "Hi", .text = text}};
             p.writeTo(build);
         });
     },
     "TESTHIP.hra"},
    {"Hudson",
     [](MailEnvironment& env, const std::string& text) {
         const fs::path base = env.path("base");
         fs::create_directories(base);
         HudsonBaseBuilder b;
         b.add({.board = 1, .subject = "Hi", .text = text});
         b.write(base);
         // The area's name comes from this list, not from the base: the 1 before "General" is the
         // board the letter was added to. The option must be set before the base is opened.
         env.dir().write("areas.hmb", "1 General 2:240/5\n");
         env.options().set(Opt::AreasHMB, env.path("areas.hmb").c_str());
         return base;
     },
     "hudson.col"},
    {"Bbbs",
     [](MailEnvironment& env, const std::string& text) {
         const fs::path base = env.path("base");
         fs::create_directories(base);
         BbbsBaseBuilder b;
         const int general = b.addArea({.name = "General"});
         BbbsLetter letter{.subject = "Hi"};
         // The builder takes kludges and text lines apart, so the text is split first. "\001CHRS:
         // IBMPC 2\nHi\n" gives the kludge "CHRS: IBMPC 2", without its \001, and the line "Hi".
         std::string rest = text;
         while (!rest.empty()) {
             const std::size_t end = rest.find('\n');
             std::string line = rest.substr(0, end);
             // After a final newline the rest is empty and the loop ends, so no empty line is
             // added. Without one, find() gives npos, substr() takes all that is left, and the
             // loop ends as well.
             rest = end == std::string::npos ? "" : rest.substr(end + 1);
             if (!line.empty() && line[0] == '\001')
                 letter.kludges.push_back(line.substr(1));
             else
                 letter.lines.push_back(line);
         }
         b.addLetter(general, letter);
         b.write(base);
         return base;
     },
     "bbbs.col"},
};

// Shared by the two parameterized suites and by the plain Blue Wave test at the end, so it knows
// nothing of a parameter.
class Utf8ReplyTest : public ::testing::Test {
  protected:
    Utf8ReplyTest() {
        // The tests run the real zip and unzip. With -j both ignore folder names, so the files lie
        // flat, and -o overwrites without asking.
        env_.options().set(Opt::zipUncompress, "unzip -o -j -qq");
        env_.options().set(Opt::zipCompress, "zip -j -q");
    }

    // Opens a packet of the packet directory, or a base.
    void open(const fs::path& service) {
        // openPacket() is given only a file name, openFile() the whole path. The parent folder
        // decides, so make must put packets directly into the packet directory.
        const bool packet = service.parent_path() == env_.path("packet");
        ASSERT_TRUE(packet ? env_.mgr().openPacket(service.filename().string())
                           : env_.mgr().openFile(service.string(), false))
            << env_.mgr().errorText();
    }

    // Starts at 1 because area 0 holds the replies. ASSERT macros need a void function, so a
    // missing area is recorded with ADD_FAILURE and 0 is returned.
    int generalArea() {
        AreaList& areas = env_.areas();
        for (int g = 1; g < areas.count(); ++g)
            if (areas.description(g) == "General") return g;
        ADD_FAILURE() << "no area General";
        return 0;
    }

    // Every byte the reply PACKET holds, its files one after the other.
    std::string unpackedBytes(const fs::path& packet) {
        const fs::path check = env_.path("check");
        // Emptied first, so that the bytes come from this packet alone.
        fs::remove_all(check);
        fs::create_directories(check);
        // The .col files of the bases are unpacked by the project's own extractor; all other reply
        // packets are zip archives, whatever their extension.
        const std::string unpack = packet.extension() == ".col"
                                       ? shellQuote(TSEXTRACT_BINARY) + " -x "
                                       : std::string("unzip -qq -o ");
        // The unpackers write into the current directory, hence the cd, and PACKET must be a path
        // that still holds after it. With /dev/null as input a prompt meets end of file instead of
        // blocking the test.
        ProcessResult x = runProcess("cd " + shellQuote(check.string()) + " && " + unpack +
                                     shellQuote(packet.string()) + " </dev/null");
        EXPECT_EQ(x.status, 0) << x.output;
        std::string bytes;
        // The files come in no particular order, so callers can search the bytes but not count on
        // offsets across files.
        for (const fs::directory_entry& entry : fs::directory_iterator(check))
            bytes += env_.dir().read(entry.path());
        return bytes;
    }

    static std::size_t occurrences(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // Moves on by one character after a hit, so overlapping matches count too.
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }

    MailEnvironment env_;
};

// The base already derives from testing::Test, so only WithParamInterface is added; TestWithParam
// would bring in a second Test base.
class FidoUtf8RepliesTest : public Utf8ReplyTest, public ::testing::WithParamInterface<FidoCase> {
  protected:
    std::string replyPacketBytes() {
        return unpackedBytes(env_.path("reply") / GetParam().replyPacket);
    }
};

// Runs the whole way: a labelled letter is read, a UTF-8 reply is added and stored, the packet's
// bytes are checked, and the reply is read back after a restart.
TEST_P(FidoUtf8RepliesTest, AHostWhoseLettersAreLabelledUtf8GetsUtf8Replies) {
    const fs::path service = GetParam().make(env_, "\001CHRS: UTF-8 4\nHello " + kWorld + "\n");
    // A failed ASSERT inside open() only leaves open(); this wrapper makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(open(service));
    const int general = generalArea();
    ReplyDriver* reply = env_.mgr().driverSet()->replyDriver();
    ASSERT_NE(reply, nullptr);
    {
        // The block ends the list's life before the reply is added.
        std::unique_ptr<LetterList> letters = env_.letters(general);
        ASSERT_EQ(letters->count(), 1);
        EXPECT_EQ(letters->text(), "\001CHRS: UTF-8 4\nHello " + kWorld);
    }
    // Has to hold before addReply() is called with true as its last argument, which hands the text
    // over as UTF-8.
    ASSERT_TRUE(reply->takesUtf8(general));

    const std::string text = kWorld + "\n";
    const std::string file = env_.writeWorkFile("reply-utf8", text);
    env_.areas().addReply(general, "J\xC3\xB6rg", "All", "Re: " + kWorld, 0, 0, nullptr,
                          std::nullopt, std::nullopt, file, static_cast<int>(text.size()), true);
    ASSERT_TRUE(env_.areas().storeReplyPacket());

    // One CHRS kludge, UTF-8's, on a line of its own before the text.
    const std::string stored = replyPacketBytes();
    // Searching for "CHRS:" alone also counts any other label, so a format that added its own
    // beside the UTF-8 one would give 2.
    EXPECT_EQ(occurrences(stored, "CHRS:"), 1u) << stored;
    const std::size_t kludge = stored.find("\001CHRS: UTF-8 4");
    ASSERT_NE(kludge, std::string::npos) << stored;
    // The kludge is 14 bytes long, \001 and 13 characters, so this is the byte right after it.
    // Formats end the line with CR or LF.
    const char end = stored[kludge + 14];
    EXPECT_TRUE(end == '\r' || end == '\n') << stored;
    // Searched from the kludge on, because the subject contains the same words and could stand
    // before it.
    EXPECT_NE(stored.find(kWorld, kludge), std::string::npos) << stored;

    // From here on nothing can come from memory: the reply has to be found in the stored packet.
    env_.restart();
    ASSERT_NO_FATAL_FAILURE(open(service));
    std::unique_ptr<LetterList> replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 1);
    EXPECT_EQ(replies->header(0).subject(), "Re: " + kWorld);
    // The text as written, behind its kludge where the format keeps kludges in the text;
    // Hudson's replies end with the origin line it adds.
    std::string back = replies->text();
    const std::string label = "\001CHRS: UTF-8 4\n";
    // rfind() with position 0 only tries the start of the string, so this asks whether the text
    // begins with the label.
    if (back.rfind(label, 0) == 0) back.erase(0, label.size());
    // The reply was written with a final newline and comes back without it, hence the comparison
    // with kWorld alone.
    EXPECT_TRUE(back == kWorld || back.rfind(kWorld + "\n * Origin: ", 0) == 0) << back;
    EXPECT_EQ(replies->header(0).textEncoding().kind, TextEncoding::Kind::Utf8);
}

// A reply written before any letter of the area was opened still learns the host's set: the
// area's first letter tells.
TEST_P(FidoUtf8RepliesTest, TheFirstLetterTellsBeforeAnyLetterIsRead) {
    // Both answers are tested in one environment. The restart at the end of each round lets the
    // next packet or base open in a new run.
    for (const bool labelled : {true, false}) {
        SCOPED_TRACE(labelled ? "UTF-8" : "IBMPC");
        const fs::path service =
            GetParam().make(env_, labelled ? "\001CHRS: UTF-8 4\nHello " + kWorld + "\n"
                                           : "\001CHRS: IBMPC 2\nHi\n");
        ASSERT_NO_FATAL_FAILURE(open(service));
        // No letter list is opened in this test, so the driver has to look at the area's first
        // letter by itself.
        ReplyDriver* reply = env_.mgr().driverSet()->replyDriver();
        ASSERT_NE(reply, nullptr);
        const int general = generalArea();
        EXPECT_EQ(reply->takesUtf8(general), labelled);
        // Asked again, the answer stays.
        EXPECT_EQ(reply->takesUtf8(general), labelled);
        env_.restart();
    }
}

TEST_P(FidoUtf8RepliesTest, WithoutUtf8LettersRepliesStayInTheConsoleSet) {
    const fs::path service = GetParam().make(env_, "\001CHRS: IBMPC 2\nHello\n");
    ASSERT_NO_FATAL_FAILURE(open(service));
    const int general = generalArea();
    ReplyDriver* reply = env_.mgr().driverSet()->replyDriver();
    ASSERT_NE(reply, nullptr);
    // Reads the letter first, so the answer below is given with its IBMPC label already seen.
    env_.letters(general)->text();
    EXPECT_FALSE(reply->takesUtf8(general));

    // \x81 and \xE1 are the ü and ß of code page 437. The literal is split because the "e" would
    // otherwise be read as another digit of the hex escape.
    const std::string text =
        "Gr\x81\xE1"
        "e\n";
    const std::string file = env_.writeWorkFile("reply-437", text);
    // The last argument is false: the bytes are in the console set and must be stored as they are.
    env_.areas().addReply(general, "Joe", "All", "Re: Hi", 0, 0, nullptr, std::nullopt,
                          std::nullopt, file, static_cast<int>(text.size()), false);
    ASSERT_TRUE(env_.areas().storeReplyPacket());
    const std::string stored = replyPacketBytes();
    EXPECT_EQ(stored.find("UTF-8"), std::string::npos) << stored;
    // The same single bytes must be in the packet, which shows that nothing converted them on the
    // way.
    EXPECT_NE(stored.find("Gr\x81\xE1"
                          "e"),
              std::string::npos)
        << stored;

    env_.restart();
    ASSERT_NO_FATAL_FAILURE(open(service));
    std::unique_ptr<LetterList> replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 1);
    // Only the start is compared, since a format may add lines after the text, as Hudson does with
    // its origin line.
    EXPECT_EQ(replies->text().rfind("Gr\x81\xE1"
                                    "e",
                                    0),
              0u);
    EXPECT_NE(replies->header(0).textEncoding().kind, TextEncoding::Kind::Utf8);
}

// The generator ends each test name with the format, such as FidoUtf8RepliesTest.<test>/Omen,
// rather than with a running number.
INSTANTIATE_TEST_SUITE_P(Formats, FidoUtf8RepliesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FidoCase>& param) {
                             return std::string(param.param.format);
                         });

// Internet areas of the packet formats keep the text as written: the host's gateway reads the
// CHRS kludge, so a reply there is UTF-8 and labelled so, whatever its letters carry.
struct InternetCase {
    // Serves as the test name's suffix too; the two Blue Wave entries therefore need different
    // names although they share a packet name.
    const char* format;
    // A packet with one Internet area "General" holding an unlabelled ASCII letter.
    std::function<fs::path(MailEnvironment& env)> make;
    const char* replyPacket;
};

void PrintTo(const InternetCase& c, std::ostream* os) {
    *os << c.format;
}

// The letters are plain ASCII without a CHRS kludge, so a yes from takesUtf8() can only come from
// the kind of area.
const InternetCase kInternetCases[] = {
    {"BlueWaveNewsgroup",
     [](MailEnvironment& env) {
         return zipped(env, "TESTBW.SU0", [&](const fs::path& build) {
             BlueWavePacketBuilder p;
             // The two last arguments make the difference to the Blue Wave entry of kCases, which
             // leaves them at their defaults.
             BlueWaveArea general = blueWaveArea("1", "GENERAL", "General", 0x21, 1);
             general.letters = {
                 {.from = "sam@example.org", .to = "All", .subject = "Hi", .text = "Hello\r"}};
             p.areas = {general};
             p.writeTo(build);
         });
     },
     "TESTBW.NEW"},
    {"BlueWaveEmail",
     [](MailEnvironment& env) {
         return zipped(env, "TESTBW.SU0", [&](const fs::path& build) {
             BlueWavePacketBuilder p;
             BlueWaveArea general = blueWaveArea("1", "EMAIL", "General", 0x31, 1);
             general.letters = {
                 {.from = "sam@example.org", .to = "Joe User", .subject = "Hi", .text = "Hello\r"}};
             p.areas = {general};
             p.writeTo(build);
         });
     },
     "TESTBW.NEW"},
    {"HippoInet",
     [](MailEnvironment& env) {
         return zipped(env, "TESTHIP.ZIP", [&](const fs::path& build) {
             HippoPacketBuilder p;
             // The status "inet" is what sets this area apart from the Hippo area in kCases.
             p.areas = {{.name = "General", .status = "inet"}};
             p.letters = {{.area = "General",
                           .from = "sam@example.org",
                           .to = "All",
                           .subject = "Hi",
                           .text = "Hello"}};
             p.writeTo(build);
         });
     },
     "TESTHIP.hra"},
};

// Adds no members; it exists because a TEST_P suite is bound to one parameter type and this one
// needs InternetCase.
class InternetAreaRepliesTest : public Utf8ReplyTest,
                                public ::testing::WithParamInterface<InternetCase> {};

TEST_P(InternetAreaRepliesTest, RepliesAreUtf8LabelledWithTheChrsKludge) {
    const InternetCase& c = GetParam();
    const fs::path service = c.make(env_);
    ASSERT_NO_FATAL_FAILURE(open(service));
    const int general = generalArea();
    ReplyDriver* reply = env_.mgr().driverSet()->replyDriver();
    ASSERT_NE(reply, nullptr);
    // Asked before a letter is read, and true although the letter has no label.
    ASSERT_TRUE(reply->takesUtf8(general));

    const std::string text = kWorld + "\n";
    const std::string file = env_.writeWorkFile("reply-utf8", text);
    NetAddress address;
    address.set(std::string_view("sam@example.org"));
    // Only a netmail area gets the address; for the others addReply() is passed a null pointer, as
    // in the tests above.
    const bool mail = env_.areas().header(general).isNetmail();
    env_.areas().addReply(general, "J\xC3\xB6rg", "Sam", "Re: " + kWorld, 0, 0,
                          mail ? &address : nullptr, std::nullopt, std::nullopt, file,
                          static_cast<int>(text.size()), true);
    ASSERT_TRUE(env_.areas().storeReplyPacket());

    const fs::path packet = env_.path("reply") / c.replyPacket;
    const std::string stored = unpackedBytes(packet);
    // The label must be added exactly once, even though the host's own letter carries none.
    EXPECT_EQ(occurrences(stored, "CHRS:"), 1u) << stored;
    const std::size_t kludge = stored.find("\001CHRS: UTF-8 4");
    ASSERT_NE(kludge, std::string::npos) << stored;
    EXPECT_NE(stored.find(kWorld, kludge), std::string::npos) << stored;

    env_.restart();
    ASSERT_NO_FATAL_FAILURE(open(service));
    std::unique_ptr<LetterList> replies = env_.letters(0);
    ASSERT_EQ(replies->count(), 1);
    EXPECT_EQ(replies->header(0).subject(), "Re: " + kWorld);
    // Searched rather than compared, so a kludge before the text or lines after it do not matter.
    EXPECT_NE(replies->text().find(kWorld), std::string::npos) << replies->text();
    EXPECT_EQ(replies->header(0).textEncoding().kind, TextEncoding::Kind::Utf8);
}

// A Blue Wave door that takes only 7-bit text in an area gets no UTF-8 there, Internet area or
// labelled letters.
TEST_F(Utf8ReplyTest, BlueWaveAreasWithoutHighBitsTakeNoUtf8) {
    const fs::path service = zipped(env_, "TESTBW.SU0", [&](const fs::path& build) {
        BlueWavePacketBuilder p;
        // 0x221 is the newsgroup entry's 0x21 with the bit 0x200 added. The area is otherwise an
        // Internet area and its letter is labelled UTF-8, so two reasons for UTF-8 are present and
        // the bit must outweigh both.
        BlueWaveArea general = blueWaveArea("1", "GENERAL", "General", 0x221, 1);
        general.letters = {{.from = "sam@example.org",
                            .to = "All",
                            .subject = "Hi",
                            .text = "\001CHRS: UTF-8 4\rHello " + withCr(kWorld) + "\r"}};
        p.areas = {general};
        p.writeTo(build);
    });
    ASSERT_NO_FATAL_FAILURE(open(service));
    const int general = generalArea();
    ReplyDriver* reply = env_.mgr().driverSet()->replyDriver();
    ASSERT_NE(reply, nullptr);
    // Asked before and after the letter is read: seeing its UTF-8 label must not turn the answer
    // into yes.
    EXPECT_FALSE(reply->takesUtf8(general));
    env_.letters(general)->text();
    EXPECT_FALSE(reply->takesUtf8(general));
}

// The prefix "Formats" can be used again because the suite's name differs.
INSTANTIATE_TEST_SUITE_P(Formats, InternetAreaRepliesTest, ::testing::ValuesIn(kInternetCases),
                         [](const ::testing::TestParamInfo<InternetCase>& param) {
                             return std::string(param.param.format);
                         });

}  // namespace
}  // namespace tessa::test
