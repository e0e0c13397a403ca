// The MIME structure of a letter: header scan, multipart walk and body decoding.
#include "text/mime_parts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string.h>

namespace tessa {
namespace {

// A byte of a MIME token (type, subtype, charset): printable ASCII.
bool isTokenByte(char c) {
    // Works whether char is signed or not: a byte from 0x80 up is either negative and fails the
    // first test, or too large and fails the second.
    return c > ' ' && c < 0x7F;
}

// TEXT when it is a token, else nothing: a name with other bytes names nothing known.
std::string token(std::string text) {
    return std::all_of(text.begin(), text.end(), isTokenByte) ? text : std::string();
}

char lower(char c) {
    // Changes ASCII letters alone and ignores the locale, so bytes of other charsets stay as they
    // are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// One physical line of TEXT from POS: its bytes without the line end, and where the next begins.
struct Line {
    std::string_view text;
    std::size_t next;
};

Line lineAt(std::string_view text, std::size_t pos) {
    // POS must not lie beyond the end of TEXT, since substr throws there. Without a '\n' the line
    // runs to the end and next equals the size of TEXT, which ends the callers' loops.
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return {line, next};
}

// The length of the field name of LINE when LINE starts a header field ("Name:" with printable
// bytes and optional blanks before the colon); 0 otherwise.
std::size_t fieldNameLength(std::string_view line) {
    // "Subject : Re" gives 7, the name without its blank. "From bob" gives 0, since no colon
    // follows the blank.
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
    std::size_t name = i;
    while (i < line.size() && isBlank(line[i])) ++i;
    return name > 0 && i < line.size() && line[i] == ':' ? name : 0;
}

// Walks the header at the start of TEXT. For each field FIELD(name, value) gets the name and the
// unfolded value (continuations joined by one blank, at most MAX_MIME_FIELD bytes) when WANT(name)
// says so. Returns where the body begins: behind the empty line, or at the first line that is
// neither a field nor a continuation.
template <class Want, class Field>
std::size_t scanHeader(std::string_view text, Want want, Field field) {
    // A field is complete when the next one starts or the header ends, so it is collected in value
    // and handed out late by flush(). FIELD gets a view of this buffer, which the next wanted
    // field overwrites, so it must copy what it keeps.
    std::size_t pos = 0;
    std::string value;
    std::string_view name;
    bool wanted = false;
    auto flush = [&] {
        if (wanted) field(name, std::string_view(value));
        wanted = false;
    };
    auto append = [&](std::string_view piece) {
        if (value.size() < MAX_MIME_FIELD)
            value.append(piece.substr(0, MAX_MIME_FIELD - value.size()));
    };
    bool inField = false;
    while (pos < text.size()) {
        Line line = lineAt(text, pos);
        if (line.text.empty()) {
            pos = line.next;
            break;
        }
        if (isBlank(line.text.front())) {
            // A line with a leading blank before any field, like a line without a field name
            // further down, ends the header with pos still at its start. It thus becomes the first
            // line of the body.
            if (!inField) break;
            if (wanted) {
                std::size_t i = 0;
                while (i < line.text.size() && isBlank(line.text[i])) ++i;
                append(" ");
                append(line.text.substr(i));
            }
            pos = line.next;
            continue;
        }
        std::size_t nameLength = fieldNameLength(line.text);
        if (nameLength == 0) break;
        // flush() must run before name, wanted and value change, as they still describe the
        // finished field. It must also precede want(): headerField() sets its seen flag in the
        // callback and tests it in want(), which is how a repeated field is turned down.
        flush();
        inField = true;
        name = line.text.substr(0, nameLength);
        wanted = want(name);
        if (wanted) {
            value.clear();
            std::size_t colon = line.text.find(':', nameLength);
            append(line.text.substr(colon + 1));
        }
        pos = line.next;
    }
    flush();
    return pos;
}

// --- parameters -------------------------------------------------------------------------

struct Parameter {
    std::string name;  // lower-case, with any "*n" and "*" kept
    std::string value;
};

// The "; name=value" parameters of a structured field VALUE (values unquoted).
std::vector<Parameter> parameters(std::string_view value) {
    std::vector<Parameter> out;
    std::size_t i = value.find(';');
    // At the top of the loop i stands on a ';'. Each path through the body ends on the next ';' or
    // at the end of the value, so a round moves on by at least one byte. A value without ';' gives
    // an empty list.
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && (isBlank(value[i]) || value[i] == ';')) ++i;
        std::size_t start = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
        std::string_view name = trimmed(value.substr(start, i - start));
        // An item without '=' is no parameter and is dropped; i already stands on the ';' that
        // starts the next one.
        if (i >= value.size() || value[i] == ';') {
            if (i >= value.size()) break;
            continue;
        }
        ++i;  // '='
        while (i < value.size() && isBlank(value[i])) ++i;
        std::string text;
        if (i < value.size() && value[i] == '"') {
            // Within quotes a ';' does not end the value and a backslash takes the next byte
            // literally, so "a;b\"c" gives a;b"c. Bytes between the closing quote and the next ';'
            // are skipped. Without a closing quote the value runs to the end of the field.
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                text += value[i];
            }
            if (i < value.size()) ++i;  // closing quote
            while (i < value.size() && value[i] != ';') ++i;
        } else {
            start = i;
            while (i < value.size() && value[i] != ';') ++i;
            text = trimmed(value.substr(start, i - start));
        }
        // headerParameter() may go through this list 256 times for numbered pieces, so the limit
        // on its length bounds that work.
        if (!name.empty() && out.size() < 256) out.push_back({lowered(name), std::move(text)});
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits behind it stays as written: "a%20b" gives "a b", and "50%"
        // stays "50%".
        int high = i + 2 < text.size() && text[i] == '%' ? hexValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high << 4 | low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits an RFC 2231 extended value "charset'language'text" into its charset and text.
std::string_view extendedText(std::string_view value, std::string* charset) {
    // "UTF-8'en'a%20b" gives the charset "utf-8" and the text "a%20b", a view of VALUE that is
    // still percent-encoded. With fewer than two apostrophes the whole value is the text, and the
    // charset is left untouched.
    std::size_t first = value.find('\'');
    std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos) return value;
    if (charset) *charset = lowered(value.substr(0, first));
    return value.substr(second + 1);
}

// --- base64 and quoted-printable -------------------------------------------------------------

constexpr std::array<std::int8_t, 256> kBase64 = [] {
    std::array<std::int8_t, 256> table{};
    // -1 marks the bytes outside the alphabet, '=' among them.
    table.fill(-1);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

// Decodes base64 TEXT into SINK (called once per byte).
template <class Sink>
void base64Into(std::string_view text, Sink sink) {
    // Characters add 6 bits each to group, and four of them make 24 bits, or three bytes. Line
    // ends, '=' and other bytes outside the alphabet are skipped, so the length of the last group
    // follows from the characters left over, not from the padding.
    unsigned group = 0;
    int count = 0;
    for (char c : text) {
        int v = kBase64[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        group = group << 6 | static_cast<unsigned>(v);
        if (++count == 4) {
            sink(static_cast<char>(group >> 16));
            sink(static_cast<char>(group >> 8));
            sink(static_cast<char>(group));
            group = 0;
            count = 0;
        }
    }
    // Two characters left over hold 12 bits, the low 4 of them filler; three hold 18, with 2 of
    // filler. "QUI=" leaves the values 16, 20 and 8, so group is 66824: shifted by 10 it gives 65,
    // shifted by 2 its low byte is 66, together "AB". One character left over holds 6 bits, too
    // few for a byte, and gives nothing.
    if (count == 2) sink(static_cast<char>(group >> 4));
    if (count == 3) {
        sink(static_cast<char>(group >> 10));
        sink(static_cast<char>(group >> 2));
    }
}

std::size_t base64Size(std::string_view text) {
    // Must agree with base64Into(), since leaf() records this size without decoding. 7 alphabet
    // characters give 3 + 2 = 5 bytes; 5 give 3 + 0, as the single one left over makes no byte.
    std::size_t count = 0;
    for (char c : text) count += kBase64[static_cast<unsigned char>(c)] >= 0;
    return count / 4 * 3 + (count % 4 == 0 ? 0 : count % 4 - 1);
}

// Decodes quoted-printable TEXT into SINK (a piece of bytes at a time).
template <class Sink>
void quotedPrintableInto(std::string_view text, Sink sink) {
    // Goes line by line, because the end of a line decides how it is read: blanks there are
    // dropped, and a '=' there joins the next line. Pieces are views of TEXT or of a local byte,
    // so SINK must use a piece before it returns.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        bool hasEnd = end != std::string_view::npos;
        if (!hasEnd) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        // Blanks before a line end are transport padding.
        while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
        bool soft = false;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t eq = line.find('=', i);
            if (eq == std::string_view::npos) eq = line.size();
            if (eq > i) sink(line.substr(i, eq - i));
            if (eq == line.size()) break;
            // Trailing blanks are already gone, so a '=' followed by blanks at the line end is a
            // soft break too. "ab=\r\ncd" gives "abcd".
            if (eq + 1 == line.size()) {
                soft = true;
                break;
            }
            int high = hexValue(line[eq + 1]);
            // "=ZZ", or "=4" at the line end, is no escape: the '=' passes as text and the scan
            // goes on right behind it, so the bytes after it are kept.
            int low = eq + 2 < line.size() && high >= 0 ? hexValue(line[eq + 2]) : -1;
            if (low >= 0) {
                char byte = static_cast<char>(high << 4 | low);
                sink(std::string_view(&byte, 1));
                i = eq + 3;
            } else {
                sink(std::string_view("=", 1));
                i = eq + 1;
            }
        }
        // A hard line end keeps the form it had, and a last line without '\n' gets none added.
        if (hasEnd && !soft) sink(crlf ? std::string_view("\r\n") : std::string_view("\n"));
        pos = hasEnd ? end + 1 : text.size();
    }
}

// --- the walk -------------------------------------------------------------------------------

class Walker {
  public:
    explicit Walker(std::string_view letter) : letter_(letter) {}

