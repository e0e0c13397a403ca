// File steps the reply drivers share: reading a reply's text, naming and creating work files
// that never replace or follow an existing name, and rewriting a text in place of the old one.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tessa {

class Options;

// At most LIMIT bytes from the start of the file PATH; nothing when it cannot be opened or
// read.
std::optional<std::string> readFileBytes(const std::string& path, std::size_t limit);

// The first LENGTH bytes (none for a negative LENGTH) of the reply text file PATH; nothing when
// it cannot be read or is shorter.
std::optional<std::string> readReplyText(const std::string& path, int length);

// The path of NAME in the work directory of OPTIONS (the current directory when none is set).
std::string workPath(const Options& options, std::string_view name);

// Creates PATH (mode 0600) with BYTES. Fails when the name exists, also as a symbolic link,
// or when any write or the close fails; a file it could not complete is removed.
bool createFileExclusive(const std::string& path, std::string_view bytes);

// Creates a new file in DIRECTORY with BYTES named STEM.NNN, NNN the three digits of COUNTER
// modulo 1000, taking the first free one of up to 1000 names and counting COUNTER up past
// every name tried: names left by another run are stepped over, never replaced. Its path, or
// nothing when a creation fails for another reason or no name was free.
std::optional<std::string> createNumberedFile(const std::string& directory, std::string_view stem,
                                              int& counter, std::string_view bytes);

// Replaces the content of PATH with BYTES through a new file beside it and a rename, so a
// failed write leaves the old content. False on any failure.
bool replaceFileContent(const std::string& path, std::string_view bytes);

// The Content-Type charset of an Internet reply: "UTF-8" for a UTF-8 reply (UTF8) whose TEXT or
// FIELDS hold a byte from 0x80 on; else "ISO-8859-1", as replies in the Latin-1 set and plain
// ASCII ones have always been labelled.
std::string replyCharset(bool utf8, std::string_view text,
                         std::initializer_list<std::string_view> fields);

// Whether the Internet HEADER (the bytes up to the empty line that ends it) labels its body
// UTF-8 by the charset of its Content-Type.
bool headerDeclaresUtf8(std::string_view header);

// Writes BYTES to a new file NAME, first unlinking what stands there (a link itself, never its
// target). False when the old name cannot be unlinked or the new file cannot be completed.
bool writeReplacing(const std::string& name, std::string_view bytes);

}  // namespace tessa
