// The address book file: records of a name, an optional address and an optional subject,
// separated by empty lines, read into entries and written back through a replacement file.
#include "ui/address_book.h"

#include "text/charset.h"
#include "text/utf8.h"

#include "core/replacement_file.h"

#include "ui/display_text.h"
#include "ui/letter_file.h"
#include "ui/line_editor.h"

namespace tessa {
namespace {

// The lines of BYTES without their line ends and the carriage returns before them.
std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    // A last line without a line end is kept, while a line end at the very end adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Files that passed through DOS hosts end lines in CR LF, sometimes more than once.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

// "Ann Lee" gives "Lee"; a name that ends in a blank gives an empty text.
std::string_view lastWord(std::string_view name) {
    const std::size_t blank = name.rfind(' ');
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

}  // namespace

std::string boundedBookText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(cutToBytes(text, limit, isValidUtf8(text)));
}

std::string AddressEntry::addressText() const {
    if (std::optional<std::string> numeric = address.format(false)) return *numeric;
    if (std::optional<std::string> text = address.format(true)) return *text;
    return std::string();
}

std::vector<AddressEntry> parseAddressBook(std::string_view bytes) {
    const std::vector<std::string> lines = splitLines(bytes);
    std::vector<AddressEntry> entries;
    std::size_t i = 0;
    while (i < lines.size()) {
        // Extra empty lines between records make no entries of their own; formatAddressBook writes
        // one empty line after each record.
        if (lines[i].empty()) {
            ++i;
            continue;
        }
        AddressEntry entry;
        const std::size_t first = i;
        entry.name = boundedBookText(lines[i], ADDRESS_NAME_MAX);
        ++i;
        // The lines count by position, so a subject can only follow an address line. Any further
        // lines up to the next empty one are skipped here but kept in raw.
        if (i < lines.size() && !lines[i].empty()) {
            entry.address.set(boundedBookText(lines[i], ADDRESS_LINE_MAX));
            ++i;
            if (i < lines.size() && !lines[i].empty()) {
                entry.subject = boundedBookText(lines[i], ADDRESS_LINE_MAX);
                ++i;
            }
        }
        while (i < lines.size() && !lines[i].empty()) ++i;
        // raw takes the lines from first up to i uncut, so a name shortened to ADDRESS_NAME_MAX in
        // memory still goes back to the file at full length.
        entry.raw.assign(lines.begin() + static_cast<long>(first),
                         lines.begin() + static_cast<long>(i));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string formatAddressBook(const std::vector<AddressEntry>& entries) {
    std::string out;
    for (const AddressEntry& e : entries) {
        if (!e.raw.empty()) {
            for (const std::string& line : e.raw) out += line + '\n';
        } else {
            out += e.name + '\n';
            const std::string address = e.addressText();
            // A subject without an address is left out, because parseAddressBook would read it
            // back as the address.
            if (!address.empty()) {
                out += address + '\n';
                if (e.subject) out += *e.subject + '\n';
            }
        }
        out += '\n';
    }
    return out;
}

bool lastNameBefore(std::string_view a, std::string_view b) {
    const std::string_view la = lastWord(a), lb = lastWord(b);
    std::size_t n = std::max(la.size(), lb.size());
    if (int c = compareNoCase(la, lb, n, ""); c != 0) return c < 0;
    // The exact comparison orders names that differ only in case, "LEE" before "Lee". Equal last
    // words give false both ways, as a sort's comparison requires.
    return la < lb;
}

void AddressBook::load() {
    std::optional<std::string> bytes = readWholeFile(path_);
    // On a UTF-8 terminal the book is UTF-8; one written before in the console set is read as
    // such and written back in UTF-8.
    if (bytes && utf8Display()) *bytes = userTextAsUtf8(*bytes, displayCharset().latin1);
    entries_ = bytes ? parseAddressBook(*bytes) : std::vector<AddressEntry>();
}

bool AddressBook::write(const std::vector<AddressEntry>& entries) {
    ReplacementFile file(path_);
    // The chain stops at the first failure, so commit is reached only after the whole text was
    // written.
    const bool ok = file.ok() && file.write(formatAddressBook(entries)) && file.commit();
    // Reading again even after a failure keeps entries_ equal to what the file holds, not to what
    // was meant to be written.
    load();
    return ok;
}

bool AddressBook::rewrite(int index, const AddressEntry* replacement) {
    // The change is made on a copy; entries_ itself changes only when write loads the file again.
    std::vector<AddressEntry> entries = entries_;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return false;
    if (replacement) {
        entries[static_cast<std::size_t>(index)] = *replacement;
        // With the old raw lines left in place, formatAddressBook would write those and lose the
        // change.
        entries[static_cast<std::size_t>(index)].raw.clear();
    } else {
        entries.erase(entries.begin() + index);
    }
    return write(entries);
}

bool AddressBook::append(const AddressEntry& entry) {
    std::vector<AddressEntry> entries = entries_;
    entries.push_back(entry);
    // ENTRY may be a copy of one read from the file, whose raw lines would be written instead of
    // its fields.
    entries.back().raw.clear();
    return write(entries);
}

// Case counts in both texts, and an entry without an address matches an empty ADDRESSTEXT.
bool AddressBook::exists(std::string_view name, std::string_view addressText) const {
    for (const AddressEntry& e : entries_)
        if (e.name == name && e.addressText() == addressText) return true;
    return false;
}

}  // namespace tessa