    // Parts are appended in letter order, a parent before its children, and MimeTree::children()
    // depends on that. The tree is moved out, so a Walker serves for one run.
    MimeTree run() {
        std::size_t start = 0;
        // A mailbox envelope line such as "From bob" is no field to scanHeader(), which would end
        // the header there and take the whole letter as the body.
        if (letter_.starts_with("From ")) start = lineAt(letter_, 0).next;
        entity(start, letter_.size(), 0, -1, "text/plain");
        return std::move(tree_);
    }

  private:
    // Adds the part in [BEGIN, END) of the letter and, within the depth limit, its parts.
    void entity(std::size_t begin, std::size_t end, int depth, int parent,
                std::string_view defaultType) {
        // At the limit nothing more is added, so a container can end up with fewer children than
        // the letter has, or with none.
        if (tree_.parts.size() >= MAX_MIME_PARTS) {
            tree_.truncated = true;
            return;
        }
        std::string_view text = letter_.substr(begin, end - begin);
        std::string contentType, encoding, disposition;
        std::size_t body = scanHeader(
            text,
            [](std::string_view name) {
                return equalsNoCase(name, "Content-Type") ||
                       equalsNoCase(name, "Content-Transfer-Encoding") ||
                       equalsNoCase(name, "Content-Disposition");
            },
            [&](std::string_view name, std::string_view value) {
                std::string& slot = equalsNoCase(name, "Content-Type")          ? contentType
                                    : equalsNoCase(name, "Content-Disposition") ? disposition
                                                                                : encoding;
                // The first value that is not empty counts; repeats of the field are ignored.
                if (slot.empty()) slot = value;
            });

        MimePart part;
        part.headerOffset = begin;
        part.bodyOffset = begin + body;
        // scanHeader() returns at most the size of text, so bodyOffset does not pass end and the
        // length cannot wrap around.
        part.bodyLength = end - part.bodyOffset;
        part.parent = parent;
        part.depth = depth;
        part.type = mediaType(contentType, defaultType);
        part.charset = token(lowered(trimmed(headerParameter(contentType, "charset", nullptr))));
        part.disposition = lowered(trimmed(disposition.substr(0, disposition.find(';'))));
        part.name = headerParameter(disposition, "filename", &part.nameCharset);
        // This call clears nameCharset before it searches, so a charset declared by an empty
        // filename does not stick to the name from Content-Type.
        if (part.name.empty()) part.name = headerParameter(contentType, "name", &part.nameCharset);
        std::string cte = lowered(trimmed(encoding));
        if (cte == "base64")
            part.encoding = TransferEncoding::Base64;
        else if (cte == "quoted-printable")
            part.encoding = TransferEncoding::QuotedPrintable;

        int index = static_cast<int>(tree_.parts.size());
        tree_.parts.push_back(std::move(part));
        // This reference holds until the next part is added, which may move the vector. So
        // bodyOffset is copied before entity() recurses, and multipart() and leaf() take the index
        // instead.
        MimePart& self = tree_.parts.back();
        // Parts are byte ranges of the letter itself, so they cannot describe structure inside an
        // encoded body. Such a part, like one at the depth limit, becomes a leaf whatever its
        // type.
        bool open = depth < MAX_MIME_DEPTH && self.encoding == TransferEncoding::Identity;
        if (open && self.isMultipart()) {
            std::string boundary = headerParameter(contentType, "boundary", nullptr);
            bool digest = self.type == "multipart/digest";
            if (!boundary.empty() && multipart(index, boundary, digest)) return;
        } else if (open && self.isMessage()) {
            self.container = true;
            std::size_t from = self.bodyOffset;
            entity(from, end, depth + 1, index, "text/plain");
            return;
        }
        leaf(index);
    }

