// Reading and writing Internet headers, encoded words, Message-IDs and RFC 822 dates.
#include "text/internet_header.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "app/files.h"
#include "app/options.h"

#include "text/charset_conversion.h"
#include "text/mime.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tessa {
namespace {

using test::TempDir;

// Puts a store of its own in place of the current options for the length of one test. TearDown
// must put the previous pointer back, because store_ dies with the fixture and the installed
// pointer would be left dangling.
class WithOptions : public testing::Test {
  protected:
    void SetUp() override { previous_ = installOptions(&store_); }
    void TearDown() override { installOptions(previous_); }
    Options store_;
    Options* previous_ = nullptr;
};

TEST(InternetHeaderReader, FieldsContinuationsAndLineCount) {
    // Field names match whatever their case, as message-id shows, and a continuation's line end
    // and indent shrink to one blank.
    const std::string message =
        "From: \"Jane Doe\" <jane@example.org>\n"
        "To: bob@example.com\n"
        "Reply-To: Jane Reply <reply@example.org>\n"
        "Subject: A long\n"
        "\t  subject line\n"
        "message-id: <1@example.org>\n"
        "Date: Tue, 14 Nov 2023 22:13:20 +0000\n"
        "Newsgroups: comp.lang.c\n"
        "Followup-To: comp.std.c\n"
        "References: <0@example.org>\n"
        "In-Reply-To: <0@example.org>\n"
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Content-Transfer-Encoding: Quoted-Printable\n"
        "X-Other: ignored\n"
        "\n"
        "Body\n";
    bool latin1 = false;
    InternetHeader h = parseInternetHeader(message, latin1);
    EXPECT_EQ(h.fromName, "Jane Doe");
    EXPECT_EQ(h.fromAddress, "jane@example.org");
    EXPECT_EQ(h.toName, "bob@example.com");
    EXPECT_EQ(h.toAddress, "bob@example.com");
    EXPECT_EQ(h.replyTo, "reply@example.org");
    EXPECT_EQ(h.subject, "A long subject line");
    EXPECT_EQ(h.messageId, "<1@example.org>");
    EXPECT_EQ(h.date, "Tue, 14 Nov 2023 22:13:20 +0000");
    EXPECT_EQ(h.newsgroups, "comp.lang.c");
    EXPECT_EQ(h.followupTo, "comp.std.c");
    EXPECT_EQ(h.references, "<0@example.org>");
    EXPECT_EQ(h.inReplyTo, "<0@example.org>");
    EXPECT_TRUE(h.quotedPrintable);
    EXPECT_TRUE(latin1);
    // The empty line that ends the header is not counted here, but the length below includes it,
    // so the length is the offset of the body: the whole message less the five characters of Body
    // and its line end.
    EXPECT_EQ(h.lines, 14);
    EXPECT_EQ(h.length, message.size() - 5);
}

// Lines are counted by their line ends: without an empty line at the end, the unfinished From line
// is still read as a field, yet the count stays 1. An input that opens with an empty line has no
// header fields, so its Subject belongs to the body.
TEST(InternetHeaderReader, Cases) {
    struct Case {
        const char* name;
        std::string bytes;
        int lines;
        const char* subject;  // null: absent
        const char* fromName;
    };
    const Case cases[] = {
        {"crlf", "Subject: hi\r\nFrom: a@b.c (Al)\r\n\r\nbody", 2, "hi", "Al"},
        {"empty_header", "\nSubject: body", 0, nullptr, nullptr},
        {"end_of_input_without_empty_line", "Subject: x\nFrom: Al <a@b.c>", 1, "x", "Al"},
        {"nothing", "", 0, nullptr, nullptr},
        {"continuation_of_the_last_line", "Subject: a\n b\n", 2, "a b", nullptr},
        {"prefix_needs_its_blank", "Subject:x\n\n", 1, nullptr, nullptr},
        {"last_field_wins", "Subject: one\nSubject: two\n\n", 2, "two", nullptr},
        {"long_physical_line", "Subject: " + std::string(300, 's') + "\n\n", 1,
         nullptr /* checked below */, nullptr},
    };
    for (const Case& c : cases) {
        bool latin1 = false;
        InternetHeader h = parseInternetHeader(c.bytes, latin1);
        EXPECT_EQ(h.lines, c.lines) << c.name;
        // The table holds null for this subject, so the general check below would demand an absent
        // one; continue skips it.
        if (std::string(c.name) == "long_physical_line") {
            EXPECT_EQ(h.subject, std::string(300, 's'));
            continue;
        }
        // Null is turned into an empty optional first, since building a std::string from a null
        // pointer is undefined.
        EXPECT_EQ(h.subject, c.subject ? std::optional<std::string>(c.subject) : std::nullopt)
            << c.name;
        EXPECT_EQ(h.fromName, c.fromName ? std::optional<std::string>(c.fromName) : std::nullopt)
            << c.name;
    }
}

TEST(InternetHeaderReader, HugeLinesAreCutButCounted) {
    std::string message = "Subject: " + std::string(1 << 20, 'x') + "\n";
    for (int i = 0; i < 5000; ++i) message += " more\n";  // one logical line of 5001
    message += "From: Al <a@b.c>\n\nbody";
    bool latin1 = false;
    InternetHeader h = parseInternetHeader(message, latin1);
    ASSERT_TRUE(h.subject.has_value());
    // The bound covers the logical line with its prefix, and "Subject: " takes nine characters of
    // it. The cut does not stop the counting: 5001 lines of subject and the From line make 5002.
    EXPECT_EQ(h.subject->size(), MAX_HEADER_LINE - 9);
    EXPECT_EQ(h.fromName, "Al");
    EXPECT_EQ(h.lines, 5002);
    EXPECT_EQ(h.length, message.size() - 4);
}

// The reader that hands out views must find what the copying reader finds, in every field,
// including the cut of huge lines and address fields without an address.
TEST(InternetHeaderReader, ViewsMatchTheCopiedFields) {
    const std::string huge = "Subject: " + std::string(1 << 17, 'x') + "\n" +
                             std::string(3000, ' ') + "more\n\tand more\n";
    // Two of the subjects sit close to the bound: MAX_HEADER_LINE letters plus nine for the prefix
    // go nine over, while MAX_HEADER_LINE - 10 letters plus nine leave room for exactly the
    // carriage return.
    const std::string inputs[] = {
        "From: Jane Doe <jane@example.org>\nTo: Bob <bob@example.com>\n"
        "Reply-To: reply@example.org\nSubject: A long\n  subject\r\n\tline\n"
        "Message-ID: <1@example.org>\nDate: Tue, 14 Nov 2023\nNewsgroups: a.b\n"
        "Followup-To: c.d\nReferences: <0@x>\n <9@x>\nIn-Reply-To: <0@x>\n"
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Content-Transfer-Encoding: quoted-printable  \n\nbody",
        "From: a@b.c\nFrom: Al\nReply-To: x@y.z\nReply-To: \nTo: <>\nMessage-ID: \n\n",
        "Subject: one\r\nSubject: two\r\n\r\n",
        huge + "From: Al <a@b.c>\n\nbody",
        "Subject: " + std::string(MAX_HEADER_LINE, 'y') + "\r\nFrom: Al\n\n",
        "Subject: " + std::string(MAX_HEADER_LINE - 10, 'z') + "\r\nTo: Bo\n\n",
        "Subject: no end",
        "",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 60));
        bool copiedLatin1 = false, viewLatin1 = false;
        const InternetHeader copied = parseInternetHeader(input, copiedLatin1);
        InternetHeaderView view;
        // A subject joined from several lines does not lie in one piece in the input, so its view
        // has to point into storage; input and storage must both outlive the view. The old content
        // shows that nothing from an earlier call leaks into the result.
        std::string storage = "left from the letter before";
        parseInternetHeader(input, view, storage, viewLatin1);
        auto owned = [](const std::optional<std::string_view>& v) {
            return v ? std::optional<std::string>(*v) : std::nullopt;
        };
        // The view may hold an address that is present but empty where the copying reader reports
        // none, so both count as absent here.
        auto address = [](const std::optional<std::string_view>& v) {
            return v && !v->empty() ? std::optional<std::string>(*v) : std::nullopt;
        };
        EXPECT_EQ(owned(view.messageId), copied.messageId);
        EXPECT_EQ(owned(view.fromName), copied.fromName);
        EXPECT_EQ(address(view.fromAddress), copied.fromAddress);
        EXPECT_EQ(address(view.replyTo), copied.replyTo);
        EXPECT_EQ(owned(view.toName), copied.toName);
        EXPECT_EQ(address(view.toAddress), copied.toAddress);
        EXPECT_EQ(owned(view.subject), copied.subject);
        EXPECT_EQ(owned(view.date), copied.date);
        EXPECT_EQ(owned(view.newsgroups), copied.newsgroups);
        EXPECT_EQ(owned(view.followupTo), copied.followupTo);
        EXPECT_EQ(owned(view.references), copied.references);
        EXPECT_EQ(owned(view.inReplyTo), copied.inReplyTo);
        EXPECT_EQ(view.quotedPrintable, copied.quotedPrintable);
        EXPECT_EQ(viewLatin1, copiedLatin1);
    }
}

