// The DriverToolkit: work that several formats share (status files, bulletins, kludge lines,
// quoted-printable, Internet headers, Message-IDs, netmail addresses in subjects).
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

#include "text/charset.h"
#include "text/letter_charset.h"

namespace tessa {

// Longest Internet header line (a logical line with its continuations) that is kept; the rest of
// a longer line is read and dropped.
inline constexpr std::size_t MAX_HEADER_LINE = 64 * 1024;

// Longest line readLongLine keeps; the rest of a longer line is read and dropped.
inline constexpr std::size_t MAX_LONG_LINE = 64 * 1024;

// Netmail attribute bits that prefix characters of a subject set.
inline constexpr int NETMAIL_CRASH = 0x2;
inline constexpr int NETMAIL_FILE = 0x10;
inline constexpr int NETMAIL_KILL_SENT = 0x80;
inline constexpr int NETMAIL_HOLD = 0x200;
inline constexpr int NETMAIL_FILE_REQUEST = 0x800;

// One letter in a list of personal letters: driver-local area and letter index.
struct AreaLetter {
    int area;
    int letter;
};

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

// Parses the Internet header at the start of BYTES (the parse behind readInternetHeader).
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

// The status words of TABLE's areas from FIRSTAREA on, two bytes per letter, low byte first.
std::string statusFileBytes(std::span<const std::vector<int>> table, int firstArea);

// Fills TABLE's areas from FIRSTAREA on from the bytes of a status file; when BYTES end early the
// remaining letters get the last word read (0 before any).
void applyStatusFile(std::span<std::vector<int>> table, int firstArea, std::string_view bytes);

// The quoted-printable form of TEXT, as writeQuotedPrintable writes it.
std::string encodeQuotedPrintable(std::string_view text);

// The header form of TEXT, as writeEncodedWords writes it.
std::string encodeWords(std::string_view text);

// What parseNetmailAddress found, before it is stored in an address.
struct NetmailParse {
    int prefix = 0;            // attribute bits of the prefix characters
    std::string rest;          // the text behind them
    std::string retry;         // "zone:" and the rest, when the rest is not numeric; else empty
    bool restNumeric = false;  // the rest reads as zone:net/node[.point]
    bool retryNumeric = false;
};
NetmailParse scanNetmailAddress(std::string_view text, unsigned zone);

// Helpers several formats share.
class DriverToolkit {
  public:
    // The charset helpers, offered here to the drivers.
    static void findCharsetKludge(std::string_view text, char marker, bool& latin1) {
        tessa::findCharsetKludge(text, marker, latin1);
    }

    // Every letter of TABLE's areas from FIRSTAREA on gets STATUS_PERSONAL when it is the next
    // entry of PERSONAL (which is in area and letter order), else 0.
    static void initStatusesFromList(std::span<std::vector<int>> table, int firstArea,
                                     std::span<const AreaLetter> personal);

    // Reads the first file of the service directory LISTING that matches PATTERN (".xti") into
    // TABLE from FIRSTAREA on. False when there is no such file or it cannot be read; the driver
    // then runs its initStatuses. LISTING is the service's directory listing (collect, open).
    template <class Listing>
    static bool readStatusFile(std::span<std::vector<int>> table, int firstArea,
                               const Listing& listing, std::string_view pattern) {
        auto file = listing.open(pattern, "rb");
        return file && readStatusStream(table, firstArea, file.get());
    }

    // Reads the status words for TABLE from FILE (readStatusFile once the file is open). Reads
    // no more than the table needs; false on a read error.
    static bool readStatusStream(std::span<std::vector<int>> table, int firstArea, std::FILE* file);

    // Writes "%.8s%s" of BASE and ".xti" (or nothing, without XTI) in the current directory with
    // the status words of TABLE from FIRSTAREA on. The file is written under a temporary name and
    // renamed over the old one, so a failed write keeps the old file and a link at the name is
    // replaced, not followed. The name written, or nothing when any step fails.
    static Result<std::string> writeStatusFile(std::span<const std::vector<int>> table,
                                               int firstArea, std::string_view base, bool xti);

    // The position of the first digit of the address in parentheses of the "\n * Origin: " line
    // of TEXT (the last "(" of that line); nothing when there is no such line, "(" or digit.
    static std::optional<std::size_t> findOrigin(std::string_view text);

