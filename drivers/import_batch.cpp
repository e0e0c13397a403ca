// Reading back and writing the import batch of a reply collection.
#include "drivers/import_batch.h"

#include <algorithm>
#include <cstdio>

#include "app/paths.h"
#include "app/text_utils.h"

#include "text/charset.h"

#include "core/dir_list.h"

#include "drivers/reply_files.h"

namespace tessa {
namespace {

// Characters that join, pipe or redirect commands, or escape, outside double quotes.
bool isOperator(char c) {
    return c == '&' || c == '|' || c == '<' || c == '>' || c == '^';
}

}  // namespace

std::string batchQuoted(std::string_view text) {
    std::string word = "\"";
    std::size_t backslashes = 0;
    for (char c : text) {
        // The backslashes before the quote are already in the word, so adding as many again plus
        // one makes 2n + 1, which readBatchWord turns back into n and a literal quote. One
        // backslash and a quote become three backslashes and a quote.
        if (c == '"') word.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        word += c;
        // A batch file takes a doubled percent sign as a single literal one.
        if (c == '%') word += '%';
    }
    // Backslashes at the end are doubled, or the last would escape the closing quote.
    word.append(backslashes, '\\');
    return word + '"';
}

// Undoes batchQuoted and returns the position after the word, from which the next can be read.
// Only a missing word gives nullopt: an empty pair of quotes is a valid empty word, and a quoted
// word without its closing quote runs to the end of the line.
std::optional<std::size_t> readBatchWord(std::string_view line, std::size_t pos,
                                         std::string& word) {
    word.clear();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '"') {
        while (pos < line.size() && line[pos] != ' ') word += line[pos++];
        if (word.empty()) return std::nullopt;
        return pos;
    }
    for (++pos; pos < line.size();) {
        char c = line[pos];
        if (c == '\\') {
            std::size_t run = std::min(line.find_first_not_of('\\', pos), line.size()) - pos;
            // Backslashes that no quote follows stand for themselves, as in a DOS path.
            if (pos + run >= line.size() || line[pos + run] != '"') {
                word.append(run, '\\');
            } else {
                // Backslashes before a quote: each pair is one backslash, an odd one makes
                // the quote part of the word.
                word.append(run / 2, '\\');
                if (run % 2 == 1) {
                    word += '"';
                    // Steps over the escaped quote in addition to the run. After an even run the
                    // quote is left for the next pass, where it closes the word.
                    ++pos;
                }
            }
            pos += run;
            continue;
        }
        if (c == '"') return pos + 1;
        word += c;
        pos += c == '%' && pos + 1 < line.size() && line[pos + 1] == '%' ? 2 : 1;
    }
    return pos;
}

// Within double quotes the operators are literal and a caret would stay in the text, so only those
// outside get one: a & "b & c" becomes a ^& "b & c".
std::string batchLine(std::string_view line) {
    std::string escaped;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (!quoted && isOperator(c)) escaped += '^';
        escaped += c;
    }
    return escaped;
}

// Reverses batchLine. The character after a caret is taken as it is, so an escaped quote does not
// switch the quoted state; a caret ending the line is kept.
std::string unescapeBatchLine(std::string_view line) {
    std::string text;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '^' && i + 1 < line.size())
            c = line[++i];
        text += c;
    }
    return text;
}

std::string batchFileName(std::string_view word) {
    std::size_t slash = word.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
}

ImportBatchReader::ImportBatchReader(DirList& listing, std::size_t lineLimit)
    : listing_(listing), lineLimit_(lineLimit) {
    const char* name = listing_.find(IMPORT_BATCH_NAME);
    if (!name) return;
    path_ = joinPath(listing_.path(), name);
    file_ = listing_.open(IMPORT_BATCH_NAME, "rb");
    std::string line;
    // The first line is skipped here so that nextLine starts at the first reply.
    if (file_) readLine(file_.get(), line, lineLimit_);  // "@echo off"
}

int ImportBatchReader::lineCount() const {
    // The batch file itself is not a reply.
    return listing_.count() - 1;
}

bool ImportBatchReader::nextLine(std::string& line) {
    if (!file_ || readLine(file_.get(), line, lineLimit_) == 0) return false;
    cutLineEnd(line);
    line = unescapeBatchLine(line);
    return true;
}

std::optional<std::string> ImportBatchReader::replyFile(const std::string& name,
                                                        std::size_t limit) {
    // The name comes from the collection: only a plain name of a file beside the batch is read.
    if (!isPlainName(name)) return std::nullopt;
    const char* found = listing_.find(name);
    if (!found) return std::nullopt;
    return readFileBytes(joinPath(listing_.path(), found), limit);
}

bool ImportBatchReader::removeReplyFile(const std::string& name) {
    const char* found = listing_.find(name);
    return found && std::remove(joinPath(listing_.path(), found).c_str()) == 0;
}

void ImportBatchReader::remove() {
    // The file is closed first, since Windows may refuse to delete an open one.
    file_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
}

std::optional<std::string> ImportBatchWriter::replyFileName(const std::string& textFile) {
    std::string name = pathPart(textFile, true);
    // A reply named like the batch file would take the name that write needs for the batch.
    if (!isPlainName(name) || compareNoCase(name, IMPORT_BATCH_NAME, name.size() + 1, "") == 0)
        return std::nullopt;
    return name;
}

void ImportBatchWriter::add(std::string_view line, std::string name, std::string bytes) {
    // The quoted state starts anew with each call, so the line must be passed whole and not yet
    // escaped.
    batch_ += batchLine(line);
    files_.emplace_back(std::move(name), std::move(bytes));
}

bool ImportBatchWriter::write() const {
    // The batch file is created last, so it exists only when all the files it names were written.
    for (const auto& [name, bytes] : files_)
        if (!createFileExclusive(name, bytes)) return false;
    return createFileExclusive(IMPORT_BATCH_NAME, batch_);
}

}  // namespace tessa
