// The user's mailcap files (RFC 1524).
#include "app/mailcap.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "app/commands.h"
#include "app/paths.h"

namespace tessa {
namespace {

// Returns a view into TEXT, so the result is valid no longer than the caller's buffer. A '\r' is
// cut at the back only.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Changes A to Z alone, whatever the locale, so that types, field names and parameter names can be
// compared with plain ==.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The fields of one joined entry line, "\;" taken as ';' and other escapes kept.
std::vector<std::string> fieldsOf(std::string_view line) {
    // One field exists from the start, so back() is valid at once; each bare ';' opens another.
    // "text/plain; less %s;" gives three fields, the last one empty.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The other escapes must keep their backslash for mailcapCommand; dropped here, "\%s"
        // would be expanded there as "%s".
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == ';') {
            fields.back() += ';';
            ++i;
        } else if (line[i] == ';') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    for (std::string& field : fields) field = std::string(trimmed(field));
    return fields;
}

std::optional<MailcapEntry> entryOf(std::string_view line) {
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) return std::nullopt;
    MailcapEntry entry;
    entry.type = lowered(fields[0]);
    entry.command = fields[1];
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        // Splits at the first '=' only, so "test=[ a = b ]" keeps its second '='. A flag without
        // '=' is taken whole as the name, as substr accepts npos.
        const std::size_t equals = field.find('=');
        const std::string name = lowered(trimmed(std::string_view(field).substr(0, equals)));
        const std::string value =
            equals == std::string::npos
                ? std::string()
                : std::string(trimmed(std::string_view(field).substr(equals + 1)));
        if (name == "test")
            entry.test = value;
        else if (name == "nametemplate")
            entry.nameTemplate = value;
        else if (name == "needsterminal")
            entry.needsTerminal = true;
        else if (name == "copiousoutput")
            entry.copiousOutput = true;
    }
    return entry;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool testPasses(const std::string& test, const MailcapArguments& arguments) {
    // The parentheses make the redirections cover a whole pipeline or list, not just its last
    // command.
    const std::string line = "( " + mailcapCommand(test, arguments) + " ) >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    // system gives -1 when no child could be created; a shell ended by a signal fails the test as
    // well.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<MailcapEntry> parseMailcap(std::string_view text) {
    std::vector<MailcapEntry> entries;
    std::string joined;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view line =
            text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // Done before the check for '\', which in a CRLF file would otherwise be hidden behind the
        // '\r'.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Skipping applies only where an entry starts. Within a continued entry a '#' line is
        // text, and an empty line ends the entry.
        if (joined.empty() && (trimmed(line).empty() || trimmed(line).starts_with('#'))) continue;
        if (line.ends_with('\\')) {
            joined += line.substr(0, line.size() - 1);
            // When the text ends in a '\', no line is left to join, so what was gathered is still
            // parsed.
            if (at < text.size()) continue;
        } else {
            joined += line;
        }
        if (std::optional<MailcapEntry> entry = entryOf(joined)) entries.push_back(*entry);
        joined.clear();
    }
    return entries;
}

bool mailcapMatches(const MailcapEntry& entry, std::string_view type) {
    if (entry.type == type) return true;
    const std::string_view major = type.substr(0, type.find('/'));
    return entry.type == major || entry.type == std::string(major) + "/*";
}

// Scans COMMAND once and never rescans what it inserts, so a '%' in a file name or parameter stays
// as it is.
std::string mailcapCommand(std::string_view command, const MailcapArguments& arguments) {
    std::string out;
    bool file = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        // The backslash is dropped and the next character copied untouched; "\%s" becomes a
        // literal "%s" and does not count as naming the file.
        if (c == '\\' && i + 1 < command.size()) {
            out += command[++i];
            continue;
        }
        if (c != '%' || i + 1 >= command.size()) {
            out += c;
            continue;
        }
        const char next = command[++i];
        if (next == 's') {
            out += shellQuote(arguments.file);
            file = true;
        } else if (next == 't') {
            out += shellQuote(arguments.type);
        } else if (next == '{') {
            const std::size_t close = command.find('}', i);
            if (close == std::string_view::npos) {
                out += "%{";
                continue;
            }
            const std::string name = lowered(command.substr(i + 1, close - i - 1));
            std::string value;
            // A parameter that is not found leaves the value empty, and a repeated one takes its
            // last value.
            for (const auto& [key, text] : arguments.parameters)
                if (key == name) value = text;
            out += shellQuote(value);
            i = close;
        } else if (next == '%') {
            out += '%';
        } else {
            out += '%';
            out += next;
        }
    }
    if (!file) out += " < " + shellQuote(arguments.file);
    return out;
}

std::vector<std::string> mailcapFiles() {
    std::vector<std::string> files;
    // An empty $MAILCAPS counts as unset. One holding only ':' gives an empty list, without the
    // default files.
    if (const char* list = std::getenv("MAILCAPS"); list && *list) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view path = rest.substr(0, colon);
            if (!path.empty()) files.push_back(expandHome(path));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        return files;
    }
    files.push_back(expandHome("~/.mailcap"));
    files.push_back("/etc/mailcap");
    return files;
}

std::optional<MailcapEntry> findMailcapEntry(const std::vector<std::string>& files,
                                             std::string_view type,
                                             const MailcapArguments& arguments) {
    for (const std::string& path : files) {
        // The entries own their strings, so they outlive the temporary file text. An unreadable
        // file yields empty text and thus no entries.
        for (const MailcapEntry& entry : parseMailcap(readText(path))) {
            if (!mailcapMatches(entry, type)) continue;
            // Checked after the type, so no shell is started for entries that cannot serve it.
            if (!entry.test.empty() && !testPasses(entry.test, arguments)) continue;
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace tessa
