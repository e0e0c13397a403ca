// The list of replies that the reply drivers keep: each reply with its text file in the work
// directory, the walk over the list, and the text files removed with their replies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/reply_driver.h"

#include "drivers/reply_files.h"

namespace tessa {

// A reply driver whose replies are REPLY records in the order written. A REPLY has the members
// `std::string textFile`, the path of its text (owned by the list: removed with the reply and
// with the driver), and `int length`, the bytes of that file that belong to the letter.
template <typename Reply>
class ReplyListDriver : public ReplyDriverBase {
  public:
    using ReplyDriverBase::ReplyDriverBase;
    // Removes the text file of every reply.
    ~ReplyListDriver() override { clearReplies(); }

    // The first length bytes of the text file of reply INDEX (1-based) without a final
    // newline; empty outside the list or when the file cannot be read.
    const std::string& letterText(int, int index, LetterHeader&) override {
        textBuffer_.clear();
        if (const Reply* r = reply(index)) {
            textBuffer_ =
                readFileBytes(r->textFile, static_cast<std::size_t>(std::max(r->length, 0)))
                    .value_or("");
            if (!textBuffer_.empty() && textBuffer_.back() == '\n') textBuffer_.pop_back();
        }
        return textBuffer_;
    }
    void rewind() override {
        cursor_ = 0;
        letterNumber_ = 1;
    }
    void deleteReply(int n) override {
        if (Reply* r = reply(n)) {
            std::remove(r->textFile.c_str());
            replies_.erase(replies_.begin() + (n - 1));
            replyCount_ = static_cast<int>(replies_.size());
        }
        rewind();
    }
    std::string replyTextFile(int n, int length) override {
        Reply* r = reply(n);
        if (!r) return std::string();
        if (length >= 0) r->length = length;
        return r->textFile;
    }

    const std::vector<Reply>& replies() const { return replies_; }

  protected:
    // Reply N (1-based); null outside the list.
    Reply* reply(int n) {
        if (n < 1 || static_cast<std::size_t>(n) > replies_.size()) return nullptr;
        return &replies_[static_cast<std::size_t>(n - 1)];
    }
    // The next reply of the walk that rewind starts; null after the last.
    const Reply* nextReply() { return cursor_ < replies_.size() ? &replies_[cursor_++] : nullptr; }
    // Appends REPLY; the list owns its text file from now on.
    void appendReply(Reply reply) {
        replies_.push_back(std::move(reply));
        replyCount_ = static_cast<int>(replies_.size());
    }
    // Writes TEXT into the new file NAME of the work directory of OPTIONS as the text of REPLY
    // and appends REPLY. False, with REPLY dropped, when that file could not be created.
    bool appendWithText(Reply reply, const Options& options, std::string_view name,
                        std::string_view text) {
        reply.textFile = workPath(options, name);
        if (!createFileExclusive(reply.textFile, text)) return false;
        reply.length = static_cast<int>(text.size());
        appendReply(std::move(reply));
        return true;
    }
    // Removes every reply and its text file.
    void clearReplies() {
        for (const Reply& r : replies_) std::remove(r.textFile.c_str());
        replies_.clear();
        replyCount_ = 0;
    }

    std::vector<Reply> replies_;

  private:
    std::size_t cursor_ = 0;
};

}  // namespace tessa