// The line end is part of the result, which tells a complete line from a last one without an end;
// nullopt means the input is used up.
TEST(LongLines, AnyLengthWithItsLineEnd) {
    TempDir dir;
    auto path = dir.write("index", std::string(300, 'a') + "\nlast");
    FilePtr file(std::fopen(path.c_str(), "rb"));
    EXPECT_EQ(readLongLine(file.get()), std::string(300, 'a') + "\n");
    EXPECT_EQ(readLongLine(file.get()), "last");
    EXPECT_EQ(readLongLine(file.get()), std::nullopt);

    path = dir.write("huge", std::string(MAX_LONG_LINE + 10, 'b') + "\nnext\n");
    file.reset(std::fopen(path.c_str(), "rb"));
    // The ten letters over the bound are read and dropped while the line end is kept, so the next
    // call starts at the following line and not in the middle of this one.
    EXPECT_EQ(readLongLine(file.get()), std::string(MAX_LONG_LINE, 'b') + "\n");
    EXPECT_EQ(readLongLine(file.get()), "next\n");
}

TEST(EncodedWords, WriteErrorIsReported) {
    // On Linux this device opens normally but fails writes as if the disk were full.
    FilePtr full(std::fopen("/dev/full", "w"));
    ASSERT_TRUE(full);
    // Without a buffer the failure reaches the write itself; otherwise the few bytes would sit in
    // the buffer and fail later, at the flush or close.
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    EXPECT_FALSE(writeEncodedWords(full.get(), "J\xF6rg"));
}

