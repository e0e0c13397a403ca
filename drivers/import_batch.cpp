// Reading back and writing the import batch of a reply collection.
#include "drivers/import_batch.h"

#include <cstdio>

#include "app/paths.h"
#include "app/text_utils.h"

#include "text/charset.h"

#include "core/dir_list.h"

#include "drivers/reply_files.h"

namespace tessa {

ImportBatchReader::ImportBatchReader(DirList& listing, std::size_t lineLimit)
    : listing_(listing), lineLimit_(lineLimit) {
    const char* name = listing_.find(IMPORT_BATCH_NAME);
    if (!name) return;
    path_ = joinPath(listing_.path(), name);
    file_ = listing_.open(IMPORT_BATCH_NAME, "rb");
    std::string line;
    if (file_) readLine(file_.get(), line, lineLimit_);  // "@echo off"
}

int ImportBatchReader::lineCount() const {
    return listing_.count() - 1;
}

bool ImportBatchReader::nextLine(std::string& line) {
    if (!file_ || readLine(file_.get(), line, lineLimit_) == 0) return false;
    cutLineEnd(line);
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
    file_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
}

std::optional<std::string> ImportBatchWriter::replyFileName(const std::string& textFile) {
    std::string name = pathPart(textFile, true);
    if (!isPlainName(name) || compareNoCase(name, IMPORT_BATCH_NAME, name.size() + 1) == 0)
        return std::nullopt;
    return name;
}

void ImportBatchWriter::add(std::string_view line, std::string name, std::string bytes) {
    batch_ += line;
    files_.emplace_back(std::move(name), std::move(bytes));
}

bool ImportBatchWriter::write() const {
    for (const auto& [name, bytes] : files_)
        if (!createFileExclusive(name, bytes)) return false;
    return createFileExclusive(IMPORT_BATCH_NAME, batch_);
}

}  // namespace tessa
