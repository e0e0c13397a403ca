// Collections: the files of one directory packed into one uncompressed file, and read back.
//
// Layout from the collection's offset on: "COLL%d:" with the entry count, then per entry the
// plain file name, a byte 0, the size in decimal and ":", then exactly that many content bytes.
// This library links nothing else of Tessaron, so that tsextract can use it on its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tessa {

// Longest entry name; a longer name read from a collection ends after this many bytes.
inline constexpr std::size_t COLLECTION_NAME_MAX = 255;
// Content is copied in pieces of at most this many bytes.
inline constexpr std::size_t COLLECTION_PIECE_SIZE = 65534;
// Bytes looked at for one "COLL%d:" or entry head; blanks before a number must fit in it.
inline constexpr std::size_t COLLECTION_HEAD_WINDOW = 4096;

// One entry to put into a collection: its plain name and the size its listing recorded. With
// CONTENT the entry holds those bytes (SIZE is then ignored) and no file is read, so an entry
// needs no file of its own.
struct CollectionEntry {
    std::string name;
    long size;
    std::optional<std::string> content = std::nullopt;
};

// The count at the start of a collection and the number of bytes "COLL%d:" took.
struct CollectionCount {
    int count;
    std::size_t length;
};

// The head of one entry: name, content size and the number of bytes the head took.
struct CollectionEntryHead {
    std::string name;
    long size;
    std::size_t length;
};

// True for a name that can be created in the current directory and nowhere else: not empty,
// not "." or "..", no '/', '\' or ':' (the last two keep collections portable to DOS hosts).
bool isPlainCollectionName(std::string_view name);

// Parses "COLL%d:" at the start of BYTES (blanks allowed before the number). Nothing when the
// signature is missing, the number is negative or does not fit an int, or ':' does not follow.
std::optional<CollectionCount> parseCollectionCount(std::string_view bytes);

// Parses one entry head at the start of BYTES: the name up to its byte 0 (at most
// COLLECTION_NAME_MAX bytes), then "%ld:". Nothing when BYTES end first, the size is not a
// non-negative long followed by ':', or the name is not plain.
std::optional<CollectionEntryHead> parseCollectionEntryHead(std::string_view bytes);

// Appends a collection of ENTRIES, files of DIRECTORY or bytes given, to the file
// COLLECTION_PATH (created when missing). A file entry's content is exactly its recorded size.
// False when a name is not plain, a file cannot be opened as a regular file or is shorter than
// recorded, or any write or the close fails; what was written stays in place.
bool writeCollection(const std::string& directory, std::span<const CollectionEntry> entries,
                     const std::string& collectionPath);

// How opening a collection went.
enum class CollectionOpen {
    Ok,
    CannotOpen,     // the file cannot be opened for reading, or is a directory
    NotCollection,  // no "COLL%d:" with a count of 0 or more at the offset
};

// Reads a collection from its file: first the count, then the entries, once.
class CollectionReader {
  public:
    CollectionReader();
    ~CollectionReader();
    CollectionReader(const CollectionReader&) = delete;
    CollectionReader& operator=(const CollectionReader&) = delete;

    // Opens PATH and reads the count at OFFSET.
    CollectionOpen open(const std::string& path, off_t offset);
    // Takes ownership of an open stream (for example an in-memory one) and reads the count at
    // OFFSET.
    CollectionOpen adopt(std::FILE* stream, off_t offset);

    // The entry count read by open; 0 before.
    int count() const { return count_; }

    // Walks every entry without writing anything: true when all heads parse, all names are
    // plain and all content lies inside the file.
    bool test();

    // Creates every entry in the current directory, replacing what has the same name: each
    // entry is written to a new file that then takes the name, so a symbolic or hard link, a
    // pipe or any other file of that name is replaced, never opened or written through (a
    // directory of that name makes the entry fail). With VERBOSE, "extracting %s\n" goes there
    // before each file, control bytes of the name shown as \ooo. True when all entries were
    // extracted; an entry cut short by the end of the file is not created and leaves what had
    // its name as it was, the entries before it stay.
    bool extract(std::FILE* verbose);

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::optional<CollectionEntryHead> nextHead();
    bool extractEntry(const CollectionEntryHead& head);

    std::unique_ptr<std::FILE, Closer> file_;
    off_t position_ = 0;
    off_t end_ = 0;
    int count_ = 0;
    dev_t device_ = 0;  // identity of the collection file, so no entry overwrites it
    ino_t inode_ = 0;
};

// NAME as it may be printed on a terminal: control bytes become \ooo.
std::string printableCollectionName(std::string_view name);

}  // namespace tessa
