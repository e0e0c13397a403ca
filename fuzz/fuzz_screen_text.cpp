// Fuzzes text on a UTF-8 screen: any bytes drawn into a window leave every row valid UTF-8 with
// one cluster of its own width in each cell, and the line editor fed any proposal and keys keeps
// valid UTF-8 within its byte limit, its cursor on a cluster boundary and its field at its width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/display_width.h"
#include "text/utf8.h"

#include "ui/keys.h"
#include "ui/line_editor.h"
#include "ui/memory_screen.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

constexpr int kColumns = 20;

void check(bool ok) {
    if (!ok) std::abort();
}

// The editor's keys: a byte picks an editing key or stands for a typed character.
int keyFor(std::uint8_t b, std::uint8_t next) {
    static constexpr int kKeys[] = {
        tessa::key::Left,  tessa::key::Right,  tessa::key::Home,   tessa::key::End,
        tessa::key::Del,   tessa::key::Delete, tessa::key::Insert, tessa::key::Backspace,
        tessa::key::CtrlA, tessa::key::CtrlB,  tessa::key::CtrlE,  tessa::key::CtrlF,
        tessa::key::CtrlK, tessa::key::CtrlU,  tessa::key::CtrlW,  tessa::key::CtrlY};
    if (b < 16) return kKeys[b];
    if (b < 0x80) return b;
    // Two bytes make a character beyond ASCII: marks, CJK, emoji, joiners.
    static constexpr char32_t kBases[] = {0x0300, 0x3040, 0x4E00,  0x1F300,
                                          0x200B, 0xFE00, 0x1F1E6, 0x00C0};
    return tessa::key::textKey(kBases[b & 7] + next);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 14) return 0;
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    tessa::MemoryScreen memory(kColumns, 3);
    memory.setUtf8(true);
    tessa::Screen screen;
    screen.setLatin1((pick & 1) != 0);
    {
        tessa::Window w(3, kColumns, 0, 0, 0);
        w.putText(0, 0, "xxxxxxxxxxxxxxxxxxxx");
        w.putText(0, pick % 7, text, (pick & 8) ? pick % 13 : -1);
        w.putText(1, 0, text);
        w.putText(1, 1 + pick % 3, text);
        w.stage();
        for (int row = 0; row < 2; ++row) {
            check(tessa::isValidUtf8(memory.row(row)));
            // Each cell holds one cluster of its own width; a wide one is followed by its
            // second cell.
            for (int x = 0; x < kColumns; ++x) {
                const tessa::MemoryScreen::Shown& cell = memory.at(row, x);
                if (cell.width == 0) {
                    check(x > 0 && memory.at(row, x - 1).width == 2);
                    continue;
                }
                check(tessa::displayWidth(cell.text()) == cell.width);
                if (cell.width == 2) check(x + 1 < kColumns && memory.at(row, x + 1).width == 0);
            }
        }
    }

    // The first half is the proposal, the second the keys.
    const std::string_view proposal = text.substr(0, text.size() / 2);
    const std::string_view keys = text.substr(text.size() / 2);
    const int maxLen = 1 + pick % 40;
    tessa::LineEditor editor(proposal, maxLen, 1 + pick % 17, (pick & 16) != 0, true);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(keys[i]);
        const auto next = i + 1 < keys.size() ? static_cast<std::uint8_t>(keys[i + 1]) : 0;
        // A finishing key (Esc, Enter, Tab) ends the edit.
        if (editor.key(keyFor(b, next))) break;
        const std::string& t = editor.text();
        check(tessa::isValidUtf8(t));
        check(t.size() <= static_cast<std::size_t>(maxLen));
        const auto at = static_cast<std::size_t>(editor.position());
        check(at <= t.size());
        if (at > 0 && at < t.size()) {
            // A cluster boundary: the clusters from the start reach it exactly.
            std::size_t pos = 0;
            while (pos < at) pos = tessa::nextGrapheme(t, pos).end;
            check(pos == at);
        }
        check(tessa::displayWidth(editor.field()) == editor.visible());
        check(editor.cursorColumn() >= 0 && editor.cursorColumn() < editor.visible());
    }
    return 0;
}