    // TIME in local time as "%d %b %y  %H:%M:%S", the Fidonet date.
    static std::string formatDate(std::time_t time);

    // TIME (now when omitted) in local time as "%a, %d %b %Y %H:%M:%S +hhmm" (RFC 822 zone).
    static std::string rfc822Date(std::time_t time = std::time(nullptr));

    // The bulletin files of the service directory LISTING: the files matching each of NAMES (an
    // empty name is skipped), then with bit 1 of WHICH "blt-*" and "session.txt", with bit 0
    // "newfiles.*"; each file once, in that order.
    template <class Listing>
    static std::vector<std::string> bulletinFiles(const Listing& listing,
                                                  std::span<const std::string> names, int which) {
        std::vector<std::string> files;
        for (const std::string& name : names)
            if (!name.empty()) listing.collect(files, name);
        if (which & 2) {
            listing.collect(files, "blt-*");
            listing.collect(files, "session.txt");
        }
        if (which & 1) listing.collect(files, "newfiles.*");
        return files;
    }

    // Decodes quoted-printable TEXT in place: soft line breaks go, "=XX" becomes its byte ("=00"
    // keeps the "="), kludge lines (byte 1) stay as they are.
    static void decodeQuotedPrintable(std::string& text);

    // Writes TEXT to FILE as quoted-printable (8-bit bytes and "=" as "=XX", soft breaks after
    // 72 characters). False at the first write error.
    static bool writeQuotedPrintable(std::FILE* file, std::string_view text);

    // One line of FILE of any length with its line end (at most MAX_LONG_LINE bytes are kept);
    // at the end of the file what was read, nothing when nothing was.
    static std::optional<std::string> readLongLine(std::FILE* file);

    // "%08lx.%08lx.ts%03x" of the current time, a random number and N & 0xFFF.
    static std::string newMessageId(int n);

    // Writes TEXT to FILE as header text: from the word holding the first 8-bit byte on, as
    // ISO-8859-1 quoted encoded words, folded before 76 characters. False on a write error.
    static bool writeEncodedWords(std::FILE* file, std::string_view text);

    // The header of an outgoing Internet letter: Message-ID (domain of BareEmailAddress), From,
    // Newsgroups (news) or To (mail), Subject, Date, the REFERENCES (as References in news; in
    // mail In-Reply-To with the last identifier, and References with them all when there are
    // several), the MIME lines (MIMEBody when EIGHTBIT, else 7bit; the body in CHARSET),
    // Organization (news), X-Newsreader or X-Mailer, and an empty line. With CHARSET "UTF-8"
    // the names and the subject are UTF-8 and become UTF-8 encoded words, else ISO-8859-1 ones.
    // Nothing when BareEmailAddress is unset or has no "@".
    static std::optional<std::string> internetHeaderText(
        bool mail, int n, std::string_view from, std::string_view to, std::string_view subject,
        std::string_view date, const char* references, std::string_view toAddress, bool eightBit,
        std::string_view charset = "ISO-8859-1");
    // Writes internetHeaderText to FILE. False when it has none or a write fails; then nothing
    // has been written.
    static bool writeInternetHeader(std::FILE* file, bool mail, int n, std::string_view from,
                                    std::string_view to, std::string_view subject,
                                    std::string_view date, const char* references,
                                    std::string_view toAddress, bool eightBit,
                                    std::string_view charset = "ISO-8859-1");

    // Reads prefix characters of TEXT ("!" Crash, "-" Hold, "/" K/Sent, "<" F/Req, ">" w/File)
    // and stores the rest in ADDRESS (its set(text) reads zone:net/node.point). When the rest is
    // not numeric and ZONE is not 0 the rest is tried again behind "ZONE:"; when that fails too
    // ADDRESS is cleared and ATTRIBUTES stay, else the prefix bits are added to ATTRIBUTES.
    template <class Address>
    static void parseNetmailAddress(std::string_view text, unsigned zone, Address& address,
                                    int& attributes) {
        NetmailParse parse = scanNetmailAddress(text, zone);
        address.set(std::string_view(parse.rest));
        if (!parse.restNumeric && zone != 0) {
            address.set(std::string_view(parse.retry));
            if (!parse.retryNumeric) {
                address.set(static_cast<const char*>(nullptr));
                return;
            }
        }
        attributes |= parse.prefix;
    }
};

}  // namespace tessa
