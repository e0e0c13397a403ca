// Key bars, their layout, and the layout of the query box.
#include "ui/help.h"

#include <cstring>
#include <gtest/gtest.h>

#include "ui/dialog_boxes.h"
#include "ui/key_binding.h"
#include "ui/keys.h"

namespace tessa {
namespace {

constexpr KeyBinding kTable[] = {
    {'A', 0, "A", ": Addressbook", barSlot(0, 0, 0), BarCondition::Always},
    {'D', 1, "D", ": Demo", barSlot(0, 2, 0), BarCondition::DemoShown},
    {'!', 2, "!", ": save replies now", barSlot(0, 0, 2), BarCondition::RepliesChanged},
    {'F', 3, "F", ": message status Flags", barSlot(1, 0, 0), BarCondition::Always},
    {key::Delete, 4, nullptr, nullptr, NO_SLOT, BarCondition::Always},
    {'Q', -1, "Q", ": Back to service(s)", barSlot(0, 2, 2), BarCondition::Always},
};

TEST(KeyBarTest, ConditionsDecideWhatShows) {
    const BarPage none = barPage(kTable, 0, [](BarCondition) { return false; });
    EXPECT_STREQ(none[0].key, "A");
    EXPECT_EQ(none[6].key, nullptr) << "demo entry hidden";
    EXPECT_EQ(none[2].key, nullptr) << "save entry hidden";
    EXPECT_STREQ(none[8].description, ": Back to service(s)");
    const BarPage all = barPage(kTable, 0, [](BarCondition) { return true; });
    EXPECT_STREQ(all[6].description, ": Demo");
    EXPECT_STREQ(all[2].description, ": save replies now");
    const BarPage second = barPage(kTable, 1, nullptr);
    EXPECT_STREQ(second[0].key, "F");
    EXPECT_TRUE(hasSecondPage(kTable));
}

TEST(KeyBarTest, OnlyKeysWithActionsAreFound) {
    EXPECT_EQ(findKey(kTable, 'Q'), nullptr) << "Q only explains the bar";
    ASSERT_NE(findKey(kTable, key::Delete), nullptr);
    EXPECT_EQ(findKey(kTable, key::Delete)->action, 4);
    EXPECT_EQ(findKey(kTable, 'Z'), nullptr);
}

TEST(KeyBarTest, ColumnsFollowTheLayoutRule) {
    BarPage page{};
    page[0] = {"A", ": Addressbook"};         // width 14
    page[1] = {"I", ": toggle area Info"};    // width 18
    page[5] = {">", ": more..."};             // width 10
    page[8] = {"Q", ": Back to service(s)"};  // width 21
    const BarColumns c = barColumns(page, 80);
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.third, 80 - 2 - 21 - 1);
    EXPECT_EQ(c.second, 14 + (80 - 2 - 14 - 21 - 18 - 2) / 2 + 1);
    EXPECT_LT(c.first + c.widths[0], c.second);
    EXPECT_LT(c.second + c.widths[1], c.third);
}

TEST(QueryLayoutTest, LongMessageWidensTheBoxAndAnswersStayEvenlySpaced) {
    const char* answers[] = {"Yes", "No"};
    const std::string message = "Do you really want to quit Tessaron?";
    const QueryLayout l = queryLayout(static_cast<int>(message.size()), answers, 80);
    EXPECT_EQ(l.width, static_cast<int>(message.size()) + 4);
    EXPECT_EQ(l.messageColumn, 2);
    // 40 columns, a step of 13: "Yes" at 13 - 1, "No" at 26 - 1.
    EXPECT_EQ(l.columns, (std::vector<int>{12, 25}));
}

TEST(QueryLayoutTest, ShortMessageUsesTheAnswerWidth) {
    const char* answers[] = {"System", "Reply", "Both", "Quit"};
    const QueryLayout l = queryLayout(3, answers, 80);
    EXPECT_EQ(l.width, (6 + 2) * 5);
    ASSERT_EQ(l.columns.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_GT(l.columns[i], l.columns[i - 1] + 4);
}

TEST(QueryLayoutTest, MessagesWiderThanTheScreenAreCut) {
    const char* ok[] = {"Ok"};
    const QueryLayout l = queryLayout(79, ok, 80);
    EXPECT_LE(l.width, 76);
    EXPECT_LE(l.messageColumn + l.messageLength, l.width - 2);
    EXPECT_LE(infoWidth(79, 80), 76);
    EXPECT_EQ(infoWidth(10, 80), 16);
}

TEST(HelpLinesTest, LetterViewBoxFitsAndDiffersInTheReplyArea) {
    for (bool reply : {false, true}) {
        const int rows = reply ? 20 : 22;
        for (const HelpLine& l : letterHelpLines(reply, true)) {
            EXPECT_GT(l.row, 0);
            EXPECT_LT(l.row, rows - 1) << l.text;
            EXPECT_LE(l.column + static_cast<int>(std::strlen(l.text)), 69) << l.text;
        }
    }
    auto has = [](const std::vector<HelpLine>& lines, const char* text) {
        for (const HelpLine& l : lines)
            if (std::strcmp(l.text, text) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has(letterHelpLines(true, false), " K: Kill letter"));
    EXPECT_FALSE(has(letterHelpLines(false, false), " K: Kill letter"));
    EXPECT_FALSE(has(letterHelpLines(false, false), ": save replies now"));
}

}  // namespace
}  // namespace tessa
