// HTML to text: a taming pass over the tags, the gumbo HTML5 parser, an iterative tree walk.
#include "text/html_text.h"

#include <algorithm>
#include <cstdlib>
#include <gumbo.h>
#include <iterator>
#include <memory>
#include <string.h>
#include <vector>

namespace tessa {
namespace {

// Turns HTML into plain text in three stages, chained by htmlToText(). tamedHtml() rewrites the
// markup so that the parser gets a bounded number of tags and open elements, gumbo builds a tree
// from it, and Renderer walks that tree, calling enter() on the way down and leave() on the way
// up. Both translate elements into calls on a TextWriter, which alone decides where lines, blanks,
// prefixes and empty lines go. The tree and the tamed text have to stay alive until rendering is
// done, since views into them are used on the way.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The comparison is exact, so NAME has to be lower-case already, as readTag() makes it.
bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// --- taming --------------------------------------------------------------------------------
//
// gumbo spends time proportional to the depth of open elements for many tags, and to the
// number of attributes for each attribute, so hostile nesting or attribute lists take
// quadratic time. The tamer reads tags as the HTML5 tokenizer does and writes them back with
// only the attributes the rendering reads and a bounded count of open elements.

struct Tag {
    std::string name;  // lower-case
    bool end = false;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::size_t next = 0;  // behind the '>'
    // Set only when the closing '>' was reached; a tag cut off by the end of the text leaves it
    // false.
    bool complete = false;
};

// Reads the tag at HTML[POS] ('<' followed by a letter, or "</" and a letter).
Tag readTag(std::string_view html, std::size_t pos) {
    Tag tag;
    std::size_t i = pos + 1;
    // This index is in range because tamedHtml() calls here only after seeing a letter behind "<"
    // or "</".
    if (html[i] == '/') {
        tag.end = true;
        ++i;
    }
    while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>')
        tag.name += lower(html[i++]);
    while (i < html.size()) {
        while (i < html.size() && (isSpace(html[i]) || html[i] == '/')) ++i;
        if (i >= html.size()) break;
        if (html[i] == '>') {
            tag.next = i + 1;
            tag.complete = true;
            return tag;
        }
        std::string name;
        name += lower(html[i++]);  // a leading '=' belongs to the name
        while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' &&
               html[i] != '=')
            name += lower(html[i++]);
        // Looks past blanks for a '=' without moving i: in "a b" the name a ends without a value
        // and b is read as the next attribute, while "a = b" is one attribute.
        std::size_t j = i;
        while (j < html.size() && isSpace(html[j])) ++j;
        std::string value;
        if (j < html.size() && html[j] == '=') {
            i = j + 1;
            while (i < html.size() && isSpace(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                std::size_t close = html.find(quote, i);
                if (close == std::string_view::npos) break;  // the tag never ends
                value = html.substr(i, close - i);
                i = close + 1;
            } else {
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>') value += html[i++];
            }
        }
        // Of two attributes with the same name the first one counts, as in HTML5. The list of kept
        // names has to cover whatever Renderer asks attribute() for.
        bool kept = oneOf(name, {"href", "alt", "start", "value"}) &&
                    std::none_of(tag.attributes.begin(), tag.attributes.end(),
                                 [&](const auto& a) { return a.first == name; });
        if (kept) tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    // Reached when the text ends inside the tag; the caller sees complete still false.
    tag.next = html.size();
    return tag;
}

// Void elements have no content and no end tag, so tamedHtml() never puts them on its stack of
// open elements, where nothing would take them off again.
bool isVoid(std::string_view name) {
    return oneOf(
        name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
               "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen", "image"});
}

// Elements whose start tag closes an open one of the same name nearby.
bool closesItself(std::string_view name) {
    return oneOf(name, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "rp", "rt",
                        "a", "button"});
}

// Elements that a closing list item, cell or paragraph reaches across.
bool isPassable(std::string_view name) {
    return oneOf(name, {"p", "b", "i", "u", "s", "em", "strong", "span", "font", "small", "big",
                        "code", "tt", "a", "strike", "sub", "sup"});
}

// Values are written in double quotes whatever quotes they had, so a '"' inside has to become an
// entity: 'a"b' is written as "a&quot;b". Ampersands stay as they are, which leaves existing
// entities for the parser to decode.
void writeTag(std::string& out, const Tag& tag) {
    out += tag.end ? "</" : "<";
    out += tag.name;
    for (const auto& [name, value] : tag.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        for (char c : value) {
            if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
        out += '"';
    }
    out += '>';
}

// Finds the end tag "</NAME" (any case) from POS; npos when there is none.
std::size_t findEndTag(std::string_view html, std::size_t pos, std::string_view name) {
    while (pos < html.size()) {
        std::size_t at = html.find("</", pos);
        if (at == std::string_view::npos) return at;
        std::size_t i = 0;
        // Only the text is lowered for the comparison; NAME has to be lower-case already.
        while (i < name.size() && at + 2 + i < html.size() && lower(html[at + 2 + i]) == name[i])
            ++i;
        if (i == name.size()) return at;
        pos = at + 2;
    }
    return std::string_view::npos;
}

}  // namespace

std::string tamedHtml(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    // Names of the elements written and not yet closed, outermost first. Its size never exceeds
    // MAX_HTML_DEPTH.
    std::vector<std::string> open;
    // "dropped" counts start tags left out at the depth limit whose end tags are still expected.
    std::size_t dropped = 0, tags = 0;
    std::size_t pos = 0;
    while (pos < html.size()) {
        std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) lt = html.size();
        out.append(html.substr(pos, lt - pos));
        if (lt == html.size()) break;
        std::string_view rest = html.substr(lt);
        if (rest.starts_with("<!--")) {
            // A comment that never closes takes the rest of the text with it.
            std::size_t close = html.find("-->", lt + 4);
            pos = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        // Doctypes, CDATA openers and processing instructions are skipped up to the next '>'.
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            std::size_t close = html.find('>', lt);
            pos = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        bool tagStart =
            rest.size() > 1 && (isAsciiLetter(rest[1]) ||
                                (rest[1] == '/' && rest.size() > 2 && isAsciiLetter(rest[2])));
        // A '<' that starts no tag is plain text: "a < b" becomes "a &lt; b", so the parser reads
        // it the same way.
        if (!tagStart) {
            out += "&lt;";
            pos = lt + 1;
            continue;
        }
        Tag tag = readTag(html, lt);
        pos = tag.next;
        if (!tag.complete) break;  // a tag cut off by the end of the text is dropped
        // Each tag can cost the parser a few nodes; past the limit only the text is kept.
        if (++tags > MAX_HTML_TAGS) continue;
        if (tag.end) {
            // The search runs from the innermost element outwards, so an end tag closes the
            // nearest one of its name.
            auto it = std::find(open.rbegin(), open.rend(), tag.name);
            if (it != open.rend()) {
                // it.base() points one behind the element found, hence the step back. Elements
                // opened inside it close too: with div, b, i open, "</b>" leaves only div.
                open.erase(std::prev(it.base()), open.end());
            } else if (dropped > 0) {
                // Of 201 nested div elements the last start tag is dropped. The first 200 end tags
                // empty the stack, and the last one finds nothing there and is swallowed here.
                --dropped;
                continue;
            }
            // An end tag that matches nothing still goes out when none are owed, since HTML5 gives
            // some of them a meaning: a lone "</p>" makes an empty paragraph.
            tag.attributes.clear();
            writeTag(out, tag);
            continue;
        }
        // Neither the tags nor the contents are written. Without an end tag all the rest belongs
        // to the script or style, and the loop ends.
        if (tag.name == "script" || tag.name == "style") {
            std::size_t close = findEndTag(html, pos, tag.name);
            if (close == std::string_view::npos) break;
            std::size_t gt = html.find('>', close);
            pos = gt == std::string_view::npos ? html.size() : gt + 1;
            continue;
        }
        // HTML5 knows no end for this element, so everything behind it is copied as text.
        if (tag.name == "plaintext") {
            writeTag(out, tag);
            out.append(html.substr(pos));
            break;
        }
        if (oneOf(tag.name, {"title", "textarea", "xmp", "iframe", "noembed", "noframes"})) {
            // Raw text up to the end tag: the tags inside are not tags.
            std::size_t close = findEndTag(html, pos, tag.name);
            std::size_t stop = close == std::string_view::npos ? html.size() : close;
            writeTag(out, tag);
            out.append(html.substr(pos, stop - pos));
            // The end tag is written even when the input has none, so the element is closed at
            // once and needs no place on the stack.
            out += "</" + tag.name + ">";
            std::size_t gt = close == std::string_view::npos ? close : html.find('>', close);
            pos = gt == std::string_view::npos ? html.size() : gt + 1;
            continue;
        }
        if (!isVoid(tag.name)) {
            bool replaced = false;
            if (closesItself(tag.name)) {
                // The open one of the same name is found across a few inline elements (and a
                // paragraph) only; a list or table between them means a nested one.
                std::size_t look = std::min<std::size_t>(open.size(), 4);
                for (std::size_t k = 1; k <= look; ++k) {
                    const std::string& name = open[open.size() - k];
                    if (name == tag.name) {
                        // Keeps the entry found, which now stands for the new element, and drops
                        // what was opened inside the old one. With ul, li, b open, a new li is
                        // found at k = 2 and the size becomes 3 - 2 + 1 = 2: ul, li.
                        open.resize(open.size() - k + 1);
                        replaced = true;
                        break;
                    }
                    // With ul, li, ul open, a new li stops at the inner ul and is pushed as a
                    // nested item.
                    if (!isPassable(name)) break;
                }
            }
            if (!replaced) {
                if (open.size() >= static_cast<std::size_t>(MAX_HTML_DEPTH)) {
                    // The tag is left out of the output, but the text behind it is still copied.
                    ++dropped;
                    continue;
                }
                open.push_back(tag.name);
            }
        }
        writeTag(out, tag);
    }
    return out;
}

namespace {

// --- rendering -----------------------------------------------------------------------------

// Builds the text line by line: quote prefix, list indent and marker at each line start, blanks
// collapsed outside pre, empty lines between blocks.
class TextWriter {
  public:
    void text(std::string_view s, bool pre) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            // A non-breaking space is the two bytes C2 A0 in UTF-8; both are consumed and one
            // blank is written.
            bool nbsp = c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0';
            if (pre) {
                if (c == '\n') {
                    endLine(true);
                } else if (c != '\r') {
                    put(nbsp ? ' ' : c);
                    if (nbsp) ++i;
                }
                continue;
            }
            if (isSpace(c)) {
                // A blank is only noted here and written when another character follows on the
                // same line, so runs shrink to one and blanks at either end of a line vanish: " a
                // \n b " gives "a b".
                space_ = open_;
                continue;
            }
            if (space_) put(' ');
            space_ = false;
            // A non-breaking space is written at once, so two in a row stay two blanks.
            put(nbsp ? ' ' : c);
            if (nbsp) ++i;
        }
    }

