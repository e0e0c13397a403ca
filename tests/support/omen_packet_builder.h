// Builds small OMEN packets (system, bnames, info and newmsg files) and OMEN reply packet
// files for tests, written from the record layouts independently of the reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessa::test {

struct OmenTestArea {
    int number = 0;
    int flags = 0x41;  // selected, writable
    std::string name = {};
    std::optional<std::string> description = {};  // bnames line "name:description"; none: no ':'
    std::optional<int> nameLength = {};           // overrides the stored length byte, for damage
};

struct OmenTestLetter {
    int area = 0;
    int msgNumber = 1;
    std::string date = "12 Mar 97 10:20";
    int replyTo = 0;
    int nextReply = 0;
    std::string status = {};  // the second group in parentheses, e.g. "PR"
    std::string from = {};
    std::string to = {};
    std::optional<std::string> address = {};  // " From: (address)" behind the recipient
    std::string subject = {};
    std::string text = {};                      // LF line ends; stored with CR LF
    std::optional<std::string> rawHeader = {};  // replaces the whole header line (without CR LF)
    bool endOfText = true;                      // an ETX byte ends the text
};

class OmenPacketBuilder {
  public:
    std::string id = "AB";  // system identifier: SYSTEMAB.BBS, NEWMSGAB.TXT, ...
    std::string systemName = "Tessaron Test BBS";
    std::optional<int> systemNameLength;  // overrides the stored length byte
    std::vector<OmenTestArea> areas;
    std::vector<OmenTestLetter> letters;
    std::vector<std::string> infoLines = {"SYSOP:Sam Sysop"};
    bool withBnames = true;
    bool withInfo = true;

    std::string systemBytes() const;
    std::string bnamesBytes() const;
    std::string infoBytes() const;
    std::string newmsgBytes() const;
    static std::string letterBytes(const OmenTestLetter& letter);

    // Writes the packet files into DIRECTORY.
    void writeTo(const std::filesystem::path& directory) const;
};

// One record of a reply header file, as a host reads it.
struct OmenTestReply {
    int flags = 1;
    int area = 0;
    std::uint32_t replyTo = 0;
    std::string to;
    std::string subject;
    int zone = 0, net = 0, node = 0;
    int netFlags = 0;
    std::string alias;
    // Stored length bytes that differ from the texts, for damage.
    std::optional<int> toLength, subjectLength, aliasLength;
};

// The 150 bytes of REPLY.
std::string omenReplyRecord(const OmenTestReply& reply);

// The fields of a 150-byte reply header record.
OmenTestReply parseOmenReplyRecord(const std::string& record);

}  // namespace tessa::test
