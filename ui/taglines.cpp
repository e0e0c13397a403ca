// The taglines file: one tagline per line, kept whole, shown and handed over with at most 76
// characters, written back through a replacement file; and the random pick.
#include "ui/taglines.h"

#include "text/charset.h"
#include "text/utf8.h"

#include "core/replacement_file.h"

#include "ui/display_text.h"
#include "ui/letter_file.h"

namespace tessa {

std::vector<Tagline> parseTaglines(std::string_view bytes) {
    std::vector<Tagline> taglines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Files that passed through DOS hosts end lines in CR LF, sometimes more than once.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) taglines.push_back({std::string(line)});
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return taglines;
}

bool taglineBefore(std::string_view a, std::string_view b) {
    if (int c = compareNoCase(a, b, std::max(a.size(), b.size()), ""); c != 0) return c < 0;
    return a < b;
}

int randomOther(int count, int current, const std::function<int()>& random) {
    if (count < 2) return current;
    for (int draw = 0; draw < 1000; ++draw) {
        const int pick = random() % count;
        if (pick != current) return pick;
    }
    return current;
}

std::string_view Tagline::text() const {
    const std::string_view whole(line);
    if (!utf8Display()) return whole.substr(0, TAGLINE_MAX);
    std::size_t end = 0;
    for (std::size_t n = 0; n < TAGLINE_MAX && end < whole.size(); ++n)
        end += decodeUtf8(whole, end).length;
    return whole.substr(0, end);
}

void TaglineFile::load() {
    std::optional<std::string> bytes = readWholeFile(path_);
    // On a UTF-8 terminal the file is UTF-8; one written before in the console set is read as
    // such and written back in UTF-8.
    if (bytes && utf8Display()) *bytes = userTextAsUtf8(*bytes, displayCharset().latin1);
    taglines_ = bytes ? parseTaglines(*bytes) : std::vector<Tagline>();
}

bool TaglineFile::write(const std::vector<Tagline>& taglines) {
    std::string bytes;
    for (const Tagline& t : taglines) bytes += t.line + '\n';
    ReplacementFile file(path_);
    const bool ok = file.ok() && file.write(bytes) && file.commit();
    load();
    return ok;
}

bool TaglineFile::rewrite(int index, const std::string* text) {
    if (index < 0 || static_cast<std::size_t>(index) >= taglines_.size()) return false;
    std::vector<Tagline> taglines = taglines_;
    if (text) {
        taglines[static_cast<std::size_t>(index)].line = *text;
    } else {
        taglines.erase(taglines.begin() + index);
    }
    return write(taglines);
}

bool TaglineFile::append(std::string_view text) {
    std::vector<Tagline> taglines = taglines_;
    taglines.push_back({std::string(text)});
    return write(taglines);
}

int TaglineFile::find(std::string_view text) const {
    for (std::size_t i = 0; i < taglines_.size(); ++i)
        if (taglines_[i].text() == text) return static_cast<int>(i);
    return -1;
}

}  // namespace tessa
