// Conversation threads: letters linked by their message identifiers or reply numbers, put in
// tree order with the drawing of each row's branch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// One letter as the threading reads it. The texts are views the caller keeps alive for the
// call.
struct ThreadLetter {
    // The letter's own identifier: the text in its first angle brackets, or the whole text
    // without surrounding blanks when it has none (Fidonet MSGID kludges). Empty: none.
    std::string_view messageId;
    // The identifiers in angle brackets, oldest ancestor first; text outside brackets is
    // passed over.
    std::string_view references;
    // The first identifier in angle brackets, or the whole text without surrounding blanks
    // when it has none. Counts as the last reference when the references do not end with it.
    std::string_view inReplyTo;
    // Reply numbers: the letter's number and the number it replies to within its AREA (both
    // used only when above 0, and the reply number only when the letter names no identifier).
    int area = 0;
    int msgNumber = 0;
    int replyTo = 0;
    std::string_view subject;
    // The sort time of the letter (letterSortTime), NO_DATE when unknown.
    std::int64_t date = 0;
};

// One row of the threaded order.
struct ThreadRow {
    int letter = 0;           // index of the letter in the input
    int parent = -1;          // row of the letter it answers; -1 at the top of a thread
    int depth = 0;            // 0 at the top of a thread, parent's depth + 1 below
    int thread = 0;           // number of the thread, counting from 0 in row order
    int subtreeEnd = 0;       // one past the last row of the answers below this row
    bool lastSibling = true;  // no later row answers the same parent; true at the top
};

// The letters in thread order: every input letter in exactly one row, each answer below the
// letter it answers (the row of the parent comes first). Internet letters are linked by their
// references, with missing ancestors standing in as placeholders that are not shown; a chain
// of links that closes on itself is cut. Letters whose parent is not among them stand at the
// top of their thread; the answers of one missing letter stand side by side at the top of one
// thread. A letter that names no parent in any way and whose subject begins with "Re:" goes
// below the earliest top letter of the same subject that is no answer, else to the top of the
// earliest linked thread of that subject, else into one thread with the other such answers.
// Threads go by the date of their newest letter, oldest first; the answers to one letter by
// date; equal dates by input index. Runs in about linear time and without recursion.
std::vector<ThreadRow> threadLetters(std::span<const ThreadLetter> letters);

// The same threading with the letters handed over one at a time, so that each one's texts are
// read while the caller has them at hand.
class LetterThreader {
  public:
    // EXPECTED: about how many letters come (space is set aside for them).
    explicit LetterThreader(std::size_t expected);
    ~LetterThreader();
    LetterThreader(const LetterThreader&) = delete;
    LetterThreader& operator=(const LetterThreader&) = delete;

    // Adds the next letter; the texts it views must stay alive until rows returns.
    void add(const ThreadLetter& letter);
    // The rows of threadLetters over the letters added, in the order added. Called once.
    std::vector<ThreadRow> rows();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Drawing sets for a row's branch.
enum class TreeStyle { Unicode, Ascii };

// The branch drawn in front of ROW's subject: for each level above the row "│ " while that
// level has later rows, else two blanks, then "├─" or "└─" for the row itself ("| ", "|-", "`-"
// in ASCII); empty at the top of a thread. Deeper rows show only their nearest MAX_LEVELS
// levels.
std::string treePrefix(std::span<const ThreadRow> rows, std::size_t row, TreeStyle style,
                       int maxLevels);

}  // namespace tessa