    // A line break: the current line ends, an empty one when nothing was written on it.
    void lineBreak() { endLine(true); }

    // A block boundary with at least BLANKS empty lines before what follows.
    void block(int blanks) {
        endLine(false);
        // The larger request wins instead of the sum: the end of one paragraph and the start of
        // the next both ask for 1 and get one empty line. Nothing is owed before the first text.
        if (!out_.empty()) pending_ = std::max(pending_, blanks);
    }

    // Writes the empty lines still owed before a change of the quote level.
    void flushBlanks() {
        if (out_.empty()) {
            pending_ = 0;
            return;
        }
        // Empty lines already at the end of the output count towards those owed; emptyLine()
        // raises trailingBlanks_ as it writes.
        for (int owed = pending_ - trailingBlanks_; owed > 0; --owed) emptyLine();
        pending_ = 0;
    }

    // Enters (DELTA 1) or leaves (-1) a block quote; the empty line that parts it from the text
    // around it carries the outer prefix.
    void quote(int delta) {
        // An empty line takes the quote prefix in force when it is written. On entering it
        // therefore has to go out before quote_ grows; on leaving, the one owed is forgotten and
        // asked for again once quote_ has shrunk.
        block(1);
        if (delta > 0)
            flushBlanks();
        else
            pending_ = 0;
        quote_ += delta;
        block(1);
    }