TEST(EncodedWords, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Encoding starts at the first word with a byte above ASCII and runs on to the end of the
    // phrase, so Hans stays plain and Meier goes in. Quotes, brackets and addresses stay outside.
    // Inside an encoded word a blank is written as an underscore, which is why a real underscore
    // becomes =5F.
    const Case cases[] = {
        {"Plain Name", "Plain Name"},
        {"Hans J\xF6rg", "Hans =?ISO-8859-1?Q?J=F6rg?="},
        {"Hans J\xF6rg Meier", "Hans =?ISO-8859-1?Q?J=F6rg_Meier?="},
        {"J\xF6rg <j@x.de>", "=?ISO-8859-1?Q?J=F6rg?= <j@x.de>"},
        {"\"J\xF6rg M\xFCller\" <j@x.de>", "\"=?ISO-8859-1?Q?J=F6rg_M=FCller?=\" <j@x.de>"},
        {"j@x.de (J\xF6rg)", "j@x.de (=?ISO-8859-1?Q?J=F6rg?=)"},
        {"M\xFCller, Hans", "=?ISO-8859-1?Q?M=FCller=2C_Hans?="},
        {"a=b? \xE9_", "a=b? =?ISO-8859-1?Q?=E9=5F?="},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeWords(c.in), c.out) << c.in;
}

