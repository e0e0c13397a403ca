// The files of a SOUP reply packet as bytes: REPLIES lines, reply message files with their
// length prefix, and the replies read back out of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {
class Options;
}

namespace tessa::soup {

// One usable line of REPLIES.
struct RepliesLine {
    std::string prefix;  // base name of the message file, as written in the line
    bool mail = false;   // kind "mail" (else "news")
    char messageType = 0;
};

// The usable lines of REPLIES: the kind exactly "mail" or "news", an encoding beginning with
// 'u', 'm', 'b' or 'B'; other lines are skipped.
std::vector<RepliesLine> parseRepliesFile(std::string_view bytes);

// The REPLIES line of reply N (from 0): "R%07d", TAB, "mail" or "news", TAB, "bn" or "Bn".
std::string repliesLine(int n, bool mail);

// The base name of reply N's message file, "R%07d".
std::string replyPrefix(int n);

// The fields of a reply as it goes into a message file.
struct OutgoingReply {
    bool mail = false;
    std::string from;
    std::string to;  // recipient name (mail) or newsgroups (news)
    std::string subject;
    std::string date;
    std::optional<std::string> references;
    std::string address;  // recipient address (mail)
    bool utf8 = false;    // fields and text are UTF-8, else ISO-8859-1
};

// The message file of reply N: a 4-byte big-endian length, the Internet header and TEXT,
// quoted-printable when TEXT has 8-bit bytes and QP is set; the header follows OPTIONS. Nothing
// when the header cannot be made (no BareEmailAddress).
std::optional<std::string> replyMessageFile(const Options& options, const OutgoingReply& reply,
                                            int n, std::string_view text, bool qp);

// A reply read back from a message of a reply packet.
struct IncomingReply {
    std::string from;  // name, and " <address>" when the header gives one
    std::string to;
    std::string subject;
    std::string date;
    std::optional<std::string> references;
    std::optional<std::string> newsgroups;  // news: "" when the header has none
    std::optional<std::string> address;     // mail: the recipient's address
    bool latin1 = true;
    bool utf8 = false;  // the header labels the text UTF-8
    std::string text;
};

// Reads the reply in MESSAGE (one message of a reply message file): its header and text, the
// text decoded from quoted-printable when the header says so. LATIN1 is where the flag starts.
IncomingReply parseReplyMessage(std::string_view message, bool mail, bool latin1);

}  // namespace tessa::soup
