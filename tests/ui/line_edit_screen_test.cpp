// The line field on a UTF-8 screen: typed characters go in whole, the field scrolls by cells
// and its border stays where it is.
#include <gtest/gtest.h>
#include <string>

#include "text/display_width.h"

#include "ui/dialog_boxes.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/memory_screen.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tessa {
namespace {

TEST(LineEditScreenTest, TypedUtf8ScrollsByCellsAndIsKeptWhole) {
    MemoryScreen memory(20, 3);
    memory.setUtf8(true);
    Screen screen;
    Window w(3, 20, 0, 0, 0);
    w.box();
    std::string text;
    memory.typeText("Grüße 日本語テキスト");
    memory.then([&] {
        // The cursor behind the text needs its cell: the start scrolls out of the 17 cells.
        EXPECT_EQ(memory.row(1), "│ e 日本語テキスト │");
    });
    memory.type({key::Home});
    memory.then([&] { EXPECT_EQ(memory.row(1), "│ Grüße 日本語テキ │"); });
    memory.type({key::Delete, key::End, key::Backspace, key::Enter});
    EXPECT_EQ(lineEdit(w, 1, 2, text, 30, 0, 0, false, nullptr, nullptr, nullptr), EDIT_ENTER);
    EXPECT_EQ(text, "rüße 日本語テキス");
    EXPECT_EQ(memory.keysLeft(), 0u);
    w.stage();
    EXPECT_EQ(memory.row(1), "│ rüße 日本語テキス│");
    EXPECT_EQ(displayWidth(memory.row(1)), 20);
}

}  // namespace
}  // namespace tessa
