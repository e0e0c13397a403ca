// Deterministic mailbox corpora for the benchmarks, written into a scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The scratch directory of the benchmarks as an absolute path: $TESSA_BENCH_DIR (a relative
// one taken from the directory the program started in), else $TMPDIR or /tmp joined with
// "tessa-bench"; created when missing. The same for the whole run, wherever the cases go.
std::string benchScratchDirectory();

// Bytes that one letter of the corpora takes on disk at most, in any of the formats (the
// mailbox corpus averages about 2.3 KB per letter).
inline constexpr std::uintmax_t CORPUS_BYTES_PER_LETTER = 3000;

// True when the file system of DIRECTORY can take BYTES more and keep CORPUS_RESERVE_BYTES
// free; otherwise says so on the standard error. Checked before a corpus is written, so that
// no run fills the disk.
inline constexpr std::uintmax_t CORPUS_RESERVE_BYTES = 2ull << 30;
bool roomForCorpus(const std::string& directory, std::uintmax_t bytes);

}  // namespace tessa::bench
