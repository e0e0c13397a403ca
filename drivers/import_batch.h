// Import batches of the message-base reply drivers: the DOS batch file that a reply collection
// carries beside its reply files, one line a reply, run at the base's host to import them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/files.h"

namespace tessa {

class DirList;

// Name of the import batch in a reply collection.
inline constexpr const char* IMPORT_BATCH_NAME = "import.bat";

// TEXT as a double-quoted word of an import batch line. The host's command interpreter takes
// "%" for the start of a variable reference even inside quotes, so every "%" is written "%%";
// the import tool's argument reader takes \" for a quote and a backslash run before a quote
// for escapes, so a double quote is written \" and the backslashes in front of a double quote
// or of the closing quote are doubled.
std::string batchQuoted(std::string_view text);

// Reads the next word of the import batch LINE from POS: blanks are skipped; a word beginning
// with a double quote is read back as batchQuoted writes it (and "%" alone, as older batches
// wrote it, stays "%"), any other runs to the next blank. Stores the word and returns the
// position behind it; nothing when the word is empty and was not quoted.
std::optional<std::size_t> readBatchWord(std::string_view line, std::size_t pos, std::string& word);

// LINE as the host's command interpreter is to see it: every "&", "|", "<", ">" and "^" that
// the interpreter counts as outside double quotes (it toggles at every double quote, escaped
// for the import tool or not) gets a "^" in front, so that it reaches the import tool as text
// instead of joining or redirecting commands.
std::string batchLine(std::string_view line);

// LINE of a batch with the "^" that batchLine puts in front of a character outside double
// quotes removed.
std::string unescapeBatchLine(std::string_view line);

// The file name at the end of WORD, a path of the batch in DOS or Unix form.
std::string batchFileName(std::string_view word);

// The import batch of an unpacked reply collection, read back line by line together with the
// reply files its lines name.
class ImportBatchReader {
  public:
    // Opens the batch (its name found ignoring case) in LISTING, the listing of the unpacked
    // collection, and passes its first line ("@echo off"). Lines are read with at most
    // LINELIMIT - 1 bytes. LISTING must outlive the reader.
    ImportBatchReader(DirList& listing, std::size_t lineLimit);

    // False when the collection has no batch or it cannot be opened.
    bool isOpen() const { return file_ != nullptr; }
    // The number of reply lines to read: one for every other file of the collection.
    int lineCount() const;
    // The next line without its line end and with unescapeBatchLine applied; false at the end
    // of the batch.
    bool nextLine(std::string& line);
    // At most LIMIT bytes of the reply file NAME (found ignoring case); nothing when NAME is not
    // a plain name or the file is missing or cannot be read.
    std::optional<std::string> replyFile(const std::string& name, std::size_t limit);
    // Removes the reply file NAME from the collection's directory; false when it could not.
    bool removeReplyFile(const std::string& name);
    // Closes the batch and removes it, once every reply has been taken.
    void remove();

  private:
    DirList& listing_;
    std::size_t lineLimit_;
    FilePtr file_;
    std::string path_;
};

// The import batch and the reply files of a reply collection as they are put together, to be
// written at once.
class ImportBatchWriter {
  public:
    // The name under which the reply whose text lies in TEXTFILE goes into the collection: the
    // text file's own name. Nothing when that is not a plain name or is the batch's name.
    static std::optional<std::string> replyFileName(const std::string& textFile);

    // Appends LINE (with its line end; batchLine is applied) to the batch and the reply file
    // NAME with BYTES.
    void add(std::string_view line, std::string name, std::string bytes);
    // Creates every reply file and then the batch in the current directory, none of them
    // replacing an existing file. False at the first one that could not be written.
    bool write() const;

  private:
    std::string batch_ = "@echo off\r\n";
    std::vector<std::pair<std::string, std::string>> files_;
};

}  // namespace tessa
