// The DriverToolkit: status files, origin lines, dates, quoted-printable, Internet headers,
// Message-IDs and netmail addresses in subjects.
#include "text/driver_toolkit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/options.h"
#include "app/platform.h"

#include "text/mime.h"
#include "text/mime_writer.h"

namespace tessa {
namespace {

constexpr int STATUS_PERSONAL_BIT = 0x4;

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

// The lines of TEXT (without their line ends) passed to VISIT until it returns true.
template <class Visit>
bool anyLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (visit(line)) return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Length of the line end at POS of TEXT ("\n" or "\r\n"); 0 when there is none.
std::size_t lineEndAt(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] == '\n') return 1;
    if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return 2;
    return 0;
}

void appendHex(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '=';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

bool writeAll(std::FILE* file, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// How many of the numbers of "zone:net/node.point" TEXT holds, read as NetAddress::set reads
// them: blanks before each number, no sign, a number beyond 32 bits stops the reading.
int addressNumbers(std::string_view text) {
    static constexpr char kSeparators[] = {':', '/', '.'};
    std::size_t pos = 0;
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (pos >= text.size() || text[pos] != kSeparators[n - 1]) break;
            ++pos;
        }
        while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
            ++pos;
        std::size_t start = pos;
        std::uint64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            if (value > UINT32_MAX) return count;
            ++pos;
        }
        if (pos == start) break;
        count = n + 1;
    }
    return count;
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

std::string statusFileBytes(std::span<const std::vector<int>> table, int firstArea) {
    std::string bytes;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a) {
        for (int word : table[a]) {
            bytes += static_cast<char>(word & 0xFF);
            bytes += static_cast<char>((word >> 8) & 0xFF);
        }
    }
    return bytes;
}

void applyStatusFile(std::span<std::vector<int>> table, int firstArea, std::string_view bytes) {
    std::size_t pos = 0;
    int last = 0;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a) {
        for (int& word : table[a]) {
            if (pos + 2 <= bytes.size()) {
                last = static_cast<unsigned char>(bytes[pos]) |
                       static_cast<unsigned char>(bytes[pos + 1]) << 8;
                pos += 2;
            }
            word = last;
        }
    }
}

void DriverToolkit::initStatusesFromList(std::span<std::vector<int>> table, int firstArea,
                                         std::span<const AreaLetter> personal) {
    std::size_t next = 0;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a) {
        for (std::size_t i = 0; i < table[a].size(); ++i) {
            bool isNext = next < personal.size() && personal[next].area == static_cast<int>(a) &&
                          personal[next].letter == static_cast<int>(i);
            table[a][i] = isNext ? STATUS_PERSONAL_BIT : 0;
            if (isNext) ++next;
        }
    }
}

bool DriverToolkit::readStatusStream(std::span<std::vector<int>> table, int firstArea,
                                     std::FILE* file) {
    std::size_t needed = 0;
    for (std::size_t a = firstArea < 0 ? 0 : firstArea; a < table.size(); ++a)
        needed += 2 * table[a].size();
    std::string bytes(needed, '\0');
    std::size_t got = std::fread(bytes.data(), 1, needed, file);
    if (got < needed && std::ferror(file)) return false;
    bytes.resize(got);
    applyStatusFile(table, firstArea, bytes);
    return true;
}

Result<std::string> DriverToolkit::writeStatusFile(std::span<const std::vector<int>> table,
                                                   int firstArea, std::string_view base, bool xti) {
    std::string name = std::string(base.substr(0, 8)) + (xti ? ".xti" : "");
    if (name.empty() || name.find('/') != std::string::npos) return Error{};
    std::string bytes = statusFileBytes(table, firstArea);
    // A dot name stays out of directory listings while it is being written.
    char temp[] = ".tsXXXXXX";
    int fd = mkstemp(temp);
    if (fd < 0) return Error{};
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp, name.c_str()) == 0;
    if (!ok) {
        ::unlink(temp);
        return Error{};
    }
    return name;
}

std::optional<std::size_t> DriverToolkit::findOrigin(std::string_view text) {
    std::size_t origin = text.find("\n * Origin: ");
    if (origin == std::string_view::npos) return std::nullopt;
    std::size_t lineEnd = text.find('\n', origin + 1);
    std::string_view line = text.substr(
        origin, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - origin);
    std::size_t paren = line.rfind('(');
    if (paren == std::string_view::npos) return std::nullopt;
    for (std::size_t i = paren; i < line.size(); ++i)
        if (line[i] >= '0' && line[i] <= '9') return origin + i;
    return std::nullopt;
}

