// The letters of one area: the shown entries, the sort orders, and the personal area's status
// kept in step with the letters it copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/letter_header.h"
#include "core/threading.h"

namespace tessa {

class MailManager;
class PacketDriver;
class ReadStatus;

// Bits of LetterList::mode.
inline constexpr int LETTERS_PERSONAL = 0x1;  // the area is a personal area
inline constexpr int LETTERS_REPLY = 0x2;     // the area is the reply area

// Sort orders of LetterList::sort.
inline constexpr int SORT_BY_SUBJECT = 0;   // subject behind "RE: " prefixes, ignoring case
inline constexpr int SORT_BY_NUMBER = 1;    // position in the area
inline constexpr int SORT_BY_LASTNAME = 2;  // part of from after its last blank, ignoring case
inline constexpr int SORT_BY_DATE = 3;      // the letter's time, unreadable dates first
inline constexpr int SORT_BY_THREAD = 4;    // conversations, by their newest letter
inline constexpr int SORT_ORDER_COUNT = 5;

// The sort order an option value names by its first letter: "S" subject, "N" number, "L" last
// name, "D" date, "T" thread; unset (null) or anything else gives subject.
int sortOrderOf(const char* optionValue);

// Lists of at least this many letters are freed on the release thread (releaseLater).
inline constexpr std::size_t RELEASE_AFAR_LETTERS = 4096;

// The letters of one area in list order. The current letter is a position in that order; a
// current letter is needed by the accessors (an empty list has none: they end the program
// with "Invalid letter.").
class LetterList {
  public:
    // The letters of global AREA of MGR's service, shown as LongLetterList says.
    LetterList(MailManager* mgr, int globalArea, int mode);
    // Clears the manager's letter list when it is this one. The headers of a long list are
    // freed on the release thread, so a LetterHeader's destructor touches only its own memory.
    ~LetterList();
    LetterList(const LetterList&) = delete;
    LetterList& operator=(const LetterList&) = delete;

    // Reads the area's letters again from its driver.
    void reload();

    int count() const { return static_cast<int>(headers_.size()); }
    int visibleCount() const { return static_cast<int>(visible_.size()); }
    int current() const { return current_; }
    void setCurrent(int n);
    bool setCurrentVisible(int i);
    // The list position of the I-th shown letter; -1 when I is outside the shown list.
    int visibleLetter(int i) const;
    int visiblePosition() const;
    bool shortMode() const { return shortMode_; }
    void rebuild(bool switchMode);
    void setFilter(const std::vector<unsigned char>* filter) { filter_ = filter; }

    // Sorts by one of the SORT_BY orders (stable, ties by index); personal and reply areas keep
    // the driver's order. Keys are compared ignoring case, with the national pairs of
    // UpperLower when it is set. By thread the letters are linked by the identifiers in their
    // references (the last one is the letter's own) or by their reply numbers, with subjects
    // as the fallback (threadLetters).
    void sort(int order);

    // After a sort by thread, one row per letter in list order (row I is letter I); empty after
    // any other order or a reload.
    const std::vector<ThreadRow>& threadRows() const { return threadRows_; }

    int mode() const { return mode_; }
    // Driver-local area number.
    int area() const { return area_; }
    PacketDriver* driver() const { return driver_; }

    // The letter at list position N (-1: current).
    LetterHeader& header(int n = -1);
    const LetterHeader& header(int n = -1) const;

    // Status of the current letter; in a personal area the list's own copy follows the
    // source letter's word.
    bool isRead();
    void markRead();
    int statusWord();
    void setStatusWord(int word);
    // The current letter's text.
    const std::string& text() { return header().text(); }

  private:
    void load();
    // Empties the headers, rows and shown entries, handing a long list to the release thread.
    void releaseLetters();
    // The sort with keys folded by FOLD (ASCII, or a table with the national pairs).
    template <typename Fold>
    void sortFolded(int order, const Fold& fold);
    void sortByDate();
    void sortByThread();
    // Moves the letters so that the letter at place FROM[J] comes to place J.
    void reorder(std::vector<std::uint32_t>& from);
    int checked(int n) const;
    void mirror(int word, int mask);

    MailManager* mgr_;
    PacketDriver* driver_;
    ReadStatus* readStatus_;
    int area_;
    int mode_;
    int current_ = 0;
    std::vector<int> visible_;
    bool shortMode_ = true;
    const std::vector<unsigned char>* filter_ = nullptr;
    std::vector<std::unique_ptr<LetterHeader>> headers_;
    std::vector<ThreadRow> threadRows_;
};

}  // namespace tessa
