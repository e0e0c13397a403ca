// Small text utilities shared by the drivers and the interface.
#include "app/text_utils.h"

namespace tessa {

// Byte-wise helpers that clean, cut and split text without regard to locale or encoding. Some
// change the caller's string in place, while those returning a string_view point into the caller's
// text, which must outlive the result. splitKeyValue passes its value through cleanText, whose
// erase from position 0 empties a text of nothing but blanks.
void cleanText(std::string& text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

void cutLineEnd(std::string& text) {
    std::size_t lf = text.rfind('\n');
    if (lf == std::string::npos) return;
    // Stepping back one makes the erase take the carriage return too; without a line feed a
    // carriage return stays.
    if (lf > 0 && text[lf - 1] == '\r') --lf;
    text.erase(lf);
}

void upperCase(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

std::string_view skipRe(std::string_view subject) {
    auto isRe = [](std::string_view s) {
        // The blank is required: "Re: RE: Hi" becomes "Hi", but "Re:Hi" stays whole.
        return s.size() >= 4 && (s[0] == 'R' || s[0] == 'r') && (s[1] == 'E' || s[1] == 'e') &&
               s[2] == ':' && s[3] == ' ';
    };
    while (isRe(subject)) subject.remove_prefix(4);
    return subject;
}

std::string_view afterBlank(std::string_view text) {
    std::size_t blank = text.find(' ');
    return blank == std::string_view::npos ? text : text.substr(blank + 1);
}

std::string splitName(std::string_view name, char separator, bool first) {
    if (name.size() >= 128) return first ? std::string(name) : std::string();
    std::size_t at = name.find(separator);
    if (first) return std::string(name.substr(0, at));
    return at == std::string_view::npos ? std::string() : std::string(name.substr(at + 1));
}

bool appendChar(std::string& text, std::size_t limit, char ch) {
    if (text.size() >= limit) return false;
    text += ch;
    return true;
}

// Doubled separators give an empty token as well: "a,,b" yields "a", "", "b", so a caller that
// stops on an empty token never sees "b".
std::string_view Tokenizer::next() {
    if (done_) return {};
    std::size_t at = rest_.find(separator_);
    std::string_view token = rest_.substr(0, at);
    if (at == std::string_view::npos) {
        done_ = true;
        rest_ = {};
    } else {
        rest_.remove_prefix(at + 1);
    }
    return token;
}

std::pair<std::string, std::string> splitKeyValue(std::string_view line, char separator) {
    // The separator counts as a gap just like blanks, so "key = a = b" gives "key" and "a = b";
    // later separators stay in the value.
    auto isGap = [separator](char c) { return c == ' ' || c == '\t' || c == separator; };
    std::size_t pos = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::size_t keyEnd = pos;
    while (keyEnd < line.size() && !isGap(line[keyEnd])) ++keyEnd;
    std::string key(line.substr(pos, keyEnd - pos));
    pos = keyEnd;
    while (pos < line.size() && isGap(line[pos])) ++pos;
    std::string value(line.substr(pos));
    cleanText(value);
    return {std::move(key), std::move(value)};
}

std::optional<std::size_t> readQuotedWord(std::string_view source, std::size_t pos,
                                          std::string& word) {
    word.clear();
    while (pos < source.size() && source[pos] == ' ') ++pos;
    if (pos < source.size() && source[pos] == '"') {
        // A missing closing quote is no error: the word then runs to the end of the source.
        for (++pos; pos < source.size() && source[pos] != '"'; ++pos) {
            // Skips the backslash only in front of a quote; any other backslash is kept as it is.
            if (source[pos] == '\\' && pos + 1 < source.size() && source[pos + 1] == '"') ++pos;
            word += source[pos];
        }
        if (pos < source.size()) ++pos;  // behind the closing quote
        return pos;
    }
    while (pos < source.size() && source[pos] != ' ') word += source[pos++];
    // Only an unquoted word can end here, so "" in quotes still counts as a word, an empty one.
    if (word.empty()) return std::nullopt;
    return pos;
}

}  // namespace tessa
