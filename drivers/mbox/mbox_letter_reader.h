// Reading one letter of a Unix mailbox from its "From " line: the step every split repeats.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "drivers/mbox/mbox_index.h"

namespace tessa::mbox {

// Reads the letters of mailbox bytes whose lines end in one line-end byte. A letter depends on
// nothing but the position of its "From " line, so any thread may read any letter; every
// position the reader hands out lies within the data.
class LetterReader {
  public:
    LetterReader(std::string_view data, char lineEnd)
        : data_(data), size_(data.size()), eol_(lineEnd) {}

    char lineEnd() const { return eol_; }

    // The start of the first "From " line that begins in [POS, END) (a line begins at 0 or
    // after a line-end byte); END, or the data size when that is less, when there is none.
    std::uint64_t fromLineIn(std::uint64_t pos, std::uint64_t end) const;

    // Reads the letter whose "From " line starts at FROM into LETTER and returns the start of
    // the next letter (the data size after the last). With UNQUOTED_FROM, sets it when the
    // letter's body is length-delimited and holds an unquoted "From " line.
    std::uint64_t read(std::uint64_t from, MailboxLetter& letter, bool* unquotedFrom) const;

  private:
    // The helpers below run for every line of every header: defined here, they inline.
    bool isFromLine(std::uint64_t pos) const {
        return size_ - pos >= 5 && std::memcmp(data_.data() + pos, "From ", 5) == 0;
    }
    // End of the line starting at POS (position of its line-end byte, or the data size); sets
    // NUL when the line holds a zero byte.
    std::uint64_t lineEndAt(std::uint64_t pos, bool& nul) const {
        const char* hit = findLineEnd(data_.data() + pos, data_.data() + size_, eol_, nul);
        return static_cast<std::uint64_t>(hit - data_.data());
    }
    std::uint64_t lineEndAt(std::uint64_t pos) const {
        bool nul = false;
        return lineEndAt(pos, nul);
    }
    // Start of the first "From " line beginning after POS, where POS is a line-end byte or the
    // position just before a line start; the data size when there is none.
    std::uint64_t findFromLine(std::uint64_t pos) const;
    // Content of the line [pos, end) without a CR before LF.
    std::string_view content(std::uint64_t pos, std::uint64_t end) const {
        if (eol_ == '\n' && end > pos && data_[end - 1] == '\r') --end;
        return data_.substr(pos, end - pos);
    }
    // Whether a trusted body end at POS is followed by a letter boundary: the end of the data,
    // a "From " line, or one empty line and then either of them. Returns the next letter's
    // start, or 0 when POS is no boundary.
    std::uint64_t boundaryAfter(std::uint64_t pos) const;

    std::string_view data_;
    std::uint64_t size_;
    char eol_;
};

}  // namespace tessa::mbox
