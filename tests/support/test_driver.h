// A small in-memory format for tests of the mail core: areas and letters come from a
// TestService that the test fills, statuses go to a status file in the service directory,
// replies to a reply file packed by a FakePacker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/driver_set.h"
#include "core/packet_driver.h"
#include "core/reply_driver.h"
#include "core/reply_packer.h"

namespace tessa::test {

// The file whose presence in a service directory makes it a test service.
inline constexpr const char* TEST_MARKER = "test.svc";
// The reply file the reply driver writes into upwork, and its reply packet's extension.
inline constexpr const char* TEST_REPLY_FILE = "replies.txt";

struct TestLetter {
    std::string from;
    std::string to;
    std::string subject;
    std::string text;
    int msgNumber = 0;
    int attributes = 0;
    bool personal = false;  // initStatuses gives it STATUS_PERSONAL
    std::string date = "1 Jan 26  12:00:00";
    int replyTo = 0;
    std::optional<std::string> references = std::nullopt;
};

struct TestArea {
    std::string number;
    std::string tag;
    std::string description;
    int flags = 0;
    std::vector<TestLetter> letters;
};

// What the next test driver pair serves. Area 0 may be a personal area (AREA_PERSONAL); its
// letters are copies of the source letters named in personalLetters.
struct TestService {
    std::vector<TestArea> areas;
    std::vector<std::pair<int, int>> personalLetters;  // {driver-local area, index}
    int supported = 0xF07;
    std::string baseName = "test";
    bool latin1 = false;
    bool utf8Replies = false;  // the reply driver takes UTF-8 replies
    bool offlineConfig = false;
    std::vector<std::string> bulletins;
    std::optional<std::string> openFailure;       // text the main driver's open returns
    std::optional<std::string> replyOpenFailure;  // text the reply driver's open returns
    // writeStatuses answers this instead of writing, when set ("!" refuses, "" nothing to add).
    std::optional<std::string> statusAnswer;
    bool statusWriteFails = false;   // writeStatuses returns nothing
    bool reshapeStatusRows = false;  // readStatuses resizes every row (a faulty driver)
    bool writeRepliesFails = false;  // writeReplies fails after writing part of its file
    // Offline configuration the reply packet asks for: descriptions to mark AREA_ADD.
    std::vector<std::string> offlineAdds;
};

// The service the test drivers serve; tests fill it before opening.
TestService& testService();

// Recognises a directory that holds TEST_MARKER.
bool recognizeTest(const DirList& listing, const Options& options);
// The test driver pair.
DriverPair makeTestDrivers(const DriverContext& context);

// A reply held by the test reply driver.
struct TestReply {
    std::string from;
    std::string to;
    std::string subject;
    int area = 0;  // global area
    int replyTo = 0;
    std::string textFile;
    int length = 0;
    int attributes = 0;  // kept in memory only, not in the reply file
};

// Packs every regular file of the current directory into one file ("name\nsize\nbytes" per
// file) and unpacks it again. Failures can be injected.
class FakePacker : public ReplyPacker {
  public:
    bool packReplies(const std::string& path) override;
    bool unpackReplies(const std::string& path, const std::string& directory) override;

    bool failPack = false;      // report failure
    bool leavePartial = false;  // with failPack: leave a partial file at the path first
    bool lieAboutPack = false;  // report success without writing anything
    int packCalls = 0;
    int unpackCalls = 0;
    std::vector<std::string> lastPacked;  // names of the files packed by the last call
};

}  // namespace tessa::test
