// Deterministic unpacked SOUP packets for the benchmarks, written into a scratch directory.
#pragma once

#include <cstddef>
#include <string>

namespace tessa::bench {

// Writes an unpacked SOUP packet of LETTERS letters into DIRECTORY (created when missing)
// unless it already holds one of that size: AREAS with 16 areas of very different sizes (the
// largest holds about a third of the letters) in every message-file form with texts (rnews
// batches, length-prefixed news, length-prefixed mail behind mbox envelope lines, a mailbox).
// Letters have realistic sizes (median about 1.5 KB, a tail up to 50 KB), folded headers, RFC
// 2047 names, quoting, some quoted-printable and multipart letters and Latin-1 bytes; one in
// twenty names the reader's address "reader@example.org". The same LETTERS always give the
// same bytes. False when the files cannot be written.
bool writeSoupCorpus(const std::string& directory, std::size_t letters);

// The message-file form of area A of the corpus ('u', 'B', 'b' or 'm'), and its file name.
char soupCorpusForm(int area);
std::string soupCorpusFile(int area);
// Areas in the corpus.
inline constexpr int SOUP_CORPUS_AREAS = 16;

}  // namespace tessa::bench
