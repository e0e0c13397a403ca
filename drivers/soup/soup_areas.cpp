// Readers of AREAS, COMMANDS and LIST.
#include "drivers/soup/soup_areas.h"

#include "drivers/soup/soup_records.h"

namespace tessa::soup {

namespace {

// TEXT split at blanks and TABs, runs counting as one.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t pos = 0;
    // Each word is a view into TEXT, not a copy, so TEXT must outlive the result. Blanks at either
    // end give no empty word.
    while (pos < text.size()) {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = text.size();
        result.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return result;
}

}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
    // With equal lengths, a prefix match covers the whole of both texts.
    return a.size() == b.size() && startsNoCase(a, b);
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        // Only A to Z are folded, by hand, so the locale has no influence and bytes from 0x80 on
        // must match exactly.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

TextLines::TextLines(std::string_view bytes, std::size_t limit) : bytes_(bytes), limit_(limit) {
    // Only one Ctrl-Z in the very last position is dropped; one further inside stays part of its
    // line.
    if (!bytes_.empty() && bytes_.back() == '\x1a') bytes_.remove_suffix(1);
}

bool TextLines::next(std::string_view& line, std::size_t& offset) {
    if (pos_ >= bytes_.size()) return false;
    offset = pos_;
    std::size_t end = bytes_.find('\n', pos_);
    // The next start is fixed before END is clamped, so a last line without a line feed moves pos_
    // to the end. For "a\nb" the calls give "a" at offset 0 and "b" at offset 2, then false.
    std::size_t next = end == std::string_view::npos ? bytes_.size() : end + 1;
    if (end == std::string_view::npos) end = bytes_.size();
    line = bytes_.substr(pos_, end - pos_);
    pos_ = next;
    // The cut comes first, as a fixed line buffer would take it; a carriage return in front of
    // the line feed goes with the line end.
    if (line.size() > limit_)
        line = line.substr(0, limit_);
    else if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

std::vector<std::string_view> tabFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // TABs in front of the first field are skipped like those between fields: "\ta\t\tb" gives
        // "a" and "b".
        pos = text.find_first_not_of('\t', pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find('\t', pos);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

std::vector<AreasLine> parseAreas(std::string_view bytes) {
    std::vector<AreasLine> areas;
    TextLines lines(bytes, LINE_LIMIT);
    std::string_view line;
    std::size_t offset = 0;
    while (lines.next(line, offset)) {
        std::vector<std::string_view> fields = tabFields(line);
        // This check also guarantees that the two encoding characters read below exist.
        if (fields.size() < 3 || fields[2].size() < 2) continue;
        std::string_view encoding = fields[2];
        AreasLine area;
        area.prefix = std::string(fields[0]);
        area.name = std::string(fields[1]);
        area.messageType = encoding[0];
        area.indexType = encoding[1];
        // A two-character encoding has no kind, and the message type decides instead. So "mn" is
        // mail by its type, while "mnn" is news because the third character goes first.
        const char kind = encoding.size() > 2 ? encoding[2] : '\0';
        if (kind == KIND_MAIL || kind == KIND_NEWS)
            area.isMail = kind == KIND_MAIL;
        else
            area.isMail = area.messageType == 'm' || area.messageType == 'M' ||
                          area.messageType == TYPE_BINARY;
        area.offset = offset;
        areas.push_back(std::move(area));
    }
    return areas;
}

CommandsInfo parseCommands(std::string_view bytes) {
    CommandsInfo info;
    TextLines lines(bytes, LINE_LIMIT);
    std::string_view line;
    std::size_t offset = 0;
    while (lines.next(line, offset)) {
        if (startsNoCase(line, "supported ")) {
            bool subscribe = false;
            bool unsubscribe = false;
            for (std::string_view word : words(line)) {
                subscribe = subscribe || equalNoCase(word, "subscribe");
                unsubscribe = unsubscribe || equalNoCase(word, "unsubscribe");
            }
            // This assigns rather than accumulates: a later "supported " line replaces the verdict
            // of an earlier one, even when it names neither word.
            info.offlineConfig = subscribe && unsubscribe;
        } else if (startsNoCase(line, "hostname ")) {
            // The 9 is the length of "hostname ". All that follows it is kept, further blanks
            // included, and a later line replaces an earlier name.
            info.hostname = std::string(line.substr(9));
        }
    }
    return info;
}

std::vector<SubscriptionCommand> parseSubscriptionCommands(std::string_view bytes) {
    std::vector<SubscriptionCommand> commands;
    TextLines lines(bytes, COMMAND_LINE_LIMIT);
    std::string_view line;
    std::size_t offset = 0;
    while (lines.next(line, offset)) {
        // Only spaces separate the command from the name here; a TAB ends the name.
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) continue;
        std::size_t blank = line.find(' ', start);
        if (blank == std::string_view::npos) continue;
        std::size_t nameStart = line.find_first_not_of(' ', blank);
        if (nameStart == std::string_view::npos) continue;
        std::string_view name = line.substr(nameStart);
        // Without a TAB, find gives npos and the whole rest of the line is the name. A TAB right
        // behind the blanks leaves an empty name, and the line is skipped.
        name = name.substr(0, name.find('\t'));
        if (name.empty()) continue;
        // "subscribe comp.lang.c\tx" becomes "subscribe" and "comp.lang.c". Both are copied, so
        // the commands do not depend on BYTES.
        commands.push_back({std::string(line.substr(start, blank - start)), std::string(name)});
    }
    return commands;
}

std::vector<std::string> parseList(std::string_view bytes) {
    std::vector<std::string> groups;
    TextLines lines(bytes, LINE_LIMIT);
    std::string_view line;
    std::size_t offset = 0;
    while (lines.next(line, offset)) {
        std::vector<std::string_view> fields = tabFields(line);
        // Lines that are empty or hold only TABs have no fields and add no group.
        if (!fields.empty()) groups.emplace_back(fields[0]);
    }
    return groups;
}

}  // namespace tessa::soup
