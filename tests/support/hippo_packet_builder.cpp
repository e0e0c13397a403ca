// Builds small Hippo packets and reply files for tests.
#include "tests/support/hippo_packet_builder.h"

#include <fstream>

namespace tessa::test {
namespace {

// Writes Hippo packets and reply blocks as text lines with CR LF ends. A block opens with a
// Command line, goes on with named fields and closes with a Lines count followed by that many
// lines of text. dataBytes joins the optional info block and the letters, and writeTo saves them;
// the two functions for replies return one block each, which the caller puts into a file.
std::string line(const std::string& text) {
    return text + "\r\n";
}

// TEXT with CR LF line ends and a final line end, and the number of its lines.
std::string textLines(const std::string& text, int& count) {
    std::string out;
    count = 0;
    std::string body = text;
    // Empty text stays empty with a count of 0, while "a\nb" becomes two lines, both ended. Line
    // ends should come in as a bare LF, since a CR already there is kept and gets another.
    if (!body.empty() && body.back() != '\n') body += '\n';
    for (char c : body) {
        if (c == '\n') {
            out += '\r';
            ++count;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string HippoPacketBuilder::letterBytes(const HippoTestLetter& l) {
    std::string bytes = line("Command: Message");
    // toFirst only moves the To line ahead of the others; the letter has one either way.
    if (l.toFirst) bytes += line("To: " + l.to);
    if (!l.area.empty()) bytes += line("Area: " + l.area);
    if (!l.status.empty()) bytes += line("Status: " + l.status);
    bytes += line("Number: " + std::to_string(l.number));
    if (l.reply) bytes += line("Reply: " + std::to_string(l.reply));
    bytes += line("From: " + l.from);
    if (!l.toFirst) bytes += line("To: " + l.to);
    bytes += line("Subject: " + l.subject);
    bytes += line("Date: " + l.date);
    int count = 0;
    // Must run before the Lines field is put together, as it sets the count.
    std::string text = textLines(l.text, count);
    return bytes + line("Lines: " + std::to_string(count)) + text;
}

std::string HippoPacketBuilder::dataBytes() const {
    std::string bytes;
    if (withInfo) {
        bytes += line("Command: Info");
        bytes += line("System: " + systemName);
        bytes += line("SysOp: " + sysopName);
        bytes += line("Address: " + address);
        bytes += line("Address: 9:9/9");
        for (const HippoTestArea& a : areas) {
            bytes += line("Area: " + a.name);
            // Status and Access carry no area name, so they have to follow the Area line they
            // belong to.
            if (!a.status.empty()) bytes += line("Status: " + a.status);
            bytes += line("Access: " + a.access);
        }
        bytes += line("Lines: 0");
    }
    for (const HippoTestLetter& l : letters) bytes += letterBytes(l);
    return bytes;
}

void HippoPacketBuilder::writeTo(const std::filesystem::path& directory,
                                 const std::string& name) const {
    std::ofstream out(directory / name, std::ios::binary);
    out << dataBytes();
}

std::string hippoPostBlock(const HippoTestPost& p) {
    std::string bytes = line("Command: Post");
    // A field that is set but empty still gets its line, unlike the empty area or status of a
    // letter.
    if (p.area) bytes += line("Area: " + *p.area);
    if (p.isPrivate) bytes += line("Status: Private");
    if (p.reply) bytes += line("Reply: " + std::to_string(p.reply));
    if (p.subject) bytes += line("Subject: " + *p.subject);
    if (p.to) bytes += line("To: " + *p.to);
    if (p.destination) bytes += line("Destination: " + *p.destination);
    int count = 0;
    std::string text = textLines(p.text, count);
    return bytes + line("Lines: " + std::to_string(count)) + text;
}

std::string hippoSubscriptionBlock(const std::string& command,
                                   const std::vector<std::string>& areas) {
    std::string bytes = line("Command: " + command);
    for (const std::string& a : areas) bytes += line("Area: " + a);
    return bytes + line("Lines: 0");
}

}  // namespace tessa::test