    void leaf(int index) {
        MimePart& part = tree_.parts[index];
        // Leaves are numbered from 1 in letter order; containers take no number. The decoded size
        // is found without storing the decoded text, for quoted-printable by running the decoder
        // with a sink that just counts.
        part.number = ++leaves_;
        std::string_view body = letter_.substr(part.bodyOffset, part.bodyLength);
        if (part.encoding == TransferEncoding::Base64) {
            part.decodedSize = base64Size(body);
        } else if (part.encoding == TransferEncoding::QuotedPrintable) {
            std::size_t size = 0;
            quotedPrintableInto(body, [&](std::string_view piece) { size += piece.size(); });
            part.decodedSize = size;
        } else {
            part.decodedSize = body.size();
        }
    }

    // Splits the body of the multipart INDEX at its BOUNDARY lines. False when there is no
    // boundary line at all (the part then stays a leaf).
    bool multipart(int index, std::string_view boundary, bool digest) {
        // Taken as copies, because child() adds parts and may move the vector. The writes further
        // down index tree_.parts afresh for the same reason.
        const std::size_t bodyBegin = tree_.parts[index].bodyOffset;
        const std::size_t bodyEnd = bodyBegin + tree_.parts[index].bodyLength;
        const int depth = tree_.parts[index].depth;
        std::string dashes = "--";
        dashes += boundary;

        // Each delimiter found: where the part before it ends (its line end belongs to the
        // delimiter) and where the part after it begins.
        std::size_t partBegin = 0;
        bool inPart = false, closed = false, any = false;
        std::size_t pos = bodyBegin;
        while (pos < bodyEnd) {
            const char* hit = static_cast<const char*>(
                memmem(letter_.data() + pos, bodyEnd - pos, dashes.data(), dashes.size()));
            if (!hit) break;
            std::size_t at = static_cast<std::size_t>(hit - letter_.data());
            // The next search starts one byte on, so a hit turned down below is not found again.
            pos = at + 1;
            if (at != bodyBegin && letter_[at - 1] != '\n') continue;
            std::size_t after = at + dashes.size();
            bool close = bodyEnd - after >= 2 && letter_[after] == '-' && letter_[after + 1] == '-';
            if (close) after += 2;
            while (after < bodyEnd && (isBlank(letter_[after]) || letter_[after] == '\r')) ++after;
            // Behind the boundary, or the "--" that closes it, just blanks and '\r' may follow up
            // to the line end. With the boundary "ab" the line "--abc" is passed over, which keeps
            // an outer boundary apart from a longer inner one that begins the same way.
            if (after < bodyEnd && letter_[after] != '\n') continue;
            std::size_t lineNext = after < bodyEnd ? after + 1 : bodyEnd;
            if (!any) {
                any = true;
                // One delimiter is enough to make the part a container, even a closing one. A body
                // with nothing but the closing line is therefore a container without parts, not a
                // leaf.
                tree_.parts[index].container = true;
            }
            // Text before the first delimiter belongs to no part, as inPart is still false there.
            // Text behind the closing one is not reached, as the loop ends.
            if (inPart) child(partBegin, lineStartBefore(at, partBegin), depth, index, digest);
            if (close) {
                closed = true;
                break;
            }
            inPart = true;
            partBegin = lineNext;
            pos = lineNext;
        }
        if (!any) return false;
        // Without a closing line the last part runs to the end of the body. inPart stays true
        // after a closing line, so closed must be tested as well, else the last part would be
        // added twice.
        if (inPart && !closed) {
            child(partBegin, bodyEnd, depth, index, digest);
            tree_.parts[index].unclosed = true;
        }
        return true;
    }

