// Internet letter headers: reading them (copied or as views), writing the header of an outgoing
// letter with its encoded words, Message-IDs and RFC 822 dates.
#include "text/internet_header.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/options.h"
#include "app/platform.h"

#include "text/charset.h"
#include "text/letter_charset.h"
#include "text/mime.h"
#include "text/mime_writer.h"
#include "text/quoted_printable.h"

namespace tessa {
namespace {

// English names, whatever the locale: Fidonet and RFC 822 dates are read by other programs.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

// TEXT without one trailing line feed and a carriage return before it.
std::string_view withoutLineEnd(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

bool writeAll(std::FILE* file, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Characters that must not stand unescaped in an encoded word of a phrase (RFC 2047, 5(3)).
bool needsEscape(unsigned char c) {
    if (c >= 0x80 || c < 0x20 || c == 0x7F) return true;
    return std::strchr("=?_(<@,;:\\.[]", c) != nullptr;
}

// A header value on one line: a line end inside it would start a header line of its own.
std::string oneLine(std::string_view value) {
    std::string line(value);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

class ViewSource {
  public:
    explicit ViewSource(std::string_view bytes) : bytes_(bytes) {}
    int get() { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : EOF; }
    int peek() const {
        return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : EOF;
    }
    std::size_t consumed() const { return pos_; }

    // The rest of the current line through its line feed (all the rest when none follows);
    // moves past it.
    std::string_view takeLine() {
        const char* start = bytes_.data() + pos_;
        const std::size_t left = bytes_.size() - pos_;
        const void* lf = std::memchr(start, '\n', left);
        const std::size_t n =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : left;
        pos_ += n;
        return bytes_.substr(pos_ - n, n);
    }

    // Appends the rest of the current line, through its line feed, to LINE while LINE is
    // shorter than MAX_HEADER_LINE (the rest is dropped), and moves past it. Whether a line
    // feed ended it.
    bool appendLine(std::string& line) {
        const std::string_view taken = takeLine();
        if (line.size() < MAX_HEADER_LINE)
            line.append(taken.substr(0, MAX_HEADER_LINE - line.size()));
        return !taken.empty() && taken.back() == '\n';
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Bytes in memory are read a line at a time rather than byte by byte.
bool readPhysicalLine(ViewSource& source, std::string& line, int& lines) {
    const bool complete = source.appendLine(line);
    if (complete) ++lines;
    return complete;
}

void setField(std::optional<std::string>& field, std::string_view value) {
    field.emplace(value);
}

void setIfNotEmpty(std::optional<std::string>& field, std::string_view value) {
    if (value.empty())
        field.reset();
    else
        field.emplace(value);
}

// Reads one joined header line into FIELDS; the views point into LINE.
void classifyHeaderLine(std::string_view line, InternetHeaderView& fields, bool& latin1) {
    struct Field {
        std::string_view prefix;
        std::optional<std::string_view> InternetHeaderView::*member;
    };
    static const Field kPlainFields[] = {
        {"Message-ID: ", &InternetHeaderView::messageId},
        {"Subject: ", &InternetHeaderView::subject},
        {"Date: ", &InternetHeaderView::date},
        {"Newsgroups: ", &InternetHeaderView::newsgroups},
        {"Followup-To: ", &InternetHeaderView::followupTo},
        {"References: ", &InternetHeaderView::references},
        {"In-Reply-To: ", &InternetHeaderView::inReplyTo},
    };
    if (line.empty()) return;
    const unsigned char initial = asciiLower(line[0]);
    for (const Field& field : kPlainFields) {
        // Most lines differ from a prefix in their first letter already.
        if (asciiLower(field.prefix[0]) != initial) continue;
        if (startsWithNoCase(line, field.prefix)) {
            fields.*field.member = line.substr(field.prefix.size());
            return;
        }
    }
    if (startsWithNoCase(line, "From: ")) {
        std::string_view value = line.substr(6);
        AddressParts parts = splitAddress(value);
        fields.fromName = parts.name(value);
        fields.fromAddress = parts.address(value);
    } else if (startsWithNoCase(line, "Reply-To: ")) {
        std::string_view value = line.substr(10);
        fields.replyTo = splitAddress(value).address(value);
    } else if (startsWithNoCase(line, "To: ")) {
        std::string_view value = line.substr(4);
        AddressParts parts = splitAddress(value);
        std::string_view name = parts.name(value);
        fields.toName = name.empty() ? parts.address(value) : name;
        fields.toAddress = parts.address(value);
    } else if (startsWithNoCase(line, "Content-Type: ")) {
        bool singleByte = true;
        parseContentTypeCharset(line.substr(14), latin1, singleByte);
    } else {
        std::string_view trimmed = line.substr(0, line.find_last_not_of(" \t") + 1);
        if (equalsNoCase(trimmed, "Content-Transfer-Encoding: quoted-printable"))
            fields.quotedPrintable = true;
    }
}

// The same into owned texts: a field found replaces the earlier one, an address field
// without an address removes it.
void classifyHeaderLine(std::string_view line, InternetHeader& header, bool& latin1) {
    InternetHeaderView fields;
    classifyHeaderLine(line, fields, latin1);
    auto copy = [](const std::optional<std::string_view>& from, std::optional<std::string>& to) {
        if (from) setField(to, *from);
    };
    auto copyAddress = [](const std::optional<std::string_view>& from,
                          std::optional<std::string>& to) {
        if (from) setIfNotEmpty(to, *from);
    };
    copy(fields.messageId, header.messageId);
    copy(fields.fromName, header.fromName);
    copyAddress(fields.fromAddress, header.fromAddress);
    copyAddress(fields.replyTo, header.replyTo);
    copy(fields.toName, header.toName);
    copyAddress(fields.toAddress, header.toAddress);
    copy(fields.subject, header.subject);
    copy(fields.date, header.date);
    copy(fields.newsgroups, header.newsgroups);
    copy(fields.followupTo, header.followupTo);
    copy(fields.references, header.references);
    copy(fields.inReplyTo, header.inReplyTo);
    if (fields.quotedPrintable) header.quotedPrintable = true;
}

bool continues(auto& source) {
    return source.peek() == ' ' || source.peek() == '\t';
}

// Joins the continuation lines that follow in SOURCE to LINE, one blank in place of each line
// end and indent; COMPLETE tells whether LINE ended in a line feed and is updated.
template <class Source>
void joinContinuations(Source& source, std::string& line, bool& complete, int& lines) {
    while (complete && continues(source)) {
        line.resize(withoutLineEnd(line).size());
        while (continues(source)) source.get();
        if (line.size() < MAX_HEADER_LINE) line += ' ';
        complete = readPhysicalLine(source, line, lines);
    }
}

// Reads the header lines from SOURCE up to the empty line ending the header, continuation
// lines joined, and passes each (without its line end) to VISIT; counts complete physical
// lines in LINES.
template <class Source, class Visit>
void readHeaderLines(Source& source, int& lines, Visit visit) {
    // Kept from call to call: readers of many letters would otherwise allocate it each time.
    thread_local std::string line;
    for (;;) {
        line.clear();
        bool complete = readPhysicalLine(source, line, lines);
        if (line.empty()) break;  // the end of the input
        if (withoutLineEnd(line).empty()) {
            if (complete) --lines;  // the empty line itself is not a header line
            break;
        }
        joinContinuations(source, line, complete, lines);
        visit(withoutLineEnd(line));
        if (!complete) break;
    }
}

// As readHeaderLines over bytes in memory, passing VISIT views: into BYTES for a line that no
// continuation follows, into STORAGE (appended to) for joined lines. STORAGE must have room
// for all of BYTES, so that appending never moves the views already made.
template <class Visit>
void readHeaderViews(std::string_view bytes, std::string& storage, Visit visit) {
    thread_local std::string line;
    ViewSource source(bytes);
    int lines = 0;
    for (;;) {
        const std::string_view taken = source.takeLine();
        if (taken.empty()) break;  // the end of the input
        const std::string_view kept = withoutLineEnd(taken.substr(0, MAX_HEADER_LINE));
        if (kept.empty()) break;
        bool complete = taken.back() == '\n';
        if (!complete || !continues(source)) {
            visit(kept);
            if (!complete) break;
            continue;
        }
        line.assign(taken.substr(0, MAX_HEADER_LINE));
        joinContinuations(source, line, complete, lines);
        const std::size_t start = storage.size();
        storage.append(withoutLineEnd(line));
        visit(std::string_view(storage).substr(start));
        if (!complete) break;
    }
}

template <class Source>
InternetHeader readHeader(Source& source, bool& latin1) {
    InternetHeader header;
    readHeaderLines(source, header.lines,
                    [&](std::string_view line) { classifyHeaderLine(line, header, latin1); });
    header.length = source.consumed();
    return header;
}

}  // namespace

InternetHeader parseInternetHeader(std::string_view bytes, bool& latin1) {
    ViewSource source(bytes);
    return readHeader(source, latin1);
}

void parseInternetHeader(std::string_view bytes, InternetHeaderView& fields, std::string& storage,
                         bool& latin1) {
    // A joined line is never longer than the bytes it was read from, so STORAGE never moves
    // while the views into it are made.
    storage.clear();
    storage.reserve(bytes.size());
    readHeaderViews(bytes, storage,
                    [&](std::string_view line) { classifyHeaderLine(line, fields, latin1); });
}

std::string rfc822Date(std::time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    long offset = tm.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[tm.tm_wday % 7], tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60, offset % 60);
    return buffer;
}

std::optional<std::string> readLongLine(std::FILE* file) {
    std::string line;
    bool any = false;
    for (int c; (c = std::getc(file)) != EOF;) {
        any = true;
        if (line.size() < MAX_LONG_LINE || c == '\n') line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (!any) return std::nullopt;
    return line;
}

std::string newMessageId(int n) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%08lx.%08lx.ts%03x",
                  static_cast<unsigned long>(std::time(nullptr)),
                  static_cast<unsigned long>(std::rand()), static_cast<unsigned>(n) & 0xFFFu);
    return buffer;
}

std::string encodeWords(std::string_view text) {
    constexpr std::string_view kStart = "=?ISO-8859-1?Q?";
    std::string out;
    std::size_t count = 0;
    bool inWord = false;
    // Where the blank-separated word being copied began, in the input and the output: an
    // encoded word must stand apart from plain text, so it starts there, not in mid-word.
    std::size_t wordIn = 0;
    std::size_t wordOut = 0;
    std::size_t wordCount = 0;
    std::size_t i = 0;
    auto markWord = [&] {
        wordIn = i + 1;
        wordOut = out.size();
        wordCount = count;
    };
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!inWord) {
            if (c >= 0x80) {
                out.resize(wordOut);
                count = wordCount + kStart.size();
                out += kStart;
                inWord = true;
                i = wordIn;
                c = static_cast<unsigned char>(text[i]);
            } else {
                out += static_cast<char>(c);
                count = c == ' ' ? 0 : count + 1;
                if (c == ' ' || c == '"' || c == '(' || c == '<') markWord();
                continue;
            }
        }
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == ' ' && (next == '"' || next == '(' || next == '<')) {
            out += "?= ";
            inWord = false;
            count = 0;
            markWord();
            continue;
        }
        if (c == '"' || c == ')' || c == '>') {
            out += "?=";
            out += static_cast<char>(c);
            inWord = false;
            count += 3;
            markWord();
            continue;
        }
        if (c == ' ') {
            out += '_';
            count += 1;
        } else if (needsEscape(c)) {
            appendQuotedHex(out, c);
            count += 3;
        } else {
            out += static_cast<char>(c);
            count += 1;
        }
        if (count > 70 && i + 1 < text.size()) {
            out += "?=\n ";
            out += kStart;
            count = kStart.size();
        }
    }
    if (inWord) out += "?=";
    return out;
}

bool writeEncodedWords(std::FILE* file, std::string_view text) {
    return writeAll(file, encodeWords(text));
}

std::optional<std::string> internetHeaderText(const Options& options, bool mail, int n,
                                              std::string_view from, std::string_view to,
                                              std::string_view subject, std::string_view date,
                                              const char* references, std::string_view toAddress,
                                              bool eightBit, std::string_view charset) {
    const char* address = options.get(Opt::BareEmailAddress);
    const char* domain = address ? std::strchr(address, '@') : nullptr;
    if (!domain) return std::nullopt;
    const bool utf8 = charset == "UTF-8";
    auto words = [utf8](std::string_view text) {
        return utf8 ? encodeUtf8Words(oneLine(text)) : encodeWords(oneLine(text));
    };
    std::string header = "Message-ID: <" + newMessageId(n) + oneLine(domain) + ">\n";
    header += "From: " + words(from) + "\n";
    if (!mail) {
        header += "Newsgroups: " + oneLine(to) + "\n";
    } else {
        header += "To: " + words(to);
        header += toAddress.empty() ? std::string("\n") : " <" + oneLine(toAddress) + ">\n";
    }
    header += "Subject: " + words(subject);
    header += "\nDate: " + oneLine(date) + "\n";
    if (references && *references) {
        // A mail answers the last letter named; the whole chain goes in References.
        const std::string chain = oneLine(references);
        const std::size_t last = chain.rfind('<');
        if (!mail) {
            header += "References: " + chain + "\n";
        } else if (last == std::string::npos || chain.find('<') == last) {
            header += "In-Reply-To: " + chain + "\n";
        } else {
            header += "In-Reply-To: " + chain.substr(last) + "\nReferences: " + chain + "\n";
        }
    }
    const char* body = options.get(Opt::MIMEBody);
    header += mimeBodyLines(charset, eightBit, body ? body : "");
    const char* organization = options.get(Opt::Organization);
    if (!mail && organization && *organization)
        header += "Organization: " + oneLine(organization) + "\n";
    header += (mail ? "X-Mailer: " : "X-Newsreader: ") +
              versionText(options.getBool(Opt::OmitSystem)) + "\n";
    header += "\n";
    return header;
}

bool writeInternetHeader(std::FILE* file, const Options& options, bool mail, int n,
                         std::string_view from, std::string_view to, std::string_view subject,
                         std::string_view date, const char* references, std::string_view toAddress,
                         bool eightBit, std::string_view charset) {
    std::optional<std::string> header = internetHeaderText(
        options, mail, n, from, to, subject, date, references, toAddress, eightBit, charset);
    return header && writeAll(file, *header);
}

}  // namespace tessa
