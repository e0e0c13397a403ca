// Network addresses: parsing numeric and text addresses, printing them back.
#include "core/net_address.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tessa {
namespace {

// Drives NetAddress through parsing and printing in two ways. A table of inputs runs through one
// parameterized test, each row on a fresh address, so whatever a row does not fill stays zero or
// null. The separate tests after it set one object several times and show that numbers and text
// are kept apart: setting one leaves the other alone, while null clears both.
struct AddressCase {
    const char* name;
    const char* input;
    unsigned zone, net, node, point;
    const char* numeric;  // format(false), null when none
    const char* text;     // format(true), null when none
};

// Zone, net and node must all be present and fit, or the whole input is kept as text: 99999999999
// is above the 32-bit maximum 4294967295, so that row has no numbers. 0:0/0 prints in neither
// form, yet a point alone is enough, as 0:0/0.4 shows.
const AddressCase kCases[] = {
    {"ZoneNetNode", "2:240/5", 2, 240, 5, 0, "2:240/5", nullptr},
    {"WithPoint", "2:240/5.7", 2, 240, 5, 7, "2:240/5.7", nullptr},
    {"PointZeroIsDropped", "1:2/3.0", 1, 2, 3, 0, "1:2/3", nullptr},
    {"TrailingDomainIgnored", "2:240/5@fidonet", 2, 240, 5, 0, "2:240/5", nullptr},
    {"BlanksBeforeNumbers", " 2: 240/ 5", 2, 240, 5, 0, "2:240/5", nullptr},
    {"BadPointGivesZero", "2:240/5.x", 2, 240, 5, 0, "2:240/5", nullptr},
    {"NoZoneIsText", "240/5", 0, 0, 0, 0, nullptr, "240/5"},
    {"ZoneAndNetOnlyIsText", "2:240", 0, 0, 0, 0, nullptr, "2:240"},
    {"Internet", "joe@example.org", 0, 0, 0, 0, nullptr, "joe@example.org"},
    {"EmptyText", "", 0, 0, 0, 0, nullptr, nullptr},
    {"NegativeIsText", "2:-1/5", 0, 0, 0, 0, nullptr, "2:-1/5"},
    {"OverflowIsText", "2:99999999999/5", 0, 0, 0, 0, nullptr, "2:99999999999/5"},
    {"AllZero", "0:0/0", 0, 0, 0, 0, nullptr, nullptr},
    {"OnlyPoint", "0:0/0.4", 0, 0, 0, 4, "0:0/0.4", nullptr},
    {"LargestNumbers", "4294967295:1/2", 4294967295u, 1, 2, 0, "4294967295:1/2", nullptr},
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, ParsesAndPrints) {
    const AddressCase& c = GetParam();
    NetAddress a;
    a.set(c.input);
    EXPECT_EQ(a.zone(), c.zone);
    EXPECT_EQ(a.net(), c.net);
    EXPECT_EQ(a.node(), c.node);
    EXPECT_EQ(a.point(), c.point);
    std::optional<std::string> numeric = a.format(false);
    std::optional<std::string> text = a.format(true);
    if (c.numeric)
        EXPECT_EQ(numeric, std::optional<std::string>(c.numeric));
    else
        EXPECT_FALSE(numeric) << *numeric;
    if (c.text)
        EXPECT_EQ(text, std::optional<std::string>(c.text));
    else
        EXPECT_FALSE(text) << *text;
}

// GoogleTest builds test names from the row names, so these must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, AddressTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(NetAddress, NumericTextKeepsEarlierText) {
    NetAddress a;
    a.set("sysop@bbs.example");
    a.set("1:2/3.4");
    EXPECT_STREQ(a.text(), "sysop@bbs.example");
    EXPECT_EQ(a.format(false), std::optional<std::string>("1:2/3.4"));
}

TEST(NetAddress, TextKeepsEarlierNumbers) {
    NetAddress a;
    a.setNumbers(2, 240, 5, 0);
    a.set("not an address");
    EXPECT_EQ(a.format(false), std::optional<std::string>("2:240/5"));
    EXPECT_EQ(a.format(true), std::optional<std::string>("not an address"));
}

TEST(NetAddress, NullClearsNumbersAndText) {
    NetAddress a;
    // Both halves are filled first, so that the null is seen to clear each of them.
    a.setNumbers(2, 240, 5, 9);
    a.set("x@y.z");
    a.set(static_cast<const char*>(nullptr));
    EXPECT_EQ(a.text(), nullptr);
    EXPECT_FALSE(a.format(false));
    EXPECT_FALSE(a.format(true));
}

TEST(NetAddress, CopiesOwnTheirText) {
    NetAddress a;
    a.set("one@example.org");
    NetAddress b = a;
    // If the copy shared its buffer with the source, this change would show in b.
    a.set("two@example.org");
    EXPECT_STREQ(b.text(), "one@example.org");
    b = a;
    EXPECT_STREQ(b.text(), "two@example.org");
    // Compares pointers, not characters: equal text at two addresses means the assignment made its
    // own buffer.
    EXPECT_NE(a.text(), b.text());
}

}  // namespace
}  // namespace tessa
