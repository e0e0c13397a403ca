// The address book file: records of a name, an optional address and an optional subject,
// separated by empty lines, read into entries and written back through a replacement file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net_address.h"

namespace tessa {

// Longest name an entry keeps; longest address and subject lines read back.
inline constexpr std::size_t ADDRESS_NAME_MAX = 78;
inline constexpr std::size_t ADDRESS_LINE_MAX = 127;

// TEXT cut to at most LIMIT bytes as the book keeps a name, an address or a subject: valid UTF-8
// behind a whole grapheme cluster, other text (console-set bytes) at the byte.
std::string boundedBookText(std::string_view text, std::size_t limit);

// One entry of the address book.
struct AddressEntry {
    std::string name;
    NetAddress address;
    std::optional<std::string> subject;
    // The record's lines as the file holds them; an entry read from the file and not changed
    // since is written back with them, so that long or extra lines survive.
    std::vector<std::string> raw;

    // The Fidonet form when the address has numbers, otherwise its text, otherwise empty.
    std::string addressText() const;
};

// The entries of the book in file order.
std::vector<AddressEntry> parseAddressBook(std::string_view bytes);

// The file's text for ENTRIES: each record's raw lines, or for a new or changed entry its name,
// its address when there is one and then its subject, each followed by a record's empty line.
std::string formatAddressBook(const std::vector<AddressEntry>& entries);

// Whether name A sorts before name B by last name: the texts after the last blank (or the
// whole names) compared without regard to case, and when equal, exactly.
bool lastNameBefore(std::string_view a, std::string_view b);

// The address book file at a path.
class AddressBook {
  public:
    explicit AddressBook(std::string path) : path_(std::move(path)) {}

    // Reads the file; a file that cannot be read gives an empty book.
    void load();
    const std::vector<AddressEntry>& entries() const { return entries_; }
    const std::string& path() const { return path_; }

    // Writes the book with entry INDEX (file order) replaced by REPLACEMENT, or left out when
    // REPLACEMENT is null, then reads it again. False when the file could not be written; it is
    // then unchanged.
    bool rewrite(int index, const AddressEntry* replacement);
    // Adds ENTRY at the end of the file, then reads it again; false as rewrite.
    bool append(const AddressEntry& entry);
    // An entry with exactly NAME and exactly ADDRESSTEXT is in the book.
    bool exists(std::string_view name, std::string_view addressText) const;

  private:
    bool write(const std::vector<AddressEntry>& entries);

    std::string path_;
    std::vector<AddressEntry> entries_;
};

}  // namespace tessa