    // Where the part before a delimiter at AT ends: before the line end that precedes AT.
    std::size_t lineStartBefore(std::size_t at, std::size_t partBegin) const {
        // Two delimiter lines in a row give AT equal to PARTBEGIN and an empty part. For "Hi\r\n"
        // starting at 100 the delimiter is at 104; end goes to 103, then past the '\r' to 102,
        // which leaves "Hi".
        if (at <= partBegin) return partBegin;
        std::size_t end = at - 1;  // the '\n'
        if (end > partBegin && letter_[end - 1] == '\r') --end;
        return end;
    }

    void child(std::size_t begin, std::size_t end, int depth, int parent, bool digest) {
        entity(begin, end, depth + 1, parent, digest ? "message/rfc822" : "text/plain");
    }

    static std::string mediaType(std::string_view value, std::string_view fallback) {
        std::string type = lowered(trimmed(value.substr(0, value.find(';'))));
        std::size_t slash = type.find('/');
        // A value such as "text" or "a/b/c" is not taken, and the fallback stands in. A part's
        // type thus has exactly one '/' and is lower-case, so it can be compared directly with
        // literals such as "text/html".
        bool valid = slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
                     type.find('/', slash + 1) == std::string::npos &&
                     type.find_first_of(" \t\"()<>@,:\\[]?=", 0) == std::string::npos &&
                     std::all_of(type.begin(), type.end(), isTokenByte);
        return valid ? type : std::string(fallback);
    }

