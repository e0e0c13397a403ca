// Builds Unix mailboxes for tests: letters with headers and bodies, in a chosen line-end style.
#pragma once

#include <string>
#include <vector>

namespace tessa::test {

// One letter as the builder writes it.
struct MboxLetter {
    std::string fromLine = "From sender@example.org Mon Jan  6 10:00:00 2003";
    std::vector<std::string> headers;  // "Name: value" lines, written in this order
    std::string body;                  // lines separated by '\n', no final line end; each '\n'
                                       // becomes the mailbox's line end
    bool emptyLine = true;             // write the empty line that ends the header
};

// Builds a mailbox text letter by letter.
class MboxBuilder {
  public:
    enum class Quoting { None, Mboxo, Mboxrd };

    // LINE_END is "\n", "\r\n" or "\r".
    explicit MboxBuilder(std::string lineEnd = "\n") : eol_(std::move(lineEnd)) {}

    // Quoting applied to body lines beginning "From " (and, for Mboxrd, ">...From ").
    MboxBuilder& quoting(Quoting q) {
        quoting_ = q;
        return *this;
    }
    // Adds a Content-Length header holding the body's size in bytes to the following letters.
    MboxBuilder& contentLength(bool on) {
        contentLength_ = on;
        return *this;
    }
    // Appends a letter with the given headers and body.
    MboxBuilder& add(const MboxLetter& letter);
    // Appends a plain letter: From, Subject and optional Status lines, and a body.
    MboxBuilder& add(const std::string& from, const std::string& subject, const std::string& body,
                     const std::string& status = "", const std::string& xStatus = "");
    // Appends raw bytes (for junk before the first letter or damaged tails).
    MboxBuilder& raw(const std::string& bytes) {
        text_ += bytes;
        return *this;
    }

    const std::string& text() const { return text_; }

    // BODY with its "From " lines quoted as the quoting style Q writes them.
    static std::string quoteBody(const std::string& body, Quoting q);

  private:
    std::string convert(const std::string& lfText) const;

    std::string eol_;
    Quoting quoting_ = Quoting::Mboxrd;
    bool contentLength_ = false;
    std::string text_;
};

}  // namespace tessa::test