    // The indent is two blanks for each level below the first: level 3 gives 4, and from level 9
    // on it stays at 16.
    void listItem(std::string marker, int level) {
        block(0);
        // Deep lists stop moving right at a readable indent.
        indent_.assign(static_cast<std::size_t>(std::clamp(level - 1, 0, 8)) * 2, ' ');
        // The marker waits for the first character of the item, so it stands on the same line even
        // when the item begins with a paragraph.
        marker_ = std::move(marker);
        hang_.clear();
    }
    void endListItem() {
        block(0);
        // An item without text leaves its marker unused; cleared here, it cannot end up in front
        // of the text behind the list.
        marker_.clear();
        hang_.clear();
        indent_.clear();
    }

    // Text written from now on is also collected for a link's label.
    void startCapture() {
        capture_.clear();
        capturing_ = true;
    }
    std::string endCapture() {
        capturing_ = false;
        // The moved-from string needs no reset here, because startCapture() clears it before the
        // next use.
        return std::move(capture_);
    }

    // Writes S without collapsing blanks, and drops a blank still waiting: after the link text
    // "foo " the number follows directly, as "foo[1]". S must hold no line end, since put() does
    // not track one.
    void raw(std::string_view s) {
        for (char c : s) put(c);
        space_ = false;
    }