    std::string_view letter_;
    MimeTree tree_;
    int leaves_ = 0;
};

}  // namespace

std::vector<int> MimeTree::children(int parent) const {
    std::vector<int> out;
    // The descendants of a part follow it directly and lie deeper, so the first part at its depth
    // or above ends the search. Deeper parts with another parent are grandchildren or further down
    // and are passed over. For PARENT -1 the whole list is searched.
    for (std::size_t i = parent < 0 ? 0 : static_cast<std::size_t>(parent) + 1; i < parts.size();
         ++i) {
        if (parts[i].parent == parent)
            out.push_back(static_cast<int>(i));
        else if (parts[i].depth <= (parent < 0 ? -1 : parts[parent].depth))
            break;
    }
    return out;
}

MimeTree parseMime(std::string_view letter) {
    // The parts hold offsets into LETTER, not its text, so partHeader() and decodeBody() must be
    // given the same bytes again.
    return Walker(letter).run();
}

std::string_view partHeader(std::string_view letter, const MimePart& part) {
    // substr throws for a start beyond the end, so offsets that do not fit LETTER give an empty
    // header. A length that is too large is cut by substr itself.
    if (part.headerOffset > letter.size() || part.bodyOffset > letter.size()) return {};
    return letter.substr(part.headerOffset, part.bodyOffset - part.headerOffset);
}

