// HTML rendered to text: blocks, lists, quotes, entities, links, and hostile documents.
#include "text/html_text.h"

#include <gtest/gtest.h>
#include <string>

namespace tessa {
namespace {

// Builds a test name from a case's reason, since GoogleTest takes just letters, digits and
// underscores there: "line breaks" becomes line_breaks.
std::string caseName(const char* why) {
    std::string name;
    for (const char* p = why; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

struct HtmlCase {
    const char* html;
    const char* text;
    // Also the source of the test name, so two reasons must still differ after caseName has
    // replaced their blanks and signs.
    const char* why;
};

// Expected texts end in a single line end, whatever blank lines the markup asks for. A start
// number too large to hold becomes 1000000000, and counting goes on from there. Links are numbered
// by address, not by occurrence, so the second a.example link reuses [1]; one whose text already
// shows its address gets no number.
const HtmlCase kHtmlCases[] = {
    {"<p>one</p><p>two\n  words</p>", "one\n\ntwo words\n", "paragraphs and collapsed blanks"},
    {"a<br>b<br><br>c", "a\nb\n\nc\n", "line breaks"},
    {"<div>x</div><div>y</div>", "x\ny\n", "divs are lines"},
    {"<h2>Title</h2>text", "Title\n\ntext\n", "heading"},
    {"<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>", "* a\n* b\n  * c\n", "nested bullets"},
    {"<ol start=3><li>x<li>y</ol>", "3. x\n4. y\n", "numbers from start"},
    {"<ul><li>one<br>two</li></ul>", "* one\n  two\n", "item continued under its text"},
    {"<li>loose</li><ul><li>a</li></ul>", "* loose\n\n* a\n", "item outside a list"},
    {"<ol start=99999999999999999999><li>a<li>b</ol>", "1000000000. a\n1000000001. b\n",
     "huge start number"},
    {"<p>me</p><blockquote>you<blockquote>them</blockquote></blockquote>after",
     "me\n\n> you\n>\n> > them\n\nafter\n", "nested block quotes"},
    {"x&nbsp;&nbsp;y &amp; &lt;z&gt; &eacute; &#8364;", "x  y & <z> \xC3\xA9 \xE2\x82\xAC\n",
     "entities and non-breaking spaces"},
    {"<pre>  a  b\n\n c</pre>", "  a  b\n\n c\n", "pre kept"},
    {"<html><head><title>T</title><style>p{}</style></head><body><script>var x;</script>"
     "body</body></html>",
     "body\n", "head script and style dropped"},
    {"see <a href=\"http://a.example/\">this</a> and <a href=\"http://b.example/\">that</a>, "
     "<a href=\"http://a.example/\">again</a>",
     "see this[1] and that[2], again[1]\n\n[1] http://a.example/\n[2] http://b.example/\n",
     "links numbered once each"},
    {"<a href=\"http://x.example/\">http://x.example/</a> <a "
     "href=\"mailto:a@x.example\">a@x.example"
     "</a> <a href=\"#top\">top</a>",
     "http://x.example/ a@x.example top\n", "links that show their address stay bare"},
    {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", "a  b\nc  d\n",
     "table rows as lines"},
    {"<img src=x alt=\"logo\"> ok", "[logo] ok\n", "image alt text"},
    {"before<!-- never closed <p>hidden</p>", "before\n", "unclosed comment"},
    {"a < b and c<3", "a < b and c<3\n", "lone angle brackets"},
    {"<p>cut <b", "cut\n", "tag cut off at the end"},
};

class HtmlTextTest : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlTextTest, Renders) {
    EXPECT_EQ(htmlToText(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Html, HtmlTextTest, testing::ValuesIn(kHtmlCases),
                         [](const auto& testInfo) { return caseName(testInfo.param.why); });

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Nothing is closed here: 100000 openers nest or, for bare list items, follow one another. Indents
// and quote marks depend on the opener, so the test asks just that the text at the bottom
// survives.
TEST(HtmlText, HostileNestingKeepsTheText) {
    for (std::string_view opener : {"<div>", "<b>", "<ul><li>", "<li><p>", "<blockquote>"}) {
        std::string html = repeated(opener, 100000) + "deep text";
        std::string text = htmlToText(html);
        EXPECT_NE(text.find("deep text"), std::string::npos) << opener;
    }
}

TEST(HtmlText, TamingBoundsDepthAndAttributes) {
    std::string tamed = tamedHtml(repeated("<div class=x>", 1000) + repeated("</div>", 1000));
    // Openers past the limit vanish together with their closers, so what is left still pairs up;
    // the class attribute goes as well.
    EXPECT_EQ(tamed, repeated("<div>", MAX_HTML_DEPTH) + repeated("</div>", MAX_HTML_DEPTH));

    // One tag with 2000 attributes, 1000 of them href with different values: the first href, u0,
    // is the one kept.
    std::string attributes = "<a";
    for (int i = 0; i < 1000; ++i)
        attributes += " href=\"u" + std::to_string(i) + "\" x" + std::to_string(i);
    EXPECT_EQ(tamedHtml(attributes + ">t</a>"), "<a href=\"u0\">t</a>");

    // Names come out in lower case and values in double quotes, so a double quote inside the value
    // has to become an entity or it would end the value early.
    EXPECT_EQ(tamedHtml("<A HREF='say \"hi\"'>x</A>"), "<a href=\"say &quot;hi&quot;\">x</a>");
    // Inside a title HTML knows no tags, so the b there is plain text and needs no closer.
    EXPECT_EQ(tamedHtml("<title>a<b>c</title>"), "<title>a<b>c</title>");
    // A list item closes the one before it, so long flat lists never reach the limit.
    EXPECT_EQ(tamedHtml(repeated("<li><p>x", 1000)), repeated("<li><p>x", 1000));
}

}  // namespace
}  // namespace tessa
