// Deterministic unpacked QWK packets for the benchmarks, written into a scratch directory.
#pragma once

#include <cstddef>
#include <string>

namespace tessa::bench {

// Writes an unpacked QWK packet of LETTERS letters into DIRECTORY (created when missing) unless
// it already holds one of that size: control.dat with 20 conferences of very different sizes
// (the largest holds about a third of the letters), messages.dat, an index file per conference
// and personal.ndx (one letter in twenty is to the user). Texts have realistic sizes (median
// about 1.5 KB, a tail up to 50 KB), quoting and IBM PC bytes. The same LETTERS always give the
// same bytes. False when the files cannot be written.
bool writeQwkCorpus(const std::string& directory, std::size_t letters);

}  // namespace tessa::bench