TEST(EncodedWords, LongTextFoldsAndDecodesBack) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text +=
            "Gr\xFC\xDF"
            "e an M\xFCller ";
    std::string encoded = encodeWords(text);
    std::size_t lineLength = 0;
    for (char c : encoded) {
        // The line end resets the count, so it is not itself part of the 76 characters, the limit
        // RFC 2047 sets for a line with encoded words.
        lineLength = c == '\n' ? 0 : lineLength + 1;
        ASSERT_LE(lineLength, 76u);
    }
    // A reader unfolds the header line (line end and indent become one blank) and decodes it.
    std::string unfolded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\n') continue;
        unfolded += encoded[i];
    }
    bool latin1 = false;
    // decodeHeaderWords yields UTF-8, so the Latin-1 source is converted before the two are
    // compared.
    EXPECT_EQ(decodeHeaderWords(unfolded, latin1),
              TextDecoder(TextEncoding::console(true)).decode(text).utf8);
    EXPECT_TRUE(latin1);
}

class InternetHeaderWriter : public WithOptions {};

TEST_F(InternetHeaderWriter, MailHeaderReadsBack) {
    store_.set(Opt::BareEmailAddress, "me@home.example");
    store_.set(Opt::MIMEBody, "quoted-printable");
    store_.set(Opt::Organization, "Not for mail");
    // The subject carries a line end followed by what looks like a Bcc field; the checks below
    // want the line end turned into a blank, so that the text stays inside the subject.
    std::optional<std::string> header = internetHeaderText(
        store_, true, 0x1234, "Me Myself <me@home.example>", "J\xF6rg",
        "Gr\xFC\xDF"
        "e\nBcc: evil",
        "Tue, 14 Nov 2023 22:13:20 +0000", "<0@x.example>", "joerg@x.example", true);
    ASSERT_TRUE(header.has_value());
    // The number 0x1234 shows up as its last three hex digits, 234, and the part behind the at
    // sign comes from BareEmailAddress.
    std::regex id("^Message-ID: <[0-9a-f]{8}\\.[0-9a-f]{8}\\.ts234@home\\.example>\n");
    EXPECT_TRUE(std::regex_search(*header, id)) << *header;
    EXPECT_EQ(header->find("\nBcc"), std::string::npos);
    EXPECT_EQ(header->find("Organization"), std::string::npos);
    EXPECT_NE(header->find("\nX-Mailer: Tessaron/Linux 1.2\n"), std::string::npos);
    EXPECT_NE(header->find("\nContent-Transfer-Encoding: quoted-printable\n"), std::string::npos);
    ASSERT_GE(header->size(), 2u);
    EXPECT_EQ(header->substr(header->size() - 2), "\n\n");

    bool latin1 = false;
    InternetHeader h = parseInternetHeader(*header, latin1);
    EXPECT_EQ(h.length, header->size());
    EXPECT_EQ(h.toAddress, "joerg@x.example");
    EXPECT_EQ(h.inReplyTo, "<0@x.example>");
    EXPECT_EQ(h.fromAddress, "me@home.example");
    EXPECT_TRUE(latin1);
    bool wordLatin1 = false;
    EXPECT_EQ(decodeHeaderWords(*h.subject, wordLatin1), "Gr\u00fc\u00dfe Bcc: evil");
    EXPECT_EQ(decodeHeaderWords(*h.toName, wordLatin1), "J\u00f6rg");
}

