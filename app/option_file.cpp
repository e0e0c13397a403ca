// Reading the lines of tessa.rc: splitting, validating and storing each option.
#include "app/option_file.h"

#include <initializer_list>

#include "app/files.h"
#include "app/paths.h"
#include "app/text_utils.h"

namespace tessa {
namespace {

// Lines are read into a buffer of this size: 127 characters and the terminator.
constexpr std::size_t kLineSize = 128;

// Folds ASCII letters only, independent of the locale; other bytes must be identical.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (sameWord(value, w)) return true;
    return false;
}

// Accepts digits and '%' only. "75%" counts as 75, while "101" is refused at its third digit;
// stopping there also keeps a long run of digits from overflowing the int.
bool validQuoteOMeter(std::string_view value) {
    int number = 0;
    bool inNumber = true;
    for (char c : value) {
        if (c == '%') {
            inNumber = false;
        } else if (c >= '0' && c <= '9') {
            // Like atoi: the number is the leading run of digits.
            if (inNumber && (number = number * 10 + (c - '0')) > 100) return false;
        } else {
            return false;
        }
    }
    return number <= 100;
}

// Requires exactly one '@', not in first place, and a last dot with at least one character between
// it and the '@' and one after it. With '@' at index 2 the dot must be at index 4 or later. Empty
// text fails at the first check.
bool looksLikeEmail(std::string_view text) {
    std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    std::size_t dot = text.rfind('.');
    return dot != std::string_view::npos && dot > at + 1 && dot + 1 < text.size();
}

// The name in a message: cut to 32 characters as "%.32s" would, control characters shown as
// '?' so that a damaged file cannot send terminal escapes.
std::string messageName(std::string_view name) {
    std::string shown(name.substr(0, std::min<std::size_t>(name.find('\0'), 32)));
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, compare
    // below 0x20 and turn into '?'.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

// Relies on the order of Opt: everything from home to userpgm gets "~/" expanded and a trailing
// separator cut in applyOptionLine. An option added between the two is treated the same way.
bool isPathOption(Opt id) {
    int i = static_cast<int>(id);
    return i >= static_cast<int>(Opt::home) && i <= static_cast<int>(Opt::userpgm);
}

}  // namespace

OptionLine parseOptionLine(std::string_view line) {
    OptionLine result;
    std::string text(line);
    cutLineEnd(text);
    // A line of blanks is an empty line too.
    if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#' || text[0] == '[') {
        result.comment = true;
        return result;
    }
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string::npos) pos = text.size();
    // For " ClockMode: ELAPSED" the name starts at index 1 and ends at the ':' at index 10; the
    // value starts at index 12.
    std::size_t end = text.find_first_of(": \t", pos);
    if (end == std::string::npos) end = text.size();
    result.name = text.substr(pos, end - pos);
    pos = text.find_first_not_of(": \t", end);
    // Without anything after the separators the value stays empty, which applyOptionLine reports
    // as Kept.
    if (pos != std::string::npos) result.value = text.substr(pos);
    cleanText(result.value);
    return result;
}

// Tries the form with '(' first, then '<', then the bare address. A value of none of these forms
// leaves the address empty, and looksLikeEmail refuses it.
std::optional<std::string> bareEmailAddress(std::string_view value) {
    std::string_view address;
    if (std::size_t paren = value.find('('); paren != std::string_view::npos) {
        // Takes the character before '(' for the separating blank and drops it: with '(' at index
        // 6, the address is the first five characters. A '(' in first place gives an empty
        // address.
        address = value.substr(0, paren > 0 ? paren - 1 : 0);
    } else if (std::size_t angle = value.find('<'); angle != std::string_view::npos) {
        address = value.substr(angle + 1);
        // Without a closing '>', find returns npos and the address runs to the end of the value.
        address = address.substr(0, address.find('>'));
    } else if (value.find('@') != std::string_view::npos) {
        address = value;
    }
    if (!looksLikeEmail(address)) return std::nullopt;
    return std::string(address);
}

