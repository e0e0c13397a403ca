// Internet letter headers: reading them (copied or as views), writing the header of an outgoing
// letter with its encoded words, Message-IDs and RFC 822 dates.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tessa {

class Options;

// Longest Internet header line (a logical line with its continuations) that is kept; the rest of
// a longer line is read and dropped.
inline constexpr std::size_t MAX_HEADER_LINE = 64 * 1024;

// Longest line readLongLine keeps; the rest of a longer line is read and dropped.
inline constexpr std::size_t MAX_LONG_LINE = 64 * 1024;

// The fields of an Internet letter's header; absent fields are empty optionals.
struct InternetHeader {
    std::optional<std::string> messageId, fromName, fromAddress, replyTo, toName, toAddress,
        subject, date, newsgroups, followupTo, references, inReplyTo;
    bool quotedPrintable = false;
    // Complete physical lines read before the empty line that ends the header.
    int lines = 0;
    // Bytes consumed, the empty line included.
    std::size_t length = 0;
};

// Parses the Internet header at the start of BYTES (its fields copied).
// A Content-Type charset sets LATIN1.
InternetHeader parseInternetHeader(std::string_view bytes, bool& latin1);

// The fields of an Internet header as views into the text they were read from. An address
// field read without an address holds an empty view, which stands for an absent field.
struct InternetHeaderView {
    std::optional<std::string_view> messageId, fromName, fromAddress, replyTo, toName, toAddress,
        subject, date, newsgroups, followupTo, references, inReplyTo;
    bool quotedPrintable = false;
};

// Parses the Internet header at the start of BYTES as parseInternetHeader does, without
// copying each field: FIELDS' views point into BYTES, or into STORAGE for fields continued on
// further lines, which STORAGE receives joined; both must outlive the views. For readers of
// many letters, which reuse STORAGE.
void parseInternetHeader(std::string_view bytes, InternetHeaderView& fields, std::string& storage,
                         bool& latin1);

// The header form of TEXT, as writeEncodedWords writes it.
std::string encodeWords(std::string_view text);

// TIME (now when omitted) in local time as "%a, %d %b %Y %H:%M:%S +hhmm" (RFC 822 zone).
std::string rfc822Date(std::time_t time = std::time(nullptr));

// One line of FILE of any length with its line end (at most MAX_LONG_LINE bytes are kept);
// at the end of the file what was read, nothing when nothing was.
std::optional<std::string> readLongLine(std::FILE* file);

// "%08lx.%08lx.ts%03x" of the current time, a random number and N & 0xFFF.
std::string newMessageId(int n);

// Writes TEXT to FILE as header text: from the word holding the first 8-bit byte on, as
// ISO-8859-1 quoted encoded words, folded before 76 characters. False on a write error.
bool writeEncodedWords(std::FILE* file, std::string_view text);

// The header of an outgoing Internet letter: Message-ID (domain of BareEmailAddress), From,
// Newsgroups (news) or To (mail), Subject, Date, the REFERENCES (as References in news; in
// mail In-Reply-To with the last identifier, and References with them all when there are
// several), the MIME lines (MIMEBody when EIGHTBIT, else 7bit; the body in CHARSET),
// Organization (news), X-Newsreader or X-Mailer, and an empty line. With CHARSET "UTF-8"
// the names and the subject are UTF-8 and become UTF-8 encoded words, else ISO-8859-1 ones.
// The options named are those of OPTIONS (OmitSystem too, for the version text). Nothing when
// BareEmailAddress is unset or has no "@".
std::optional<std::string> internetHeaderText(const Options& options, bool mail, int n,
                                              std::string_view from, std::string_view to,
                                              std::string_view subject, std::string_view date,
                                              const char* references, std::string_view toAddress,
                                              bool eightBit,
                                              std::string_view charset = "ISO-8859-1");
// Writes internetHeaderText to FILE. False when it has none or a write fails; then nothing
// has been written.
bool writeInternetHeader(std::FILE* file, const Options& options, bool mail, int n,
                         std::string_view from, std::string_view to, std::string_view subject,
                         std::string_view date, const char* references, std::string_view toAddress,
                         bool eightBit, std::string_view charset = "ISO-8859-1");

}  // namespace tessa