    std::string finish() {
        endLine(false);
        // Drop the trailing empty lines (each a prefix and '\n').
        for (; trailingBlanks_ > 0 && !out_.empty(); --trailingBlanks_) {
            // The search starts before the final line feed to find the end of the previous line:
            // "a\n\n" has size 3, the search from 1 finds index 1, and "a\n" remains.
            std::size_t cut =
                out_.size() < 2 ? std::string::npos : out_.rfind('\n', out_.size() - 2);
            out_.resize(cut == std::string::npos ? 0 : cut + 1);
        }
        return std::move(out_);
    }

  private:
    std::string prefix() const {
        std::string p;
        for (int q = 0; q < quote_; ++q) p += "> ";
        return p;
    }

    void emptyLine() {
        // The blanks at the end of the prefix are cut, so an empty line at quote level 2 is "> >".
        std::string p = prefix();
        while (!p.empty() && p.back() == ' ') p.pop_back();
        out_ += p;
        out_ += '\n';
        ++trailingBlanks_;
    }

    // Text, markers and link numbers reach the output through here. The first character of a line
    // brings the line start with it, in a fixed order: empty lines owed, quote prefix, indent,
    // marker.
    void put(char c) {
        if (!open_) {
            flushBlanks();
            out_ += prefix();
            out_ += indent_;
            out_ += marker_.empty() ? hang_ : marker_;
            if (!marker_.empty()) {
                // Further lines of the item start with as many blanks as the marker was wide, so
                // they line up with its text: three for "1. ".
                hang_.assign(marker_.size(), ' ');
                marker_.clear();
            }
            open_ = true;
            lineHasText_ = false;
        }
        out_ += c;
        lineHasText_ = true;
        trailingBlanks_ = 0;
        // Prefix, indent and marker go straight to out_, so they never get into a link label.
        if (capturing_) capture_ += c;
    }

    void endLine(bool always) {
        space_ = false;
        if (!open_) {
            // With ALWAYS set, a break on an unopened line adds an empty one: in "a<br><br>b" the
            // first break ends the line of a, the second makes the empty line. At the very start
            // of the output nothing is added.
            if (always && !out_.empty()) {
                flushBlanks();
                emptyLine();
            }
            return;
        }
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
        out_ += '\n';
        open_ = false;
        if (!lineHasText_) ++trailingBlanks_;
    }

    std::string out_;
    // hang_ holds the blanks that replace marker_ on the later lines of an item.
    std::string indent_, marker_, hang_, capture_;
    int quote_ = 0;
    // Empty lines asked for but not yet written; they appear only once more text follows.
    int pending_ = 0;
    // Empty lines that out_ ends with at the moment; any character written sets it back to 0.
    int trailingBlanks_ = 0;
    bool open_ = false;
    bool space_ = false;
    bool lineHasText_ = false;
    bool capturing_ = false;
};

struct ListState {
    bool ordered;
    // The number the next item gets; counted only in ordered lists.
    long counter;
};

