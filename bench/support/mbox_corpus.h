// Deterministic mailbox corpora for the benchmarks, written into a scratch directory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tessa::bench {

// Writes a mailbox of LETTERS letters to PATH unless a file of that name already exists.
// Letters have realistic sizes (median about 1.5 KB, a tail up to 50 KB), folded Received
// lines, quoted replies, RFC 2047 names, some quoted-printable, multipart and 8-bit letters,
// ">From " quoting, and a tenth of the dates out of order. The same LETTERS always give the
// same bytes. Returns false when the file cannot be written.
bool writeMailboxCorpus(const std::string& path, std::size_t letters);

// The letters of the mailbox corpus of LETTERS letters, one after another: each an Internet
// message behind its "From " line, ended by an empty line.
class CorpusLetters {
  public:
    explicit CorpusLetters(std::size_t letters);
    ~CorpusLetters();
    CorpusLetters(const CorpusLetters&) = delete;
    CorpusLetters& operator=(const CorpusLetters&) = delete;
    // Letter I; letters must be taken in order from 0.
    std::string letter(std::size_t i);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes a mailbox of one letter whose body is about BODY_BYTES long.
bool writeSingleLetterMailbox(const std::string& path, std::size_t bodyBytes);

// Writes a mailbox of LETTERS letters of a few bytes each.
bool writeTinyLettersMailbox(const std::string& path, std::size_t letters);

// The scratch directory of the benchmarks: $TESSA_BENCH_DIR, else $TMPDIR or /tmp joined with
// "tessa-bench"; created when missing.
std::string benchScratchDirectory();

}  // namespace tessa::bench
