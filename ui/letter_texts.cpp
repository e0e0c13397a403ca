// The fixed texts composition writes around a letter: the reply subject, the appendix of
// signature, tagline and tear line, the forward frame and the header of a printed letter.
#include "ui/letter_texts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "text/display_width.h"
#include "text/utf8.h"

namespace tessa {
namespace {

// Adds as much of TEXT to OUT as still fits. MAXLENGTH counts the bytes of the whole result, not
// of the part added. When OUT has reached the limit nothing is added, and the early return keeps
// the subtraction below from wrapping around.
void appendWithin(std::string& out, std::string_view text, std::size_t maxLength) {
    if (out.size() >= maxLength) return;
    // With one byte of room left for "é", which has two, LENGTH starts at 1; the byte there is a
    // continuation byte, so the loop steps back to 0 and the character is left out whole.
    std::size_t length = std::min(text.size(), maxLength - out.size());
    // A UTF-8 subject is cut between characters.
    if (length < text.size() && isValidUtf8(text)) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    out.append(text.substr(0, length));
}

}  // namespace

std::string composeSubject(std::string_view preset, std::string_view subject, bool isReply,
                           bool isForward, bool omitRe, int maxLength) {
    const std::size_t max = static_cast<std::size_t>(std::max(maxLength, 0));
    std::string out;
    appendWithin(out, preset, max);
    if (!isReply && !isForward) return out;
    // OR with 0x20 makes an ASCII capital small, so "RE: " and "re: " match alike; the size test
    // comes first and guards the four index accesses.
    const bool hasRe = subject.size() >= 4 && (subject[0] | 0x20) == 'r' &&
                       (subject[1] | 0x20) == 'e' && subject[2] == ':' && subject[3] == ' ';
    // The assignment replaces a preset already in OUT. It needs room for the whole subject and
    // four characters more: with a limit of 71 a subject of 67 gets the prefix, one of 68 keeps
    // the preset instead.
    if (isReply && !omitRe && !hasRe && subject.size() + 4 <= max) out = "Re: ";
    appendWithin(out, subject, max);
    return out;
}

bool wantsTagline(const AppendixArea& area, bool hasSignature) {
    // The Internet flag decides before the netmail flag is looked at, the same precedence as in
    // letterAppendix, where a signature takes the place of the tagline.
    if (area.internet) return !hasSignature;
    return !area.netmail;
}

std::string letterAppendix(const AppendixArea& area, const std::optional<std::string>& signature,
                           const std::optional<std::string>& tagline, std::string_view version) {
    std::string out;
    if (area.netmail && !area.internet) return out;
    bool taglineWritten = false;
    if (area.internet && signature) {
        // The signature goes in byte for byte, without a line feed behind it, unlike the tagline
        // below.
        out += "\n-- \n" + *signature;
    } else if (tagline) {
        out += (area.internet ? "\n-- \n" : "\n... ") + *tagline + '\n';
        taglineWritten = true;
    }
    if (area.tearline && !area.netmail && !area.internet) {
        // A tagline has already ended its own line. Without one, this line feed keeps the tear
        // line from running on behind the last words of the letter.
        if (!taglineWritten) out += '\n';
        out += "--- " + std::string(version) + '\n';
    }
    return out;
}

bool cutTearLine(std::string& text, std::string_view version) {
    const std::string line = "--- " + std::string(version) + '\n';
    if (text.size() < line.size() ||
        text.compare(text.size() - line.size(), line.size(), line) != 0)
        return false;
    const std::size_t start = text.size() - line.size();
    // The match must also begin a line: a text whose last line is "see --- VERSION" ends in the
    // same bytes but has no tear line, and stays as it is.
    if (start > 0 && text[start - 1] != '\n') return false;
    text.erase(start);
    return true;
}

std::string cutLeadingKludges(std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] == '\001') {
        const std::size_t next = text.find('\n', end);
        // A kludge line without a line feed reaches to the end of TEXT, which is then taken
        // completely.
        end = next == std::string::npos ? text.size() : next + 1;
    }
    std::string kludges = text.substr(0, end);
    text.erase(0, end);
    // The last kludge line keeps its own line whatever follows it.
    if (!kludges.empty() && kludges.back() != '\n') kludges += '\n';
    return kludges;
}

std::string addressSuffix(std::string_view address, bool internet) {
    if (address.empty()) return std::string();
    return internet ? " <" + std::string(address) + ">" : ", " + std::string(address);
}

std::string forwardStart(const ForwardFields& f) {
    std::string out = " * Forward from area " + f.area + "\n\n";
    out += " * Originally on: " + f.date + '\n';
    out += " * Originally by: " + f.sender + '\n';
    out += " * Originally to: " + f.recipient + '\n';
    out += " * Original subj: " + f.subject + '\n';
    out += '\n';
    return out;
}

std::string replacementList(const std::vector<Replacement>& replaced) {
    std::string out;
    for (const Replacement& r : replaced) {
        if (!out.empty()) out += ", ";
        out += r.original + " \u2192 " + r.replacement;
    }
    return out;
}

void mergeReplacements(std::vector<Replacement>& all, const std::vector<Replacement>& more) {
    for (const Replacement& r : more) {
        // Entries are compared by the original character alone. A known one keeps its place and
        // its first replacement, and the counts add up: 2 known and 3 more give 5.
        auto same = std::find_if(all.begin(), all.end(), [&](const Replacement& known) {
            return known.original == r.original;
        });
        if (same != all.end()) {
            same->count += r.count;
        } else {
            all.push_back(r);
        }
    }
}

std::string replacementQuestion(const std::vector<Replacement>& replaced, int cells) {
    std::string text = "Replaced: " + replacementList(replaced);
    if (displayWidth(text) <= cells) return text;
    const std::string_view ellipsis = "\u2026";
    // One cell is kept back for the ellipsis: with CELLS at 40 the list is cut to at most 39.
    return text.substr(0, prefixByCells(text, std::max(cells - 1, 0)).bytes) +
           std::string(ellipsis);
}

std::string printHeader(const PrintFields& f, bool saving) {
    std::string out = saving ? "\n" : "";
    out += std::string(75, '=') + '\n';
    const std::pair<const char*, const std::string*> rows[] = {
        {"BBS", &f.system},  {"Area", &f.area},    {"Date", &f.date},
        {"From", &f.sender}, {"To", &f.recipient}, {"Subj", &f.subject},
    };
    // Five columns for the name, a colon and a blank make seven characters, well within the
    // buffer; aligning the names to the right puts the colons below each other.
    char label[16];
    for (const auto& [name, value] : rows) {
        std::snprintf(label, sizeof label, "%5s: ", name);
        out += label + *value + '\n';
    }
    if (!f.status.empty()) {
        std::snprintf(label, sizeof label, "%5s: ", "Stat");
        out += label + f.status + '\n';
    }
    out += std::string(75, '-') + '\n';
    return out;
}

}  // namespace tessa
