// The taglines file: one tagline per line, kept whole, shown and handed over with at most 76
// characters, written back through a replacement file; and the random pick.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessa {

// Longest tagline shown, compared and appended to a letter.
inline constexpr std::size_t TAGLINE_MAX = 76;

// One line of the taglines file.
struct Tagline {
    std::string line;  // the whole line as the file holds it (without its line end)
    // The tagline proper: the first TAGLINE_MAX characters (bytes, UTF-8 characters on a
    // UTF-8 terminal).
    std::string_view text() const;
};

// The taglines of BYTES in file order; empty lines are skipped.
std::vector<Tagline> parseTaglines(std::string_view bytes);

// Whether A sorts before B: compared without regard to case, ties compared exactly.
bool taglineBefore(std::string_view a, std::string_view b);

// A random position from 0 to COUNT - 1 other than CURRENT, drawn with RANDOM (which gives
// numbers from 0 up, as std::rand does) at most 1000 times; CURRENT when COUNT is below 2 or
// every draw hit it.
int randomOther(int count, int current, const std::function<int()>& random);

// The taglines file at a path.
class TaglineFile {
  public:
    explicit TaglineFile(std::string path) : path_(std::move(path)) {}

    // Reads the file; a file that cannot be read gives no taglines.
    void load();
    const std::vector<Tagline>& taglines() const { return taglines_; }

    // Writes the file with tagline INDEX (file order) replaced by TEXT or left out when TEXT is
    // null; the other lines are written as they were. Then reads it again. False when the file
    // could not be written; it is then unchanged.
    bool rewrite(int index, const std::string* text);
    // Adds TEXT as the last line; false as rewrite.
    bool append(std::string_view text);
    // The index of the tagline whose text is exactly TEXT, or -1.
    int find(std::string_view text) const;

  private:
    bool write(const std::vector<Tagline>& taglines);

    std::string path_;
    std::vector<Tagline> taglines_;
};

}  // namespace tessa
