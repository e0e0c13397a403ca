// The reply box's rules apart from the screen: the field edited first, the status toggles of
// each kind of area and the address check.
#include "ui/reply_box.h"

#include <gtest/gtest.h>

#include "core/letter_header.h"

namespace tessa {
namespace {

// Covers the decisions the reply box makes from its spec and its fields alone. The spec tells echo
// areas from netmail and picks the set of status toggles, and the fields prefilled in the box
// decide where editing begins. Address checking is separate: it takes the text and the kind of
// area and returns either the form to store or nothing.
TEST(ReplyBoxTest, FirstFieldEdited) {
    ReplyBoxSpec echo, netmail;
    netmail.netmail = true;
    struct Case {
        const ReplyBoxSpec* spec;
        const char* to;
        const char* address;
        ReplyField first;
        const char* why;
    } cases[] = {
        {&echo, "All", "", ReplyField::Subject, "recipient filled"},
        {&echo, "", "", ReplyField::To, "no recipient"},
        {&netmail, "Fred", "2:250/1", ReplyField::Subject, "netmail with both"},
        {&netmail, "Fred", "", ReplyField::Address, "netmail without address"},
        {&netmail, "", "2:250/1", ReplyField::To, "netmail without recipient"},
    };
    for (const Case& c : cases) {
        ReplyFields f;
        f.to = c.to;
        f.address = c.address;
        // The recipient is looked at first, then in netmail the address; the subject is reached
        // when neither is wanting.
        EXPECT_EQ(firstReplyField(*c.spec, f), c.first) << c.why;
    }
}

TEST(ReplyBoxTest, StatusTogglesOfEachArea) {
    ReplyBoxSpec spec;
    // A spec left at its defaults offers no toggles.
    EXPECT_TRUE(statusToggles(spec).empty());
    spec.toggles = ReplyBoxSpec::Toggles::Private;
    const std::vector<StatusToggle> pvt = statusToggles(spec);
    ASSERT_EQ(pvt.size(), 1u);
    EXPECT_EQ(pvt[0].key, 16);
    EXPECT_STREQ(pvt[0].label, "Pvt");
    EXPECT_EQ(pvt[0].bit, ATTR_PRIVATE);

    spec.toggles = ReplyBoxSpec::Toggles::Netmail;
    const std::vector<StatusToggle> net = statusToggles(spec);
    struct Expected {
        int key;
        const char* label;
        int bit;
    } expected[] = {{3, "Crash", 0x2},    {4, "Direct", 0x1000}, {6, "w/File", 0x10},
                    {11, "K/Sent", 0x80}, {8, "Hold", 0x200},    {18, "F/Req", 0x800}};
    // The loop indexes both lists by position, so the count must match before it runs, and the
    // order of the toggles is checked too. Every bit value is a single bit, so switching one
    // leaves the others alone.
    ASSERT_EQ(net.size(), 6u);
    for (std::size_t i = 0; i < net.size(); ++i) {
        EXPECT_EQ(net[i].key, expected[i].key);
        EXPECT_STREQ(net[i].label, expected[i].label);
        EXPECT_EQ(net[i].bit, expected[i].bit);
    }
}

TEST(ReplyBoxTest, AddressesAreCheckedAndFormattedForTheArea) {
    struct Case {
        const char* text;
        bool internet;
        // No value means the address was refused. An accepted one comes back trimmed and without a
        // ".0" point, so " 2:250/1.0 " becomes "2:250/1", while ".4" is kept. An Internet address
        // needs a name before the "@" and a dot after it.
        std::optional<std::string> result;
    } cases[] = {
        {"2:250/1", false, "2:250/1"},
        {" 2:250/1.0 ", false, "2:250/1"},
        {"1:2/3.4", false, "1:2/3.4"},
        {"2:250", false, std::nullopt},
        {"somebody", false, std::nullopt},
        {"ann@example.org", true, "ann@example.org"},
        {"ann@example", true, std::nullopt},
        {"@example.org", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeAddress(c.text, c.internet), c.result) << c.text;
}

}  // namespace
}  // namespace tessa
