// Parsers of the QWK index files: which conference a file stands for and where its letters lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessa::qwk {

// What an index file's name says.
struct IndexName {
    enum Kind {
        Conference,  // "<digits>.ndx": the conference of that number
        Personal,    // "personal.ndx" in any case
        Bad,         // anything else: the index files cannot be trusted
    };
    Kind kind = Bad;
    long number = 0;
};
// The meaning of the index file FILENAME (its extension ".ndx" in any case).
IndexName indexName(std::string_view fileName);

// The text offsets of the records of the index file DATA, for a messages.dat of MESSAGESSIZE
// bytes: each record's block number times 128. Nothing when a record names the banner block,
// a block whose header would not lie wholly in the file, or when the file has more records
// than messages.dat has blocks.
std::optional<std::vector<std::uint64_t>> parseIndex(std::string_view data,
                                                     std::uint64_t messagesSize);

}  // namespace tessa::qwk