std::string decodeBody(std::string_view letter, const MimePart& part) {
    if (part.bodyOffset > letter.size()) return {};
    std::string_view body = letter.substr(part.bodyOffset, part.bodyLength);
    switch (part.encoding) {
        case TransferEncoding::Base64:
            return decodeBase64(body);
        case TransferEncoding::QuotedPrintable:
            return decodeQuotedPrintableBody(body);
        case TransferEncoding::Identity:
            break;
    }
    return std::string(body);
}

std::string headerField(std::string_view header, std::string_view name) {
    std::string found;
    bool seen = false;
    // The first field of that name wins, even when its value is empty. The result is empty both
    // for a missing field and for an empty one.
    scanHeader(
        header, [&](std::string_view field) { return !seen && equalsNoCase(field, name); },
        [&](std::string_view, std::string_view value) {
            found = trimmed(value);
            seen = true;
        });
    return found;
}

std::string headerParameter(std::string_view value, std::string_view name, std::string* charset) {
    if (charset) charset->clear();
    std::vector<Parameter> list = parameters(value);
    std::string key = lowered(name);
    // "name*": one extended value.
    for (const Parameter& p : list)
        if (p.name == key + "*") return percentDecoded(extendedText(p.value, charset));
    // "name*0", "name*1*", ...: continuations, each plain or extended, joined in number order.
    std::string joined;
    bool continued = false;
    // name*0*=utf-8'en'a%20 and name*1=b.txt give "a b.txt" with the charset "utf-8". The numbers
    // decide the order, not the places in the field. The first missing number ends the value, so
    // pieces 0 and 2 without 1 give piece 0 alone.
    for (int n = 0; n < 256; ++n) {
        std::string plain = key + "*" + std::to_string(n);
        const Parameter* piece = nullptr;
        bool extended = false;
        for (const Parameter& p : list) {
            if (p.name == plain || p.name == plain + "*") {
                piece = &p;
                extended = p.name.size() > plain.size();
                break;
            }
        }
        if (!piece) break;
        continued = true;
        std::string_view text = piece->value;
        // The charset prefix is looked for in piece 0 alone, so an apostrophe in a later piece is
        // text. It is split off before the percent decoding, so that an encoded apostrophe (%27)
        // does not count as a separator.
        if (extended && n == 0) text = extendedText(text, charset);
        joined += extended ? percentDecoded(text) : std::string(text);
    }
    if (continued) return joined;
    // The plain form comes last, so when a field gives both forms, the extended one that can name
    // its charset wins.
    for (const Parameter& p : list)
        if (p.name == key) return p.value;
    return {};
}

std::string decodeBase64(std::string_view text) {
    std::string out;
    // Four characters give three bytes and a rest at most two, so out does not have to grow.
    out.reserve(text.size() / 4 * 3 + 3);
    base64Into(text, [&](char c) { out += c; });
    return out;
}

std::string decodeQuotedPrintableBody(std::string_view text) {
    std::string out;
    // Decoding does not lengthen the text: "=41" shrinks to one byte, and other bytes are copied
    // or dropped.
    out.reserve(text.size());
    quotedPrintableInto(text, [&](std::string_view piece) { out += piece; });
    return out;
}

}  // namespace tessa
