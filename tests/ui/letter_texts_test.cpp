// The reply subject, the appendix of a letter, the forward frame and the print header.
#include "ui/letter_texts.h"

#include <gtest/gtest.h>

#include "text/display_width.h"

namespace tessa {
namespace {

// A reply gets "Re: " only if the subject lacks it in any case and the result still fits: with a
// limit of 8, "1234" becomes "Re: 1234", but "12345678" would need 12 and stays as it is. Adding
// "Re: " drops the preset, while a subject that already has it goes behind the preset. A forward
// joins preset and subject and cuts the end; a new letter takes the preset alone.
TEST(LetterTextsTest, ReplySubjects) {
    struct Case {
        const char* preset;
        const char* subject;
        bool reply, forward, omitRe;
        // The limit is in bytes. With 3, the u umlaut in UTF-8 would lose its second byte, so the
        // cut falls back to "Gr"; the same word in console bytes is no valid UTF-8 and keeps its
        // third byte.
        int max;
        std::string expected;
        const char* why;
    } cases[] = {
        {"", "Hello", true, false, false, 71, "Re: Hello", "re added"},
        {"", "Re: Hello", true, false, false, 71, "Re: Hello", "no second re"},
        {"", "RE: Hello", true, false, false, 71, "RE: Hello", "upper case re kept"},
        {"", "rE: Hello", true, false, false, 71, "rE: Hello", "any case re kept"},
        {"", "Hello", true, false, true, 71, "Hello", "omit re"},
        {"", "12345678", true, false, false, 8, "12345678", "full subject stays whole"},
        {"", "1234", true, false, false, 8, "Re: 1234", "re fits exactly"},
        {"Pre ", "Hello", true, false, false, 71, "Re: Hello", "re replaces the preset"},
        {"Pre ", "Re: Hello", true, false, false, 71, "Pre Re: Hello", "preset kept"},
        {"Fwd: ", "Hello", false, true, false, 71, "Fwd: Hello", "forward appends"},
        {"abc", "defgh", false, true, false, 6, "abcdef", "appended subject cut"},
        {"Own", "Hello", false, false, false, 71, "Own", "new letter"},
        {"",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         false, true, false, 3, "Gr", "UTF-8 cut between characters"},
        {"",
         "Gr\x81\xE1"
         "e",
         false, true, false, 3, "Gr\x81", "console bytes cut anywhere"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeSubject(c.preset, c.subject, c.reply, c.forward, c.omitRe, c.max),
                  c.expected)
            << c.why;
}

TEST(LetterTextsTest, Appendix) {
    const std::string v = "Tessaron/Linux 1.2";
    // By the cases below, the first flag marks the Internet kinds, news and e-mail, the second
    // personal mail, and the third a format with tear lines. News has the third flag set and still
    // gets no tear line.
    const AppendixArea echo{false, false, true}, echoNoTear{false, false, false};
    const AppendixArea netmail{false, true, true}, news{true, false, true};
    const AppendixArea email{true, true, false};
    // The signature ends with a line feed and the tagline does not, yet the expected appendix
    // closes with exactly one in either case.
    const std::optional<std::string> none, tag = "Tag line", sig = "Sig text\n";
    struct Case {
        AppendixArea area;
        std::optional<std::string> signature, tagline;
        std::string expected;
        const char* why;
    } cases[] = {
        {echo, none, tag, "\n... Tag line\n--- Tessaron/Linux 1.2\n", "echo with tagline"},
        {echo, none, none, "\n--- Tessaron/Linux 1.2\n", "echo without tagline"},
        {echoNoTear, none, tag, "\n... Tag line\n", "format without tear lines"},
        {echoNoTear, none, none, "", "nothing at all"},
        {netmail, sig, tag, "", "netmail gets nothing"},
        {news, sig, tag, "\n-- \nSig text\n", "signature in news"},
        {news, none, tag, "\n-- \nTag line\n", "tagline as signature"},
        {email, none, none, "", "e-mail without either"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(letterAppendix(c.area, c.signature, c.tagline, v), c.expected) << c.why;
    // The answers agree with letterAppendix: echo mail has a place for a tagline whatever the
    // signature, netmail has none, and news wants one only while the second argument is false,
    // when the tagline has to stand in for the signature.
    EXPECT_TRUE(wantsTagline(echo, true));
    EXPECT_FALSE(wantsTagline(netmail, false));
    EXPECT_TRUE(wantsTagline(news, false));
    EXPECT_FALSE(wantsTagline(news, true));
}

// The cut needs the program's own version text on a complete last line, line feed included. The
// start of the text counts as the start of a line, so a text made of the tear line alone becomes
// empty.
TEST(LetterTextsTest, OwnTearLineComesOffTheEnd) {
    const std::string v = "Tessaron/Linux 1.2";
    struct Case {
        const char* text;
        const char* left;  // null: nothing is cut
        const char* why;
    } cases[] = {
        {"Hello\n\n... Tag\n--- Tessaron/Linux 1.2\n", "Hello\n\n... Tag\n", "after a tagline"},
        {"--- Tessaron/Linux 1.2\n", "", "the whole text"},
        {"Hello\n--- Tessaron/Linux 1.2\nP.S.\n", nullptr, "not at the end"},
        {"Hello\n--- Tosser 2.0\n", nullptr, "another program's tear line"},
        {"Hello\n--- Tessaron/Linux 1.2", nullptr, "no line end"},
        {"Hello x--- Tessaron/Linux 1.2\n", nullptr, "not a line of its own"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(cutTearLine(text, v), c.left != nullptr) << c.why;
        // When nothing is cut, the text must come back unchanged, so it is compared with the
        // input.
        EXPECT_EQ(text, c.left ? c.left : c.text) << c.why;
    }
}

TEST(LetterTextsTest, LeadingKludgesAreCutForTheEditor) {
    struct Case {
        const char* text;
        const char* kludges;  // what is cut, to go back in front
        const char* left;     // what the editor gets
    };
    // The control byte is written in octal because a hex escape would run on: in "\x01CHRS" the C
    // is a hex digit too and would be swallowed. An octal escape ends after three digits.
    const Case cases[] = {
        {"\001CHRS: UTF-8 4\nHello\n", "\001CHRS: UTF-8 4\n", "Hello\n"},
        {"\001CHRS: UTF-8 4\n\001MSGID: 1\nHello\n", "\001CHRS: UTF-8 4\n\001MSGID: 1\n",
         "Hello\n"},
        // A kludge line after the text's start is the user's text.
        {"Hello\n\001CHRS: UTF-8 4\n", "", "Hello\n\001CHRS: UTF-8 4\n"},
        {"\nHello\n", "", "\nHello\n"},
        // A label that ends the file still ends its line when text follows it again.
        {"\001CHRS: UTF-8 4", "\001CHRS: UTF-8 4\n", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Cutting stops at the first line without the control byte, be it empty. Putting the
        // returned part in front of what is left gives the text back, with a line feed added if
        // the last label had none.
        EXPECT_EQ(cutLeadingKludges(text), c.kludges) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }
}

TEST(LetterTextsTest, ForwardAndPrintHeaders) {
    EXPECT_EQ(forwardStart({"Echo Area", "01 Jan 26", "Ann" + addressSuffix("2:250/1", false),
                            "Bob", "Hello"}),
              " * Forward from area Echo Area\n\n"
              " * Originally on: 01 Jan 26\n"
              " * Originally by: Ann, 2:250/1\n"
              " * Originally to: Bob\n"
              " * Original subj: Hello\n\n");
    // The flag selects the Internet form in angle brackets; without it the address follows a
    // comma, as in the forward frame above. An empty address gives no brackets at all, so the
    // suffix can be appended unconditionally.
    EXPECT_EQ(addressSuffix("a@b.c", true), " <a@b.c>");
    EXPECT_EQ(addressSuffix("", true), "");

    const std::string rule = std::string(75, '=') + "\n", dash = std::string(75, '-') + "\n";
    // The last field is the status. It is empty here, so the expected header has no "Stat:" line.
    PrintFields f{"Board", "Echo Area", "01 Jan 26", "Ann", "Bob", "Hello", ""};
    EXPECT_EQ(printHeader(f, false), rule +
                                         "  BBS: Board\n Area: Echo Area\n Date: 01 Jan 26\n"
                                         " From: Ann\n   To: Bob\n Subj: Hello\n" +
                                         dash);
    f.status = "Pvt Crash";
    const std::string saved = printHeader(f, true);
    // With the flag set the header starts with one extra line feed, hence the 1 in the length
    // compared.
    EXPECT_EQ(saved.substr(0, 1 + rule.size()), "\n" + rule);
    EXPECT_NE(saved.find(" Stat: Pvt Crash\n" + dash), std::string::npos);
}

// What the user is shown before a letter is stored in a set that lacks some of its characters.
TEST(LetterTextsTest, ReplacedCharactersAreListedOnce) {
    // "Grüße — 5 € — ✓" into the IBM PC set: ü and ß fit, the dashes, the euro and the check
    // mark do not.
    EncodedText encoded = TextEncoder(TextEncoding::console(false))
                              .encode(
                                  "Gr\xC3\xBC\xC3\x9F"
                                  "e \xE2\x80\x94 5 \xE2\x82\xAC "
                                  "\xE2\x80\x94 \xE2\x9C\x93");
    // glibc's transliteration writes the em dash as two hyphens.
    EXPECT_EQ(encoded.bytes,
              "Gr\x81\xE1"
              "e -- 5 EUR -- ?");
    // The dash occurs twice in the text but is listed once, and the entries stand in the order in
    // which the characters first appear.
    EXPECT_EQ(replacementList(encoded.replaced),
              "\xE2\x80\x94 \xE2\x86\x92 --, \xE2\x82\xAC \xE2\x86\x92 EUR, "
              "\xE2\x9C\x93 \xE2\x86\x92 ?");

    // The fields' replacements and the text's make one list.
    std::vector<Replacement> all = {{"\xE2\x82\xAC", "EUR", 1}, {"\xC5\x82", "l", 2}};
    // Entries for the same character add up in place and new ones go to the end. The euro sign
    // rises from 1 to 2 at index 0, the Polish letter keeps index 1, and the dash and the check
    // mark follow, which makes four.
    mergeReplacements(all, encoded.replaced);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], (Replacement{"\xE2\x82\xAC", "EUR", 2}));
    EXPECT_EQ(all[2].original, "\xE2\x80\x94");
    EXPECT_EQ(all[2].count, 2u);

    // A long list is cut at a character to fit the question box.
    EXPECT_EQ(replacementQuestion({{"\xE2\x80\x94", "-", 1}}, 70),
              "Replaced: \xE2\x80\x94 \xE2\x86\x92 -");
    // Thirty entries of six cells with their separators come to far more than 70 cells, so this
    // list has to be cut.
    std::vector<Replacement> many(30, Replacement{"\xE6\x97\xA5", "?", 1});
    const std::string question = replacementQuestion(many, 70);
    // The limit includes the ellipsis, so 69 cells are left for the text before it.
    EXPECT_EQ(displayWidth(question), 70);
    EXPECT_TRUE(question.ends_with("\xE2\x80\xA6")) << question;
}

}  // namespace
}  // namespace tessa
