// Deterministic unpacked SOUP packets for the benchmarks, written into a scratch directory.
#pragma once

#include <cstddef>
#include <string>

namespace tessa::bench {

// The areas of the SOUP corpus: their message-file prefixes, in AREAS order. The first holds
// about a third of the letters.
inline constexpr int SOUP_CORPUS_AREAS = 20;

// Writes an unpacked SOUP packet of LETTERS letters into DIRECTORY (created when missing)
// unless it already holds one of that size: AREAS with 20 areas of very different sizes in
// the message forms length-prefixed news ("B"), length-prefixed mail ("b"), rnews batches ("u")
// and mailboxes ("m"), and a message file per area. The letters are those of the mailbox
// corpus (realistic sizes, folded headers, quoting, encoded names, quoted-printable, multipart
// and 8-bit letters, a tenth out of date order). The same LETTERS always give the same bytes.
// False when the files cannot be written.
bool writeSoupCorpus(const std::string& directory, std::size_t letters);

// Writes an unpacked SOUP packet of AREAS areas into DIRECTORY (created when missing) unless it
// already holds one of that size: an AREAS line and a message file of one short length-prefixed
// news letter per area, as a host that sends every group of a large subscription writes it.
// False when the files cannot be written or the disk has no room for them.
bool writeSoupAreasCorpus(const std::string& directory, std::size_t areas);

// The message-file name of area N (0-based) of the corpus.
std::string soupCorpusFile(int n);

// The message form of area N of the corpus: 'B', 'b', 'u' or 'm'.
char soupCorpusForm(int n);

}  // namespace tessa::bench
