// Builds small Hippo packets (the ".hd" data file) and reply files for tests, written from the
// block syntax independently of the reader.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessa::test {

struct HippoTestArea {
    std::string name = {};
    std::string status = {};  // the words of its "Status:" line; none when empty
    std::string access = "Read,Write,Member";
};

struct HippoTestLetter {
    std::string area = {};  // no "Area: " line when empty
    std::string status = {};
    int number = 1;
    int reply = 0;
    std::string from = {};
    std::string to = {};
    std::string subject = {};
    std::string date = "19970315142501";
    std::string text = {};  // LF line ends, stored with CR LF; a final LF is added when missing
    bool toFirst = false;   // the "To: " line comes before the "Area: " line
};

class HippoPacketBuilder {
  public:
    std::string systemName = "Hippo Test BBS";
    std::string sysopName = "Sam Sysop";
    std::string address = "2:240/5 (the user's point)";
    bool withInfo = true;
    std::vector<HippoTestArea> areas;
    std::vector<HippoTestLetter> letters;

    std::string dataBytes() const;
    static std::string letterBytes(const HippoTestLetter& letter);
    // Writes the data file NAME into DIRECTORY.
    void writeTo(const std::filesystem::path& directory,
                 const std::string& name = "TESTHIP.HD") const;
};

// A Post block of a reply file as a host writes it; unset fields have no line.
struct HippoTestPost {
    std::optional<std::string> area = {};
    bool isPrivate = false;
    int reply = 0;
    std::optional<std::string> subject = {};
    std::optional<std::string> to = {};
    std::optional<std::string> destination = {};
    std::string text = {};  // LF line ends; each line counted
};
std::string hippoPostBlock(const HippoTestPost& post);
// A "Join" or "Resign" block naming AREAS.
std::string hippoSubscriptionBlock(const std::string& command,
                                   const std::vector<std::string>& areas);

}  // namespace tessa::test
