// The Internet letter inside a letter text as the drivers hand it over.
#include "text/mime_letter.h"

#include "text/mime_parts.h"

namespace tessa {
namespace {

constexpr char KLUDGE = '\x01';

struct Line {
    std::string_view text;  // without its line end
    std::size_t next = 0;   // the position behind its line feed
};

Line lineAt(std::string_view text, std::size_t at) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, stop - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return {line, end == std::string_view::npos ? text.size() : end + 1};
}

// "Name:" with a name of printable ASCII other than ':' (RFC 5322 field names).
bool isFieldLine(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] != ':') {
        const auto c = static_cast<unsigned char>(line[n]);
        if (c <= ' ' || c > '~') return false;
        ++n;
    }
    return n > 0 && n < line.size();
}

bool isContinuation(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The plain header starting at AT: its lines into HEADER, the position behind its empty line.
std::optional<std::size_t> plainHeader(std::string_view text, std::size_t at, std::string& header) {
    if (text.substr(at).starts_with("From ")) at = lineAt(text, at).next;
    bool fields = false;
    while (at < text.size()) {
        const Line line = lineAt(text, at);
        if (line.text.empty()) {
            if (!fields) return std::nullopt;
            return line.next;
        }
        if (!isFieldLine(line.text) && !(fields && isContinuation(line.text))) return std::nullopt;
        fields = true;
        header += line.text;
        header += '\n';
        at = line.next;
    }
    return std::nullopt;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether the letter HEADER makes the letter more than one plain text.
bool hasStructure(std::string_view header) {
    const std::string contentType = headerField(header, "Content-Type");
    const std::string type =
        lowered(trimmed(std::string_view(contentType).substr(0, contentType.find(';'))));
    const std::string encoding = lowered(trimmed(headerField(header, "Content-Transfer-Encoding")));
    if (encoding == "base64" || encoding == "quoted-printable") return true;
    if (type.empty() || type.find('/') == std::string::npos) return false;
    return !type.starts_with("text/") || type == "text/html";
}

}  // namespace

std::optional<MimeLetter> mimeLetter(std::string_view text) {
    std::string header;
    std::size_t at = 0;
    std::optional<std::size_t> body;
    while (at < text.size() && text[at] == KLUDGE) {
        const Line line = lineAt(text, at);
        at = line.next;
        const std::string_view content = line.text.substr(1);
        if (content.empty()) {
            body = at;
            break;
        }
        // An mbox envelope line in front is no header field.
        if (header.empty() && content.starts_with("From ")) continue;
        header += content;
        header += '\n';
    }
    if (!body) {
        std::string plain;
        if (std::optional<std::size_t> end = plainHeader(text, at, plain)) {
            header = std::move(plain);
            body = end;
        } else {
            body = at;
        }
    }
    if (!hasStructure(header)) return std::nullopt;
    MimeLetter out;
    out.front = *body;
    out.letter.reserve(header.size() + 1 + text.size() - *body);
    out.letter = std::move(header);
    out.letter += '\n';
    out.letter += text.substr(*body);
    return out;
}

}  // namespace tessa
