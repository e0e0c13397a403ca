// Builds Unix mailboxes for tests.
#include "tests/support/mbox_builder.h"

namespace tessa::test {
namespace {

// Letters are appended to one growing text, each as a "From " line, headers, an empty line and a
// body. They are composed with LF and converted to the mailbox's line end, whereas raw bytes go in
// unchanged. Settings affect only letters added after them.
bool isQuotedFrom(const std::string& line, std::size_t& arrows) {
    arrows = 0;
    while (arrows < line.size() && line[arrows] == '>') ++arrows;
    return line.compare(arrows, 5, "From ") == 0;
}

}  // namespace

std::string MboxBuilder::quoteBody(const std::string& body, Quoting q) {
    if (q == Quoting::None) return body;
    std::string out;
    std::size_t pos = 0;
    // The last line has no LF, so the loop also runs at pos == size; a body ending in LF yields an
    // empty last piece and gains nothing.
    while (pos <= body.size()) {
        std::size_t end = body.find('\n', pos);
        if (end == std::string::npos) end = body.size();
        const std::string line = body.substr(pos, end - pos);
        std::size_t arrows = 0;
        // Mboxo quotes only a bare "From ", Mboxrd also lines already quoted: ">From " becomes
        // ">>From ", so removing one arrow restores it.
        if (isQuotedFrom(line, arrows) && (arrows == 0 || q == Quoting::Mboxrd)) out += '>';
        out += line;
        if (end < body.size()) out += '\n';
        pos = end + 1;
    }
    return out;
}

std::string MboxBuilder::convert(const std::string& lfText) const {
    if (eol_ == "\n") return lfText;
    std::string out;
    for (const char c : lfText) {
        if (c == '\n') {
            out += eol_;
        } else {
            out += c;
        }
    }
    return out;
}

MboxBuilder& MboxBuilder::add(const MboxLetter& letter) {
    // The body's own last line end belongs to it (and to its Content-Length); the empty line
    // after it separates the letter from the next "From " line.
    std::string body =
        convert((contentLength_ ? letter.body : quoteBody(letter.body, quoting_)) + "\n");
    std::string text = letter.fromLine + "\n";
    for (const std::string& h : letter.headers) text += h + "\n";
    if (contentLength_) text += "Content-Length: " + std::to_string(body.size()) + "\n";
    if (letter.emptyLine) text += "\n";
    text_ += convert(text) + body + convert("\n");
    return *this;
}

MboxBuilder& MboxBuilder::add(const std::string& from, const std::string& subject,
                              const std::string& body, const std::string& status,
                              const std::string& xStatus) {
    MboxLetter letter;
    letter.headers.push_back("From: " + from);
    letter.headers.push_back("Subject: " + subject);
    letter.headers.push_back("Date: Mon, 6 Jan 2003 10:00:00 +0000");
    if (!status.empty()) letter.headers.push_back("Status: " + status);
    if (!xStatus.empty()) letter.headers.push_back("X-Status: " + xStatus);
    letter.body = body;
    return add(letter);
}

}  // namespace tessa::test
