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
    tessa::AnsiPicture picture(80, 7 * 8, nullptr);
    picture.parse(text, size > 0 && (data[0] & 1), tessa::ConsoleCharset{}, nullptr);
    if (picture.lineCount() > tessa::AnsiPicture::MAX_LINES) std::abort();
    for (const tessa::AnsiLine& line : picture.lines())
        if (line.cells.size() > 80) std::abort();
    CheckingScreen screen;
    tessa::AnsiPicture replay(80, 7 * 8, nullptr);
    replay.parse(text, false, tessa::ConsoleCharset{}, &screen);
    return 0;
}