class Renderer {
  public:
    // The walk keeps its own stack instead of recursing, so a deep tree costs heap memory and not
    // call stack. Each node is entered, then its children in order, then it is left.
    std::string render(const GumboNode* root) {
        struct Frame {
            const GumboNode* node;
            unsigned next;
        };
        std::vector<Frame> stack;
        if (enter(root)) stack.push_back({root, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            const GumboVector* children = childrenOf(top.node);
            if (!children || top.next >= children->length) {
                // The node is copied out first, because pop_back() ends the life of what TOP
                // refers to.
                const GumboNode* done = top.node;
                stack.pop_back();
                leave(done);
                continue;
            }
            const GumboNode* child = static_cast<const GumboNode*>(children->data[top.next++]);
            // leave() runs only for nodes that enter() accepted, so state raised in enter() before
            // returning true has to be undone in leave(). The push can move the stack, and TOP
            // must not be used after it.
            if (enter(child)) stack.push_back({child, 0});
        }
        std::string text = writer_.finish();
        // finish() has removed the empty lines at the end, so exactly one stands before the list.
        if (!links_.empty()) {
            text += '\n';
            for (std::size_t i = 0; i < links_.size(); ++i)
                text += "[" + std::to_string(i + 1) + "] " + links_[i] + "\n";
        }
        return text;
    }

  private:
    // The node type tells which member of the union v is valid; text and comment nodes have no
    // children and give null.
    static const GumboVector* childrenOf(const GumboNode* node) {
        if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            return &node->v.element.children;
        return nullptr;
    }

    // NODE has to be an element. A missing attribute and an empty one look the same to the caller,
    // and the view lives only as long as the parse tree.
    static std::string_view attribute(const GumboNode* node, const char* name) {
        const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
        return a ? std::string_view(a->value) : std::string_view();
    }

    // A list number attribute, kept within a range where counting on cannot overflow.
    static long number(std::string_view text) {
        // strtol needs a terminated string, hence the copy. Text without a number gives 0, and a
        // number too large for long comes back as its limit and is then clamped.
        long value = std::strtol(std::string(text).c_str(), nullptr, 10);
        return std::clamp(value, -1'000'000'000L, 1'000'000'000L);
    }

    // Relies on the six heading tags standing in a row in GumboTag.
    static bool isHeading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

    // Elements that start and end a line but ask for no empty line around them.
    static bool isLineBlock(GumboTag tag) {
        switch (tag) {
            case GUMBO_TAG_DIV:
            case GUMBO_TAG_SECTION:
            case GUMBO_TAG_ARTICLE:
            case GUMBO_TAG_HEADER:
            case GUMBO_TAG_FOOTER:
            case GUMBO_TAG_NAV:
            case GUMBO_TAG_ASIDE:
            case GUMBO_TAG_MAIN:
            case GUMBO_TAG_ADDRESS:
            case GUMBO_TAG_FORM:
            case GUMBO_TAG_FIELDSET:
            case GUMBO_TAG_FIGURE:
            case GUMBO_TAG_FIGCAPTION:
            case GUMBO_TAG_CENTER:
            case GUMBO_TAG_DETAILS:
            case GUMBO_TAG_SUMMARY:
            case GUMBO_TAG_DL:
            case GUMBO_TAG_DT:
            case GUMBO_TAG_DD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_LEGEND:
                return true;
            default:
                return false;
        }
    }

    // Opens NODE; false when its children are to be left out.
    bool enter(const GumboNode* node) {
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                writer_.text(node->v.text.text, pre_ > 0);
                return false;
            case GUMBO_NODE_COMMENT:
                return false;
            case GUMBO_NODE_DOCUMENT:
                return true;
            default:
                break;
        }
        GumboTag tag = node->v.element.tag;
        switch (tag) {
            case GUMBO_TAG_HEAD:
            case GUMBO_TAG_SCRIPT:
            case GUMBO_TAG_STYLE:
            case GUMBO_TAG_TITLE:
            case GUMBO_TAG_TEMPLATE:
                return false;
            // Void elements do all their work here and return false, so leave() never sees them.
            case GUMBO_TAG_BR:
                writer_.lineBreak();
                return false;
            case GUMBO_TAG_HR:
                writer_.block(0);
                writer_.raw("----------");
                writer_.block(0);
                return false;
            case GUMBO_TAG_IMG: {
                std::string_view alt = attribute(node, "alt");
                if (!alt.empty()) {
                    writer_.raw("[");
                    writer_.text(alt, false);
                    writer_.raw("]");
                }
                return false;
            }
            case GUMBO_TAG_P:
            case GUMBO_TAG_TABLE:
                writer_.block(1);
                return true;
            case GUMBO_TAG_PRE:
                writer_.block(1);
                // A counter and not a flag, so that leaving an inner pre keeps the outer one in
                // force.
                ++pre_;
                return true;
            case GUMBO_TAG_BLOCKQUOTE:
                writer_.quote(1);
                return true;
            case GUMBO_TAG_UL:
            case GUMBO_TAG_OL: {
                // Only the outermost list is set apart by an empty line, so this has to be asked
                // before the new list is pushed; leave() asks after the pop for the same reason.
                writer_.block(lists_.empty() ? 1 : 0);
                long start = 1;
                std::string_view s = attribute(node, "start");
                if (tag == GUMBO_TAG_OL && !s.empty()) start = number(s);
                lists_.push_back({tag == GUMBO_TAG_OL, start});
                return true;
            }
            case GUMBO_TAG_LI: {
                // An item outside any list gets a bullet of the outermost level.
                ListState loose{false, 1};
                ListState& list = lists_.empty() ? loose : lists_.back();
                std::string_view v = attribute(node, "value");
                // A value also moves the items behind it: after value="5" the next item is number
                // 6.
                if (list.ordered && !v.empty()) list.counter = number(v);
                writer_.listItem(list.ordered ? std::to_string(list.counter++) + ". " : "* ",
                                 static_cast<int>(std::max<std::size_t>(lists_.size(), 1)));
                return true;
            }
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                // Two blanks part the cells of a row; the first cell gets none because each row
                // sets cell_ back to 0.
                if (cell_++ > 0) writer_.raw("  ");
                return true;
            case GUMBO_TAG_A:
                // Kept until leave() passes the collected label to link(). The link text goes to
                // the output as usual and is only copied for the label.
                href_ = attribute(node, "href");
                writer_.startCapture();
                return true;
            default:
                break;
        }
        if (tag == GUMBO_TAG_TR) cell_ = 0;
        if (isHeading(tag))
            writer_.block(1);
        else if (isLineBlock(tag))
            writer_.block(0);
        return true;
    }

