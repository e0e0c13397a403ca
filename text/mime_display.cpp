// The display text of a MIME letter.
#include "text/mime_display.h"

#include <cstdio>

#include "text/html_text.h"

namespace tessa {
namespace {

// Line ends as '\n' and a '\n' at the end of non-empty text.
std::string normalisedLines(std::string_view text) {
    // "a\r\nb" becomes "a\nb\n"; a '\r' that is not directly before a '\n' stays. Empty input
    // stays empty, and text() then adds no segment for it.
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// One walk over the tree that gathers segments: for a part, show() either recurses, adds its text
// or adds a made line. The tree and the hooks are held by reference and must outlive the object.
// run() moves the segments out, so an object serves for one run.
class Display {
  public:
    Display(std::string_view letter, const MimeTree& tree, const DisplayHooks& hooks)
        : letter_(letter), tree_(tree), hooks_(hooks) {}

    std::vector<DisplaySegment> run() {
        if (!tree_.parts.empty()) show(0);
        if (tree_.truncated) made("[-- further parts not shown --]\n", true);
        return std::move(segments_);
    }

  private:
    void show(int index) {
        const MimePart& part = tree_.parts[index];
        // A forwarded letter is a container too, so this test must come before the general one,
        // else its header lines would be missing.
        if (part.container && part.isMessage()) return forwarded(index);
        if (part.container) {
            std::vector<int> kids = tree_.children(index);
            if (part.type == "multipart/alternative") {
                // The parts of an alternative are versions of the same content, so one of them is
                // shown. The index is -1 when the multipart has no parts.
                if (int pick = chosenAlternative(kids); pick >= 0) show(pick);
                return;
            }
            for (int kid : kids) show(kid);
            return;
        }
        bool attachment = part.disposition == "attachment";
        // The same condition under which the walk in mime_parts.cpp looks for inner parts. A
        // multipart that meets it and is still no container had no usable boundary; one that fails
        // it, being too deep or encoded, gets a part line instead.
        bool openable = part.depth < MAX_MIME_DEPTH && part.encoding == TransferEncoding::Identity;
        if (part.type == "text/html" && !attachment) {
            std::string html = convert(decodeBody(letter_, part), part.charset);
            return text(index, normalisedLines(htmlToText(html)));
        }
        // A multipart without a single boundary line shows its body as text.
        bool textual =
            (part.type.starts_with("text/") && !attachment) || (part.isMultipart() && openable);
        if (textual)
            return text(index, normalisedLines(convert(decodeBody(letter_, part), part.charset)));
        made(partLine(part, hooks_), true);
    }

    // Of the parts of an alternative: the plain text, else the HTML (or a multipart holding
    // it), else the last.
    int chosenAlternative(const std::vector<int>& kids) const {
        for (int kid : kids)
            if (tree_.parts[kid].type == "text/plain") return kid;
        for (int kid : kids)
            if (tree_.parts[kid].type == "text/html" || tree_.parts[kid].isMultipart()) return kid;
        return kids.empty() ? -1 : kids.back();
    }

    void forwarded(int index) {
        std::vector<int> kids = tree_.children(index);
        // Happens when the limit on the number of parts stopped the walk before the inner letter
        // was added.
        if (kids.empty()) return;
        const MimePart& inner = tree_.parts[kids.front()];
        std::string_view header = partHeader(letter_, inner);
        std::string lines;
        for (std::string_view name : {"From", "To", "Subject", "Date"}) {
            std::string value = headerField(header, name);
            if (value.empty()) continue;
            lines += name;
            lines += ": ";
            lines += hooks_.header ? hooks_.header(value) : value;
            lines += '\n';
        }
        lines += '\n';
        made(lines, true);
        show(kids.front());
    }

    std::string convert(std::string bytes, std::string_view charset) const {
        return hooks_.convert ? hooks_.convert(bytes, charset) : bytes;
    }

    void text(int index, std::string lines) {
        if (lines.empty()) return;
        segments_.push_back({index, tree_.parts[index].charset, std::move(lines)});
    }

    // Lines made here; SEPARATE puts an empty line between them and text before them.
    void made(std::string lines, bool separate) {
        // A segment with part -1 was made here, so part lines in a row stay together without empty
        // lines. After the text "Hi\n" the new lines get a "\n" in front; after "Hi\n\n" they do
        // not.
        if (separate && !segments_.empty()) {
            const std::string& last = segments_.back().text;
            bool blank = last.size() >= 2 && last.ends_with("\n\n");
            if (!blank && segments_.back().part >= 0) lines.insert(0, "\n");
        }
        segments_.push_back({-1, {}, std::move(lines)});
    }

    std::string_view letter_;
    const MimeTree& tree_;
    const DisplayHooks& hooks_;
    std::vector<DisplaySegment> segments_;
};

}  // namespace

std::vector<DisplaySegment> displaySegments(std::string_view letter, const MimeTree& tree,
                                            const DisplayHooks& hooks) {
    return Display(letter, tree, hooks).run();
}

std::string displayText(std::string_view letter, const MimeTree& tree, const DisplayHooks& hooks) {
    std::string out;
    for (const DisplaySegment& segment : displaySegments(letter, tree, hooks)) out += segment.text;
    return out;
}

std::string sizeText(std::size_t bytes) {
    // Kilobytes are rounded up: 1024 bytes give "1 KB", 1025 give "2 KB", and 1048575, one below
    // the megabyte, give "1024 KB".
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < 1024 * 1024) return std::to_string((bytes + 1023) / 1024) + " KB";
    // Room enough for the largest 64-bit size, which prints as "17592186044416.0 MB".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string partLine(const MimePart& part, const DisplayHooks& hooks) {
    std::string line = "[-- " + std::to_string(part.number) + ": ";
    if (!part.name.empty()) {
        // A name with a charset of its own is already percent-decoded into bytes of that charset,
        // so it goes through convert. Another name may still hold encoded words and goes through
        // the header hook.
        if (!part.nameCharset.empty() && hooks.convert)
            line += hooks.convert(part.name, part.nameCharset);
        else
            line += hooks.header ? hooks.header(part.name) : part.name;
        line += ", ";
    }
    line += part.type + ", " + sizeText(part.decodedSize) + " --]\n";
    return line;
}

}  // namespace tessa
