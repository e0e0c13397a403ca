// Pure parsers of the Hippo block syntax.
#include "drivers/hippo/hippo_packet.h"

#include <algorithm>
#include <cctype>

#include "text/charset.h"

#include "core/area_header.h"

#include "drivers/hippo/hippo_records.h"
#include "drivers/stored_text.h"

namespace tessa::hippo {
namespace {

// Treats a packet as one run of bytes that nextLine cuts into lines and keywordValue matches
// against keywords. parseDataFile walks it once and keeps just an offset for each letter it files;
// parseLetter later reads the headers from that offset, and letterText the text, so both need the
// same bytes. parseReplyFile walks blocks of the same syntax but builds complete posts at once. In
// these walks a Lines line tells how many text lines follow, and they are passed over or copied by
// count, so text that looks like a keyword is not taken for one.
bool contains(std::string_view text, std::string_view word) {
    return findNoCase(text, word, "") != std::string_view::npos;
}

bool equalNoCase(std::string_view a, std::string_view b, std::string_view pairs = "") {
    // The sizes are compared first because the comparison covers just a.size() characters; without
    // that, a name would match any longer one that begins with it.
    return a.size() == b.size() && compareNoCase(a, b, a.size(), pairs) == 0;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The decimal number at the start of TEXT as atoi reads it, held to the range of int.
int number(std::string_view text) {
    text = trimBlanks(text);
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Capped after each digit, so value * 10 stays far inside long long however many digits
        // follow: "99999999999" ends as 2147483647. Reading stops at the first non-digit, so "-12
        // abc" gives -12 and a text without digits 0.
        value = std::min<long long>(value * 10 + (c - '0'), 0x7FFFFFFF);
    }
    return static_cast<int>(negative ? -value : value);
}

// The command word of a "Command: " line.
std::string_view commandWord(std::string_view value) {
    value = trimBlanks(value);
    // Without a blank, find_first_of returns npos and substr keeps the whole value.
    return value.substr(0, value.find_first_of(" \t"));
}

// A header line a block may carry, and where its value goes in the record T.
template <typename T>
struct Field {
    std::string_view keyword;
    // A plain function pointer: the tables below fill it with lambdas that capture nothing, which
    // lets them be constexpr.
    void (*store)(T&, std::string_view value);
};

// Stores LINE in RECORD by the first of FIELDS whose keyword starts it; false if none does.
template <typename T, std::size_t N>
bool storeField(std::string_view line, const Field<T> (&fields)[N], T& record) {
    // The first matching row wins, so a keyword that begins another one would have to stand behind
    // it in the table.
    for (const Field<T>& field : fields) {
        if (std::optional<std::string_view> value = keywordValue(line, field.keyword)) {
            field.store(record, *value);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string_view> nextLine(std::string_view bytes, std::size_t& pos) {
    if (pos >= bytes.size()) return std::nullopt;
    std::size_t end = bytes.find('\n', pos);
    // A last line without LF still counts as a line. "a\r\n\nb" gives "a", "" and "b", with pos at
    // 3, 4 and 5, and then nothing. An empty line is thus a value and differs from the end of the
    // bytes.
    std::size_t lineEnd = end == std::string_view::npos ? bytes.size() : end;
    std::string_view line = bytes.substr(pos, lineEnd - pos);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::optional<std::string_view> keywordValue(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size() || compareNoCase(line, keyword, keyword.size(), "") != 0)
        return std::nullopt;
    // The limit covers keyword and value together, so the value gets what the keyword leaves. The
    // test keeps the unsigned subtraction from wrapping for a keyword longer than the limit.
    std::size_t room = HIPPO_LINE_MAX > keyword.size() ? HIPPO_LINE_MAX - keyword.size() : 0;
    return line.substr(keyword.size(), room);
}

std::size_t lineCount(std::string_view value) {
    int n = number(value);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t skipLines(std::string_view bytes, std::size_t& pos, std::size_t count) {
    const std::size_t start = pos;
    // The condition does the work: nextLine moves pos, and its empty result ends the loop early
    // when the bytes run out. The result includes line ends: 2 lines of "ab\r\ncd\nef" from 0 make
    // 7 bytes.
    for (std::size_t i = 0; i < count && nextLine(bytes, pos); ++i) {
    }
    return pos - start;
}

int statusWordFlags(std::string_view text) {
    int flags = 0;
    if (contains(text, "Must")) flags |= AREA_FIXED;
    if (contains(text, "inet")) flags |= AREA_INTERNET;
    // "Mail" alone marks the area private; together with "net" it also becomes netmail. As "inet"
    // contains "net", "inet Mail" sets the internet, private and netmail flags at once.
    bool mail = contains(text, "Mail");
    if (mail || contains(text, "Private")) flags |= AREA_PRIVATE;
    if (mail && contains(text, "net")) flags |= AREA_NETMAIL;
    return flags;
}

int accessWordFlags(std::string_view text) {
    int flags = 0;
    if (contains(text, "Member")) flags |= AREA_ACTIVE;
    // Works by absence: a text without "Write" makes the area read-only, so "Member" alone gives
    // an active, read-only area.
    if (!contains(text, "Write")) flags |= AREA_READONLY;
    return flags;
}

std::string hippoDate(std::string_view value) {
    value = trimBlanks(value);
    // The size is tested first because the digit check reads HIPPO_DATE_DIGITS characters from the
    // start. A value that fails comes back with its outer blanks trimmed.
    if (value.size() < HIPPO_DATE_DIGITS ||
        !std::all_of(value.begin(), value.begin() + HIPPO_DATE_DIGITS,
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(value);
    auto part = [&](std::size_t at, std::size_t n) { return std::string(value.substr(at, n)); };
    // "20240131235907" becomes "31.01.2024 23:59:07". Digits are checked, not ranges, and anything
    // behind them is dropped.
    return part(6, 2) + "." + part(4, 2) + "." + part(0, 4) + " " + part(8, 2) + ":" + part(10, 2) +
           ":" + part(12, 2);
}

std::optional<std::size_t> findArea(const std::vector<HippoArea>& areas, std::string_view name,
                                    std::string_view pairs) {
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (equalNoCase(areas[i].name, name, pairs)) return i;
    return std::nullopt;
}

HippoIndex parseDataFile(std::string_view bytes, std::string_view loginName,
                         std::string_view pairs) {
    enum class State { None, Message, Info };
    HippoIndex index;
    State state = State::None;
    std::size_t blockOffset = 0;
    // The open block's area: an index instead of a pointer, because adding an area can move the
    // vector's elements. It stays empty until the block's Area line is read.
    std::optional<std::size_t> blockArea;
    bool blockPersonal = false;

    // Finds or creates, so Message and Info blocks may name an area in either order: one made by a
    // letter starts with no flags, and a later Info block adds them.
    auto areaNamed = [&](std::string_view name) {
        name = trimBlanks(name);
        if (std::optional<std::size_t> found = findArea(index.areas, name, pairs)) return *found;
        index.areas.push_back({std::string(name), 0, {}, 0});
        return index.areas.size() - 1;
    };
    auto markPersonal = [&] {
        HippoArea& area = index.areas[*blockArea];
        // Needs blockArea to be set and this block's letter to be the last one filed there. Both
        // callers ensure it, as no other block can file a letter in between.
        index.personal.push_back({*blockArea, area.letters.size() - 1});
        ++area.personalCount;
    };

    std::size_t pos = 0;
    while (std::optional<std::string_view> line = nextLine(bytes, pos)) {
        if (std::optional<std::string_view> command = keywordValue(*line, KW_COMMAND)) {
            std::string_view word = commandWord(*command);
            // Any other command gives State::None, in which the block's lines are passed over
            // until the next command.
            state = equalNoCase(word, CMD_MESSAGE) ? State::Message
                    : equalNoCase(word, CMD_INFO)  ? State::Info
                                                   : State::None;
            // pos already stands behind the Command line; this is the offset filed for the letter
            // and later given to parseLetter.
            blockOffset = pos;
            blockArea.reset();
            blockPersonal = false;
            continue;
        }
        if (std::optional<std::string_view> lines = keywordValue(*line, KW_LINES)) {
            if (state == State::Info) index.infoSeen = true;
            // Jumps over the text by count, so a "Command: " line quoted in a letter does not open
            // a block. The block is then done, and stray lines before the next command are
            // ignored.
            skipLines(bytes, pos, lineCount(*lines));
            state = State::None;
            continue;
        }
        if (state == State::Message) {
            if (std::optional<std::string_view> name = keywordValue(*line, KW_AREA)) {
                // A second Area line would file the same letter twice: the first one counts.
                if (blockArea) continue;
                blockArea = areaNamed(*name);
                index.areas[*blockArea].letters.push_back(blockOffset);
                // Area and To may come in either order; whichever is read second marks the letter.
                // With To first, blockPersonal is already set here; with Area first, the To branch
                // does the marking.
                if (blockPersonal) markPersonal();
            } else if (std::optional<std::string_view> to = keywordValue(*line, KW_TO)) {
                // A second matching To line must not list the letter twice, and an empty login
                // name matches nobody, not even an empty To line.
                if (blockPersonal || loginName.empty() || !equalNoCase(*to, loginName, pairs))
                    continue;
                blockPersonal = true;
                if (blockArea) markPersonal();
            }
        } else if (state == State::Info) {
            index.infoSeen = true;
            static constexpr Field<HippoIndex> INFO_FIELDS[] = {
                {KW_SYSTEM, [](HippoIndex& i, std::string_view v) { i.systemName = v; }},
                {KW_SYSOP, [](HippoIndex& i, std::string_view v) { i.sysopName = v; }},
                {KW_ADDRESS,
                 [](HippoIndex& i, std::string_view v) {
                     std::string_view word = trimBlanks(v);
                     // The first address stays, while the system and sysop names take the last
                     // value read. The value is cut at its first blank: "1:2/3 main" gives
                     // "1:2/3".
                     if (!i.address) i.address = std::string(word.substr(0, word.find(' ')));
                 }},
            };
            if (std::optional<std::string_view> name = keywordValue(*line, KW_AREA)) {
                std::size_t area = areaNamed(*name);
                // The description lines follow; the first other line is read again.
                for (std::size_t next = pos;
                     std::optional<std::string_view> l = nextLine(bytes, next); pos = next) {
                    // Flags are added with OR, so Status and Access lines may come in any order or
                    // repeat, and a later line cannot clear a flag set by an earlier one.
                    if (std::optional<std::string_view> s = keywordValue(*l, KW_AREA_STATUS))
                        index.areas[area].flags |= statusWordFlags(*s);
                    else if (std::optional<std::string_view> a = keywordValue(*l, KW_AREA_ACCESS))
                        index.areas[area].flags |= accessWordFlags(*a);
                    else
                        break;
                }
            } else {
                storeField(*line, INFO_FIELDS, index);
            }
        }
    }
    return index;
}

HippoLetter parseLetter(std::string_view bytes, std::size_t offset) {
    HippoLetter letter;
    std::size_t pos = offset;
    // Start value for a block that runs to the end of the bytes with neither a Lines line nor a
    // further command: with textLength 0 its text is empty.
    letter.textOffset = std::min(offset, bytes.size());
    while (true) {
        const std::size_t start = pos;
        std::optional<std::string_view> line = nextLine(bytes, pos);
        if (!line) break;
        if (keywordValue(*line, KW_COMMAND)) {
            // A block without a Lines line ends at the next command.
            letter.textOffset = start;
            break;
        }
        if (std::optional<std::string_view> v = keywordValue(*line, KW_LINES)) {
            letter.textOffset = pos;
            // The length is in bytes, line ends included, and shorter than announced when the
            // bytes end first. Stopping here keeps text lines out of the header fields.
            letter.textLength = skipLines(bytes, pos, lineCount(*v));
            break;
        }
        static constexpr Field<HippoLetter> LETTER_FIELDS[] = {
            {KW_STATUS,
             [](HippoLetter& l, std::string_view v) {
                 l.isPrivate = contains(v, "Private");
                 l.received = contains(v, "Read");
             }},
            {KW_NUMBER, [](HippoLetter& l, std::string_view v) { l.msgNumber = number(v); }},
            {KW_REPLY, [](HippoLetter& l, std::string_view v) { l.replyTo = number(v); }},
            {KW_FROM, [](HippoLetter& l, std::string_view v) { l.from = v; }},
            {KW_TO, [](HippoLetter& l, std::string_view v) { l.to = v; }},
            {KW_SUBJECT, [](HippoLetter& l, std::string_view v) { l.subject = v; }},
            {KW_DATE, [](HippoLetter& l, std::string_view v) { l.date = hippoDate(v); }},
        };
        // When a header line repeats, the last value stays. Lines not in the table, such as Area,
        // are ignored here because parseDataFile has dealt with them.
        storeField(*line, LETTER_FIELDS, letter);
    }
    return letter;
}

std::string letterText(std::string_view bytes, const HippoLetter& letter) {
    // Also guards the substr below, which throws when its start lies beyond the end.
    if (letter.textOffset >= bytes.size()) return std::string();
    return readableText(bytes.substr(letter.textOffset, letter.textLength));
}

std::optional<HippoReplyFile> parseReplyFile(std::string_view bytes) {
    HippoReplyFile file;
    std::size_t pos = 0;
    while (std::optional<std::string_view> line = nextLine(bytes, pos)) {
        std::optional<std::string_view> command = keywordValue(*line, KW_COMMAND);
        // Lines outside a block are skipped. Empty input therefore gives a file without posts or
        // subscriptions, which is a success and not the empty optional.
        if (!command) continue;
        const std::string_view word = commandWord(*command);
        const bool post = equalNoCase(word, CMD_POST);
        const bool join = equalNoCase(word, CMD_JOIN);
        // A command that is neither Post, Join nor Resign still has its block read to the end, so
        // that its text lines are skipped by count, but nothing of it is kept.
        const bool subscription = join || equalNoCase(word, CMD_RESIGN);
        HippoPost reply;
        bool hasArea = false;
        while (true) {
            const std::size_t start = pos;
            std::optional<std::string_view> l = nextLine(bytes, pos);
            if (!l) break;
            if (keywordValue(*l, KW_COMMAND)) {
                // Steps back so that the outer loop reads the command line again and opens its
                // block.
                pos = start;  // a block without a Lines line ends at the next command
                break;
            }
            if (std::optional<std::string_view> v = keywordValue(*l, KW_LINES)) {
                std::size_t n = lineCount(*v);
                if (!post) {
                    skipLines(bytes, pos, n);
                    break;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    std::optional<std::string_view> text = nextLine(bytes, pos);
                    // When the file ends before the announced count, the lines read so far are
                    // kept as the text.
                    if (!text) break;
                    reply.text.append(*text).push_back('\n');
                }
                break;
            }
            std::optional<std::string_view> area = keywordValue(*l, KW_AREA);
            // Each Area line in a Join or Resign block adds an entry, so one block can cover
            // several areas. In a Post block a repeated Area line replaces the one before.
            if (area && subscription) {
                file.subscriptions.push_back({std::string(trimBlanks(*area)), join});
            } else if (!post) {
                continue;
            } else if (area) {
                reply.area = std::string(trimBlanks(*area));
                hasArea = true;
            } else if (equalNoCase(*l, "Status: Private")) {
                reply.isPrivate = true;
            } else {
                static constexpr Field<HippoPost> POST_FIELDS[] = {
                    {KW_REPLY, [](HippoPost& p, std::string_view v) { p.replyTo = number(v); }},
                    {KW_SUBJECT, [](HippoPost& p, std::string_view v) { p.subject = v; }},
                    {KW_TO, [](HippoPost& p, std::string_view v) { p.to = v; }},
                    {KW_DESTINATION,
                     [](HippoPost& p, std::string_view v) { p.destination = std::string(v); }},
                };
                storeField(*l, POST_FIELDS, reply);
            }
        }
        if (!post) continue;
        // One Post without an area rejects the whole file, including the posts already collected,
        // so a caller gets all posts or none. A Post without a Lines line is accepted with an
        // empty text.
        if (!hasArea) return std::nullopt;
        file.posts.push_back(std::move(reply));
    }
    return file;
}

}  // namespace tessa::hippo
