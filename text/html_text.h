// HTML (a text/html part) rendered to plain text lines with an HTML5 parser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessa {

// Deepest element nesting handed to the parser; start tags deeper than this are dropped, so
// hostile nesting costs linear time.
inline constexpr int MAX_HTML_DEPTH = 200;

// Most tags handed to the parser; the tags behind are dropped and only their text is kept.
inline constexpr std::size_t MAX_HTML_TAGS = 50000;

// Renders the UTF-8 HTML document or fragment HTML as text: paragraphs and headings apart by an
// empty line, line breaks, list items as "* " or "1. " (nested lists indented), block quotes as
// lines beginning "> ", pre text kept as written, table rows as lines, entities decoded (a
// non-breaking space becomes a blank), script, style and head left out, links as "[1]" behind
// their text with a list "[1] address" at the end. Every line ends in '\n'. Never fails; time is
// linear in the size of HTML.
std::string htmlToText(std::string_view html);

// HTML rewritten for the parser: comments, script and style contents gone, attributes other
// than the few the rendering reads dropped, at most MAX_HTML_DEPTH open elements and
// MAX_HTML_TAGS tags. What
// htmlToText parses; exposed for its tests.
std::string tamedHtml(std::string_view html);

}  // namespace tessa
