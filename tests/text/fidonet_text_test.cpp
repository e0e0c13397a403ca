// Origin lines, the Fidonet date and netmail addresses in subjects.
#include "text/fidonet_text.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/support/scoped_env.h"

namespace tessa {
namespace {

// A position counts from the start of the whole text, not of the origin line. In the first case,
// three characters of Hi and its line end, six of the next line, eleven up to the name and eight
// up to the bracket put the digit at 28. The address has to be on the origin line itself, and an
// origin line with no line end before it is not found.
TEST(Origin, FindsTheFirstDigitOfTheAddress) {
    struct Case {
        const char* text;
        long position;  // -1: none
    };
    const Case cases[] = {
        {"Hi\n--- x\n * Origin: My BBS (2:240/5.1)\n", 28},
        {"Hi\n * Origin: (A) Best (Fido 1:2/3)", 29},
        {"Hi\n * Origin: No address here\n", -1},
        {"Hi\n * Origin: (none)\n", -1},
        {"Hi\n * Origin: Paren on next (\n2:3/4\n", -1},
        {" * Origin: At the start (2:3/4)", -1},
    };
    for (const Case& c : cases) {
        std::optional<std::size_t> at = findOrigin(c.text);
        if (c.position < 0) {
            EXPECT_EQ(at, std::nullopt) << c.text;
        } else {
            ASSERT_TRUE(at.has_value()) << c.text;
            EXPECT_EQ(*at, static_cast<std::size_t>(c.position)) << c.text;
        }
    }
}

TEST(FidonetDates, LocalTimeInTheFidonetForm) {
    // formatDate gives local time, so the zone is pinned; otherwise the machine's own zone would
    // shift the expected hours.
    test::ScopedZone zone("UTC0");
    EXPECT_EQ(formatDate(1700000000), "14 Nov 23  22:13:20");
    EXPECT_EQ(formatDate(1704070861), "01 Jan 24  01:01:01");
}

TEST(NetmailAddresses, Scan) {
    struct Case {
        const char* text;
        unsigned zone;
        // One bit for each leading sign: the five signs of the third case give the five bits of
        // 0xA92.
        int prefix;
        const char* rest;
        bool restNumeric;
        // The second attempt, with the zone put in front; empty when the rest is already numeric
        // or the zone is 0. Long text is cut, here to 19 characters.
        const char* retry;
        bool retryNumeric;
    };
    const Case cases[] = {
        {"!240/5", 2, NETMAIL_CRASH, "240/5", false, "2:240/5", true},
        {"2:240/5.1", 2, 0, "2:240/5.1", true, "", false},
        {"-/<>!1:2/3", 0, 0xA92, "1:2/3", true, "", false},
        {"Hello there", 2, 0, "Hello there", false, "2:Hello there", false},
        {"240/5 and a very long subject", 3, 0, "240/5 and a very long subject", false,
         "3:240/5 and a very ", true},
        {"!Hello", 0, NETMAIL_CRASH, "Hello", false, "", false},
    };
    for (const Case& c : cases) {
        NetmailParse p = scanNetmailAddress(c.text, c.zone);
        EXPECT_EQ(p.prefix, c.prefix) << c.text;
        EXPECT_EQ(p.rest, c.rest) << c.text;
        EXPECT_EQ(p.restNumeric, c.restNumeric) << c.text;
        EXPECT_EQ(p.retry, c.retry) << c.text;
        EXPECT_EQ(p.retryNumeric, c.retryNumeric) << c.text;
    }
}

// Records what parseNetmailAddress stores; numeric texts as an address's set would read them.
struct RecordingAddress {
    std::vector<std::string> calls;
    void set(std::string_view text) { calls.emplace_back(text); }
    // A null pointer picks this overload and is recorded as a word, so clearing shows up in the
    // order of calls.
    void set(const char* text) { calls.emplace_back(text ? text : "<clear>"); }
};

TEST(NetmailAddresses, StoreAndAttributes) {
    RecordingAddress crash;
    int attributes = 0x1;
    parseNetmailAddress("!240/5", 2, crash, attributes);
    EXPECT_EQ(crash.calls, (std::vector<std::string>{"240/5", "2:240/5"}));
    EXPECT_EQ(attributes, 0x1 | NETMAIL_CRASH);

    RecordingAddress text;
    attributes = 0;
    // Neither Hello nor 2:Hello is numeric, so the address is cleared and the crash attribute is
    // not added.
    parseNetmailAddress("!Hello", 2, text, attributes);
    EXPECT_EQ(text.calls, (std::vector<std::string>{"Hello", "2:Hello", "<clear>"}));
    EXPECT_EQ(attributes, 0);

    RecordingAddress noZone;
    // Zone 0 leaves no second attempt: the text stays stored and its prefix still counts.
    parseNetmailAddress(">user@example.org", 0, noZone, attributes);
    EXPECT_EQ(noZone.calls, (std::vector<std::string>{"user@example.org"}));
    EXPECT_EQ(attributes, NETMAIL_FILE);
}

}  // namespace
}  // namespace tessa