std::string DriverToolkit::formatDate(std::time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::string DriverToolkit::rfc822Date(std::time_t time) {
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

void DriverToolkit::decodeQuotedPrintable(std::string& text) {
    std::size_t out = 0;
    std::size_t in = 0;
    bool lineStart = true;
    while (in < text.size()) {
        char c = text[in];
        if (lineStart && c == '\x01') {
            std::size_t lineEnd = text.find('\n', in);
            std::size_t end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
            while (in < end) text[out++] = text[in++];
            continue;  // the next byte, if any, starts a line
        }
        if (c == '=') {
            if (std::size_t eol = lineEndAt(text, in + 1)) {
                in += 1 + eol;  // soft line break
                lineStart = false;
                continue;
            }
            if (in + 2 < text.size() && hexValue(text[in + 1]) >= 0 &&
                hexValue(text[in + 2]) >= 0) {
                int value = hexValue(text[in + 1]) * 16 + hexValue(text[in + 2]);
                // A NUL would end the text for every reader of C strings: the "=" stays.
                text[out++] = value == 0 ? '=' : static_cast<char>(value);
                in += 3;
                lineStart = false;
                continue;
            }
        }
        text[out++] = c;
        lineStart = c == '\n';
        ++in;
    }
    text.resize(out);
}

std::string encodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += '\n';
            count = 0;
            continue;
        }
        if (c >= 0x80 || c == '=') {
            appendHex(out, c);
            count += 3;
        } else {
            out += static_cast<char>(c);
            count += 1;
        }
        if (count > 71 && i + 1 < text.size() && text[i + 1] != '\n') {
            out += "=\n";
            count = 0;
        }
    }
    return out;
}

bool DriverToolkit::writeQuotedPrintable(std::FILE* file, std::string_view text) {
    return writeAll(file, encodeQuotedPrintable(text));
}

std::optional<std::string> DriverToolkit::readLongLine(std::FILE* file) {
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

std::string DriverToolkit::newMessageId(int n) {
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
            appendHex(out, c);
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

bool DriverToolkit::writeEncodedWords(std::FILE* file, std::string_view text) {
    return writeAll(file, encodeWords(text));
}

std::optional<std::string> DriverToolkit::internetHeaderText(
    bool mail, int n, std::string_view from, std::string_view to, std::string_view subject,
    std::string_view date, const char* references, std::string_view toAddress, bool eightBit,
    std::string_view charset) {
    const char* address = options().get(Opt::BareEmailAddress);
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
    const char* body = options().get(Opt::MIMEBody);
    header += mimeBodyLines(charset, eightBit, body ? body : "");
    const char* organization = options().get(Opt::Organization);
    if (!mail && organization && *organization)
        header += "Organization: " + oneLine(organization) + "\n";
    header += (mail ? "X-Mailer: " : "X-Newsreader: ") +
              versionText(options().getBool(Opt::OmitSystem)) + "\n";
    header += "\n";
    return header;
}

bool DriverToolkit::writeInternetHeader(std::FILE* file, bool mail, int n, std::string_view from,
                                        std::string_view to, std::string_view subject,
                                        std::string_view date, const char* references,
                                        std::string_view toAddress, bool eightBit,
                                        std::string_view charset) {
    std::optional<std::string> header = internetHeaderText(
        mail, n, from, to, subject, date, references, toAddress, eightBit, charset);
    return header && writeAll(file, *header);
}

NetmailParse scanNetmailAddress(std::string_view text, unsigned zone) {
    NetmailParse parse;
    std::size_t pos = 0;
    for (; pos < text.size(); ++pos) {
        switch (text[pos]) {
            case '!':
                parse.prefix |= NETMAIL_CRASH;
                continue;
            case '-':
                parse.prefix |= NETMAIL_HOLD;
                continue;
            case '/':
                parse.prefix |= NETMAIL_KILL_SENT;
                continue;
            case '<':
                parse.prefix |= NETMAIL_FILE_REQUEST;
                continue;
            case '>':
                parse.prefix |= NETMAIL_FILE;
                continue;
        }
        break;
    }
    parse.rest = std::string(text.substr(pos));
    parse.restNumeric = addressNumbers(parse.rest) >= 3;
    if (!parse.restNumeric && zone != 0) {
        parse.retry = std::to_string(zone) + ":" + parse.rest.substr(0, 17);
        parse.retryNumeric = addressNumbers(parse.retry) >= 3;
    }
    return parse;
}

}  // namespace tessa
