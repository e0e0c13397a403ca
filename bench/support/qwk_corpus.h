// Deterministic unpacked QWK packets for the benchmarks, written into a scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessa::bench {

// Writes an unpacked QWK packet of LETTERS letters into DIRECTORY (created when missing) unless
// it already holds one of that size: control.dat with 20 conferences of very different sizes
// (the largest holds about a third of the letters), messages.dat, an index file per conference
// and personal.ndx (one letter in twenty is to the user). Texts have realistic sizes (median
// about 1.5 KB, a tail up to 50 KB), quoting and IBM PC bytes. The same LETTERS always give the
// same bytes. Written only when the disk keeps CORPUS_RESERVE_BYTES free after it (about
// QWK_CORPUS_BYTES_PER_LETTER per letter). False when the files cannot be written; a part
// written before a failure is removed.
bool writeQwkCorpus(const std::string& directory, std::size_t letters);

// Bytes one letter of the QWK corpus takes on disk, rounded up: the blocks of its text (4.0 KB
// on average, the long tail included), its header block and its index records.
inline constexpr std::uintmax_t QWK_CORPUS_BYTES_PER_LETTER = 4200;

}  // namespace tessa::bench