    void leave(const GumboNode* node) {
        if (node->type != GUMBO_NODE_ELEMENT) return;
        GumboTag tag = node->v.element.tag;
        switch (tag) {
            case GUMBO_TAG_P:
            case GUMBO_TAG_TABLE:
                writer_.block(1);
                return;
            case GUMBO_TAG_PRE:
                writer_.block(1);
                --pre_;
                return;
            case GUMBO_TAG_BLOCKQUOTE:
                writer_.quote(-1);
                return;
            case GUMBO_TAG_UL:
            case GUMBO_TAG_OL:
                if (!lists_.empty()) lists_.pop_back();
                writer_.block(lists_.empty() ? 1 : 0);
                return;
            case GUMBO_TAG_LI:
                writer_.endListItem();
                return;
            case GUMBO_TAG_A:
                link(writer_.endCapture());
                return;
            default:
                break;
        }
        if (isHeading(tag))
            writer_.block(1);
        else if (isLineBlock(tag))
            writer_.block(0);
    }

    // Numbers the link just closed, unless its text already shows the address.
    void link(std::string label) {
        std::string href(href_);
        href_ = {};
        while (!label.empty() && label.back() == ' ') label.pop_back();
        // A blank in front of the link is written with the first character of its text, when
        // collecting has already begun: in "see <a>foo</a>" the label arrives as " foo". It has to
        // be trimmed for the comparison with the address.
        label.erase(0, label.find_first_not_of(' ') == std::string::npos
                           ? label.size()
                           : label.find_first_not_of(' '));
        // Addresses within the page and script links mean nothing in plain text, so they get no
        // number.
        if (href.empty() || href.starts_with("#") || href.starts_with("javascript:")) return;
        std::string_view bare = href;
        if (bare.starts_with("mailto:")) bare.remove_prefix(7);
        if (label == href || label == bare) return;
        auto it = std::find(links_.begin(), links_.end(), href);
        // An address seen before keeps its number. For a new one the iterator is at the end, which
        // gives size + 1; this is worked out before push_back(), which would invalidate it.
        std::size_t number = static_cast<std::size_t>(it - links_.begin()) + 1;
        if (it == links_.end()) links_.push_back(href);
        writer_.raw("[" + std::to_string(number) + "]");
    }

    TextWriter writer_;
    std::vector<ListState> lists_;
    std::vector<std::string> links_;
    // Points into the parse tree; empty outside a link.
    std::string_view href_;
    int pre_ = 0;
    int cell_ = 0;
};

}  // namespace

std::string htmlToText(std::string_view html) {
    // Has to outlive the parse tree, because gumbo nodes keep pointers into the text they were
    // parsed from.
    std::string tamed = tamedHtml(html);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    // The deleter refers to the options used for parsing; they are declared before the output and
    // so are destroyed after it.
    auto destroy = [&options](GumboOutput* output) { gumbo_destroy_output(&options, output); };
    std::unique_ptr<GumboOutput, decltype(destroy)> output(
        gumbo_parse_with_options(&options, tamed.data(), tamed.size()), destroy);
    if (!output) return {};
    // The result is a string of its own, complete before the tree is freed on return.
    return Renderer().render(output->document);
}

}  // namespace tessa
