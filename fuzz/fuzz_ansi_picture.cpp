// Fuzzes the ANSI picture parser: stored and replayed on a screen, every cell stays inside the
// picture and the stored picture stays within its line limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/ansi_picture.h"

namespace {

class CheckingScreen : public tessa::AnsiScreen {
  public:
    int rows() const override { return 23; }
    void clear() override {}
    void scrollUp(int n) override {
        if (n < 1 || n > rows()) std::abort();
    }
    void put(int row, int column, tessa::Cell) override {
        if (row < 0 || row >= rows() || column < 0 || column >= 80) std::abort();
    }
    bool keyPressed() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the text's set and the console's, so that IBM PC pictures on a
    // Latin-1 console are parsed too.
    const std::uint8_t pick = size > 0 ? data[0] : 0;
    const tessa::ConsoleCharset console{(pick & 2) != 0, (pick & 4) != 0};
    tessa::AnsiPicture picture(80, 7 * 8, nullptr);
    picture.parse(text, (pick & 1) != 0, console, nullptr);
    if (picture.lineCount() > tessa::AnsiPicture::MAX_LINES) std::abort();
    for (int i = 0; i < picture.lineCount(); ++i) {
        const tessa::AnsiLine& line = picture.lines()[static_cast<std::size_t>(i)];
        if (line.cells.size() > 80) std::abort();
        // The searched text has one byte for every cell.
        if (picture.text(i).size() != line.cells.size()) std::abort();
    }
    CheckingScreen screen;
    tessa::AnsiPicture replay(80, 7 * 8, nullptr);
    replay.parse(text, false, tessa::ConsoleCharset{}, &screen);
    return 0;
}
