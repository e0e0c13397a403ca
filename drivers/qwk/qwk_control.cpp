// Parsers of the QWK control files.
#include "drivers/qwk/qwk_control.h"

#include <charconv>
#include <cstdint>

#include "app/text_utils.h"

#include "core/area_header.h"

#include "drivers/qwk/qwk_records.h"
#include "drivers/qwk/qwk_text.h"

namespace tessa::qwk {

namespace {

// The decimal number TEXT (blanks around it allowed), when it is one from 0 to MAX_CONFERENCE.
std::optional<long> conferenceNumber(std::string_view text) {
    text = trimBlanks(text);
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the test of end turns down
    // "12abc", and a value too big for a long comes back as an error. The upper bound lets
    // parseControlDat use the result as an index into its table of MAX_CONFERENCE + 1 entries.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > MAX_CONFERENCE)
        return std::nullopt;
    return value;
}

// "Name, Sysop" and "Name,Sysop" give "Name"; anything else stays whole.
std::string sysopName(std::string_view line) {
    static constexpr std::string_view kWord = "Sysop";
    // "J,Sysop" with its 7 characters is the shortest line that can hold a name. "Joe, Sysop"
    // loses the word, then one blank, then the comma; "Joe Sysop" has no comma and falls through
    // to the whole line.
    if (line.size() > 6 && endsWithNoCase(line, kWord)) {
        std::string_view head = line.substr(0, line.size() - kWord.size());
        if (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        if (!head.empty() && head.back() == ',')
            return std::string(head.substr(0, head.size() - 1));
    }
    return std::string(line);
}

bool isPlainBase(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    // Bytes are taken as unsigned, so letters from 0x80 up pass instead of counting as negative
    // and thus as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace

// The lines are views into the data, which has to outlive them. Empty lines are kept because
// parseControlDat finds its fields by position; a line feed at the very end adds no empty line.
std::vector<std::string_view> controlLines(std::string_view data) {
    if (!data.empty() && data.back() == 0x1A) data.remove_suffix(1);
    std::vector<std::string_view> lines;
    while (!data.empty()) {
        std::size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        // The carriage return goes before the length cut, so it does not use up one of the
        // CONTROL_LINE_MAX characters.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line.substr(0, CONTROL_LINE_MAX));
    }
    return lines;
}

std::optional<ControlInfo> parseControlDat(std::string_view data) {
    std::vector<std::string_view> lines = controlLines(data);
    if (lines.size() < 11) return std::nullopt;
    std::optional<long> highest = conferenceNumber(lines[10]);
    if (!highest) return std::nullopt;

    ControlInfo info;
    info.systemName = std::string(lines[0]);
    info.sysopName = sysopName(lines[3]);
    std::size_t comma = lines[4].find(',');
    if (comma != std::string_view::npos)
        info.bbsId = std::string(trimBlanks(lines[4].substr(comma + 1)).substr(0, 8));
    info.userName = std::string(trimBlanks(lines[6]));
    info.highestConference = *highest;

    std::size_t next = 11;
    // Some generators leave out the number lines: the names follow line 11 one by one.
    bool namesOnly = next < lines.size() && !conferenceNumber(lines[next]);
    std::vector<bool> seen(MAX_CONFERENCE + 1, false);
    for (long i = 0; i <= *highest && next < lines.size(); ++i) {
        Conference conference;
        if (namesOnly) {
            conference.number = i;
            conference.name = std::string(lines[next++]);
        } else {
            std::optional<long> number = conferenceNumber(lines[next++]);
            // A number at the very end of the data keeps its conference, with an empty name. The
            // increment can take next past the last line, which is why later reads test it again.
            if (next < lines.size()) conference.name = std::string(lines[next]);
            ++next;
            if (!number) continue;
            conference.number = *number;
        }
        // The first entry of a number wins, so each number leads to exactly one area in the
        // driver.
        if (seen[static_cast<std::size_t>(conference.number)]) continue;
        seen[static_cast<std::size_t>(conference.number)] = true;
        info.conferences.push_back(std::move(conference));
    }
    for (std::string& name : info.bulletinNames) {
        if (next < lines.size()) name = std::string(trimBlanks(lines[next]).substr(0, 12));
        ++next;
    }
    return info;
}

// Case matters here, unlike in the keywords: "p" makes an area active, "P" makes it private. The
// bits add up, so "aN" gives AREA_ACTIVE | AREA_NETMAIL, and an unknown letter adds nothing.
int toreaderFlags(std::string_view letters) {
    int flags = 0;
    for (char c : letters) {
        switch (c) {
            case 'a':
            case 'p':
            case 'g':
                flags |= AREA_ACTIVE;
                break;
            case 'F':
                flags |= AREA_FIXED;
                break;
            case 'N':
                flags |= AREA_NETMAIL;
                break;
            case 'I':
                flags |= AREA_NETMAIL | AREA_INTERNET | AREA_LATIN1;
                break;
            case 'U':
                flags |= AREA_INTERNET | AREA_LATIN1;
                break;
            case 'R':
                flags |= AREA_READONLY;
                break;
            case 'H':
                flags |= AREA_ALIAS;
                break;
            case 'P':
            case 'X':
                flags |= AREA_PRIVATE;
                break;
            default:
                break;
        }
    }
    return flags;
}

ToreaderInfo parseToreaderExt(std::string_view data) {
    ToreaderInfo info;
    for (std::string_view line : controlLines(data)) {
        if (startsWithNoCase(line, "AREA ")) {
            std::string_view rest = trimBlanks(line.substr(5));
            long number = 0;
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
            // Only the presence of a number is checked, not its range; the driver drops numbers
            // without an area through areaOfConference.
            if (ec != std::errc() || end == rest.data()) continue;
            rest = trimBlanks(rest.substr(static_cast<std::size_t>(end - rest.data())));
            std::string_view word = rest.substr(0, rest.find_first_of(" \t"));
            info.areas.push_back({number, toreaderFlags(word)});
        } else if (startsWithNoCase(line, "ALIAS ")) {
            // A later ALIAS line replaces an earlier one.
            std::string alias(trimBlanks(line.substr(6)));
            cleanText(alias);
            info.alias = std::move(alias);
        }
    }
    return info;
}

DoorInfo parseDoorId(std::string_view data) {
    DoorInfo info;
    for (std::string_view line : controlLines(data)) {
        line = trimBlanks(line);
        if (startsWithNoCase(line, "CONTROLNAME")) {
            std::string_view rest = trimBlanks(line.substr(11));
            // Blanks around the "=" may vary here, while the CONTROLTYPE lines below must match in
            // full, blanks included.
            if (rest.empty() || rest.front() != '=') continue;
            info.controlName = std::string(trimBlanks(rest.substr(1)).substr(0, 25));
        } else if (equalsNoCase(line, "CONTROLTYPE = ADD")) {
            info.controlAdd = true;
        } else if (equalsNoCase(line, "CONTROLTYPE = DROP")) {
            info.controlDrop = true;
        }
    }
    return info;
}

std::string packetBaseName(std::string_view bbsId, std::string_view fallback) {
    bbsId = trimBlanks(bbsId);
    // The id is checked whole and cut afterwards, while the fallback is cut first: "MY/BBS" is
    // refused, and a packet file "daily.qwk" then gives "daily".
    if (isPlainBase(bbsId)) return std::string(bbsId.substr(0, 8));
    fallback = fallback.substr(0, fallback.find('.'));
    fallback = trimBlanks(fallback.substr(0, 8));
    if (isPlainBase(fallback)) return std::string(fallback);
    return "qwk";
}

}  // namespace tessa::qwk