// Word choices are compared without regard to case, and lengths are counted in bytes. A rule added
// or changed here needs the same change in acceptedValues, whose text is shown when a value is
// refused.
bool validOptionValue(Opt id, std::string_view value) {
    switch (id) {
        case Opt::EmailAddress:
            return bareEmailAddress(value).has_value();
        case Opt::UpperLower:
            // The value is a list of letter pairs, so an odd length would leave one letter without
            // its partner.
            return value.size() % 2 == 0;
        case Opt::Origin:
            return value.size() <= 40;
        case Opt::Organization:
            return value.size() <= 64;
        case Opt::ConsoleCharset:
            return oneOf(value, {"IBMPC", "LATIN-1"});
        case Opt::StartupService:
            return oneOf(value, {"FILE", "PACKET", "REPLY"});
        case Opt::SortPacketsBy:
        case Opt::SortSystemsBy:
            return oneOf(value, {"NAME", "DATE"});
        case Opt::SortLettersBy:
        case Opt::SortNetmailBy:
            return oneOf(value, {"SUBJECT", "NUMBER", "LAST NAME", "DATE", "THREAD"});
        case Opt::QuoteOMeter:
            return validQuoteOMeter(value);
        case Opt::ClockMode:
            return oneOf(value, {"TIME", "ELAPSED", "OFF"});
        case Opt::MIMEBody:
            return oneOf(value, {"QUOTED-PRINTABLE", "8BIT"});
        case Opt::OverlongReplyLines:
            return oneOf(value, {"QUOTE", "FOLD", "PERMIT"});
        case Opt::DateFormat:
            return oneOf(value, {"LOCALE", "ISO"});
        default:
            return true;
    }
}

// Has a case for each option that validOptionValue restricts; one missing here would end its
// message with "accepted: .".
std::string acceptedValues(Opt id) {
    switch (id) {
        case Opt::EmailAddress:
            return "an address such as jo@example.org or Jo Doe <jo@example.org>";
        case Opt::UpperLower:
            return "an even number of characters";
        case Opt::Origin:
            return "at most 40 characters";
        case Opt::Organization:
            return "at most 64 characters";
        case Opt::ConsoleCharset:
            return "IBMPC or LATIN-1";
        case Opt::StartupService:
            return "FILE, PACKET or REPLY";
        case Opt::SortPacketsBy:
        case Opt::SortSystemsBy:
            return "NAME or DATE";
        case Opt::SortLettersBy:
        case Opt::SortNetmailBy:
            return "SUBJECT, NUMBER, LAST NAME, DATE or THREAD";
        case Opt::QuoteOMeter:
            return "a number from 0 to 100, with or without %";
        case Opt::ClockMode:
            return "TIME, ELAPSED or OFF";
        case Opt::MIMEBody:
            return "QUOTED-PRINTABLE or 8BIT";
        case Opt::OverlongReplyLines:
            return "QUOTE, FOLD or PERMIT";
        case Opt::DateFormat:
            return "LOCALE or ISO";
        default:
            return "";
    }
}

OptionOutcome applyOptionLine(Options& store, const OptionLine& line) {
    std::optional<Opt> id = findOption(line.name);
    // The internal slots have empty names; the file cannot reach them.
    if (!id || optionName(*id).empty())
        return {OptionOutcome::Refused, "Unknown option '" + messageName(line.name) + "'."};
    // Must come before validation: an empty EmailAddress, for example, would otherwise be Refused
    // and stop the reading of the file instead of giving a warning.
    if (line.value.empty()) {
        return {OptionOutcome::Kept,
                "Option '" + messageName(line.name) + "' has no value; its default is kept."};
    }
    if (!validOptionValue(*id, line.value)) {
        return {OptionOutcome::Refused, "Invalid value '" + messageName(line.value) +
                                            "' for option '" + messageName(line.name) +
                                            "'; accepted: " + acceptedValues(*id) + "."};
    }
    std::string value = line.value;
    // "~/" first, so that a value of "~/" alone still means the home directory.
    if (isPathOption(*id)) value = stripTrailingSeparator(expandHome(value));
    store.set(*id, value.c_str());
    // BareEmailAddress is derived here and has to follow each change of EmailAddress. The optional
    // can be dereferenced because validOptionValue has already run the same extraction on this
    // value.
    if (*id == Opt::EmailAddress)
        store.set(Opt::BareEmailAddress, bareEmailAddress(value)->c_str());
    return {};
}

// Stops at the first refused line, but the options stored before it stay in STORE. Lines that were
// only Kept add a warning, and reading goes on.
OptionsReport readOptionsFile(Options& store, std::FILE* file, std::string_view name) {
    OptionsReport report;
    std::string line;
    // Comment lines count as well, since continue still reaches ++number; the numbers in the
    // messages thus match the lines read.
    for (int number = 1; readLine(file, line, kLineSize) > 0; ++number) {
        OptionLine parsed = parseOptionLine(line);
        if (parsed.comment) continue;
        OptionOutcome outcome = applyOptionLine(store, parsed);
        if (outcome.kind == OptionOutcome::Stored) continue;
        std::string message =
            std::string(name) + ":" + std::to_string(number) + ": " + outcome.message;
        if (outcome.kind == OptionOutcome::Refused) {
            report.error = std::move(message);
            break;
        }
        report.warnings.push_back(std::move(message));
    }
    return report;
}

}  // namespace tessa