// A mail answers the last letter its references name; the chain before it goes along.
TEST_F(InternetHeaderWriter, MailNamesTheLetterItAnswersAndTheChain) {
    store_.set(Opt::BareEmailAddress, "me@home.example");
    // The last bracketed ID goes into In-Reply-To, and a References line is added when there are
    // several. Text without brackets is taken whole, and an empty string writes neither line.
    const struct {
        const char* references;
        const char* lines;  // the reference lines written, "" for none
    } cases[] = {
        {"<0@x>", "In-Reply-To: <0@x>\n"},
        {"<a@x> <b@x> <c@x>", "In-Reply-To: <c@x>\nReferences: <a@x> <b@x> <c@x>\n"},
        {"no brackets", "In-Reply-To: no brackets\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.references);
        std::optional<std::string> header =
            internetHeaderText(store_, true, 1, "me@home.example", "You", "Subject", "date",
                               c.references, "you@x", false);
        ASSERT_TRUE(header.has_value());
        // "Date: date" and its line end are 11 characters, so reference lines begin here; with
        // none, from equals to.
        const std::size_t from = header->find("Date: date\n") + 11;
        const std::size_t to = header->find("MIME-Version:");
        ASSERT_LE(from, to);
        EXPECT_EQ(header->substr(from, to - from), c.lines);
    }
}

// News differs from mail: a single reference goes into References instead of In-Reply-To, the
// organization is written, and the program appears under X-Newsreader, here without the system
// name because OmitSystem is set.
TEST_F(InternetHeaderWriter, NewsHeader) {
    store_.set(Opt::BareEmailAddress, "me@home.example");
    store_.set(Opt::Organization, "Home");
    store_.set(Opt::OmitSystem, "Yes");
    std::optional<std::string> header = internetHeaderText(
        store_, false, 1, "me@home.example", "comp.lang.c", "Question", "date", "<r@x>", "", false);
    ASSERT_TRUE(header.has_value());
    const std::string expectedTail =
        "From: me@home.example\n"
        "Newsgroups: comp.lang.c\n"
        "Subject: Question\n"
        "Date: date\n"
        "References: <r@x>\n"
        "MIME-Version: 1.0\n"
        "Content-Transfer-Encoding: 7bit\n"
        "Content-Type: text/plain; charset=ISO-8859-1\n"
        "Organization: Home\n"
        "X-Newsreader: Tessaron 1.2\n"
        "\n";
    std::size_t from = header->find("From: ");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(header->substr(from), expectedTail);
}

TEST_F(InternetHeaderWriter, WithoutAnAddressNothingIsWritten) {
    TempDir dir;
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list without a common type.
    for (const char* address : {static_cast<const char*>(nullptr), "no-at-sign"}) {
        store_.set(Opt::BareEmailAddress, address);
        EXPECT_EQ(internetHeaderText(store_, true, 1, "a", "b", "c", "d", nullptr, "", false),
                  std::nullopt);
        auto path = dir / "out";
        FilePtr file(std::fopen(path.c_str(), "wb"));
        EXPECT_FALSE(writeInternetHeader(file.get(), store_, true, 1, "a", "b", "c", "d", nullptr,
                                         "", false));
        // Closing first flushes the buffer, so bytes written by mistake would show in the size.
        file.reset();
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
}

TEST(MessageIds, Form) {
    std::regex form("^[0-9a-f]{8}\\.[0-9a-f]{8}\\.ts[0-9a-f]{3}$");
    EXPECT_TRUE(std::regex_match(newMessageId(7), form));
    // Eight digits, a dot, eight digits, a dot and ts make 20 characters, so the rest is the
    // number: 0x1ABC keeps its low three hex digits and 5 is padded to 005.
    EXPECT_EQ(newMessageId(0x1ABC).substr(20), "abc");
    EXPECT_EQ(newMessageId(5).substr(20), "005");
}

TEST(Rfc822Dates, ZoneOffsets) {
    const std::time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
    struct Case {
        const char* tz;
        const char* date;
    };
    // POSIX zone strings count westward, so EST5 gives -0500 and CET-1 gives +0100. Half hours are
    // kept, and IST-5:30 carries 22:13 over midnight to 03:43, which moves the weekday and the day
    // as well.
    const Case cases[] = {
        {"UTC0", "Tue, 14 Nov 2023 22:13:20 +0000"},
        {"EST5", "Tue, 14 Nov 2023 17:13:20 -0500"},
        {"CET-1", "Tue, 14 Nov 2023 23:13:20 +0100"},
        {"IST-5:30", "Wed, 15 Nov 2023 03:43:20 +0530"},
        {"NST3:30", "Tue, 14 Nov 2023 18:43:20 -0330"},
    };
    for (const Case& c : cases) {
        test::ScopedZone zone(c.tz);
        EXPECT_EQ(rfc822Date(t), c.date) << c.tz;
    }
}

}  // namespace
}  // namespace tessa
