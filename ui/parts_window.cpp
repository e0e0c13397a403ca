// The parts window of the letter view.
#include "ui/parts_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands.h"
#include "app/mailcap.h"
#include "app/paths.h"
#include "app/remove_tree.h"
#include "app/temp_names.h"

#include "text/display_width.h"
#include "text/html_text.h"
#include "text/mime_display.h"
#include "text/mime_letter.h"
#include "text/mime_words.h"

#include "core/letter_header.h"

#include "ui/color_scheme.h"
#include "ui/dialogs.h"
#include "ui/display_text.h"
#include "ui/help.h"
#include "ui/interface.h"
#include "ui/keys.h"
#include "ui/letter_body.h"
#include "ui/letter_lines.h"

namespace tessa {
namespace {

// Shows the MIME parts of a letter in a list box and views, saves or passes on the chosen one.
// load() keeps the letter text and its part tree together and must come first; open() then builds
// the box that drawing needs. The key handlers pass listed positions, which partAt() turns into
// entries of the tree. From decodeBody() a part's bytes go either to the screen, converted by
// partText(), or unconverted to a file by writePartFile(), for save() as well as for the mailcap
// viewer.
enum Action { VIEW, SAVE, MAILCAP };

// Counted in bytes, as file systems count; 200 stays below the usual limit of 255 for one name.
constexpr std::size_t MAX_NAME_BYTES = 200;

// drawKeys() writes the entries that have a bar slot under the list and skips those with NO_SLOT.
constexpr KeyBinding kPartKeys[] = {
    {key::Enter, VIEW, "Enter", ": View part", barSlot(0, 0, 0), BarCondition::Always},
    {'S', SAVE, "S", ": Save part to file", barSlot(0, 0, 1), BarCondition::Always},
    {'M', MAILCAP, "M", ": view with Mailcap", barSlot(0, 0, 2), BarCondition::Always},
    {'Q', -1, "Q", ": back to letter", NO_SLOT, BarCondition::Always},
    {key::Left, LIST_UP, "Left", ": Up one line", NO_SLOT, BarCondition::Always},
    {key::Right, LIST_DOWN, "Right", ": Down one line", NO_SLOT, BarCondition::Always},
};

// A descriptor closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // The descriptor is negative after a failed open and after close(), so there is nothing to
        // release then.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes it now; false when closing reports an error.
    bool close() {
        const int fd = fd_;
        // Cleared before the result is known, so that the destructor cannot close the number again
        // when it may already belong to another file.
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// TEXT cut or padded to WIDTH columns: cells on a UTF-8 terminal, else bytes.
std::string fitted(std::string_view text, int width) {
    return utf8Display() ? fitToCells(text, width) : fitText(text, width);
}

// The longest start of TEXT of at most LIMIT bytes that ends between UTF-8 characters.
std::string_view wholeCharacters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so the cut moves back. With limit 200 and a two-byte character at
    // 199 and 200, end goes to 199 and that character is dropped whole.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A text shown whole screen until a back key: the part view.
void showText(Interface& ui, const std::string& title, const std::string& text) {
    Screen& screen = ui.screen();
    const int lines = screen.lines(), columns = screen.columns();
    Window header(1, 0, 0, 0, colorOf(Opt::LetterHeaderText));
    Window body(lines - 1, 0, 1, 0, colorOf(Opt::LetterText));
    // The rows are built once for the width at entry; the keys below only move top, the index of
    // the first row shown.
    const std::vector<ViewLine> rows = buildLetterLines(text, LineOptions{columns}).lines;
    const int height = lines - 1, n = static_cast<int>(rows.size());
    int top = 0;
    for (;;) {
        header.fill(colorOf(Opt::LetterHeaderText));
        header.putText(0, 0, fitted(" " + title, columns));
        body.fill(colorOf(Opt::LetterText));
        for (int r = 0; r < height && top + r < n; ++r)
            body.putText(r, 0, rows[static_cast<std::size_t>(top + r)].text);
        header.stage();
        body.stage();
        screen.flush();
        const int key = body.getKey();
        if (key == key::Down && top + height < n) {
            ++top;
        } else if (key == key::Up && top > 0) {
            --top;
        } else if ((key == key::PageDown || key == ' ') && top + height < n) {
            // The last page stays full: with 50 rows and a height of 23, top goes 0, 23, 27 and
            // then no further. The condition above keeps n - height positive here.
            top = std::min(top + height, n - height);
        } else if (key == key::PageUp) {
            top = std::max(top - height, 0);
        } else if (key == key::Home) {
            top = 0;
        } else if (key == key::End || key == key::LowerLeft) {
            // A text shorter than the window would give a negative top without the max.
            top = std::max(n - height, 0);
        } else if (key == key::Escape || key == 'q' || key == 'Q' || key == key::Backspace ||
                   key == key::CtrlH || key == key::Enter || key == key::Left) {
            return;
        }
    }
}

// Writes BYTES to FD whole; false on any error.
bool writeAll(int fd, std::string_view bytes) {
    // write() may take fewer bytes than offered, so the rest is offered again until nothing is
    // left.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal came before anything was written; this is no failure.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could run forever without progress.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// Repairs a name taken from the letter in a fixed order: path, leading dots and blanks, length,
// control characters, trailing blanks. "../a/.b" becomes ".b" and then "b"; ".." or a name ending
// in a slash leaves nothing and becomes "part-3" for number 3.
std::string safePartName(std::string_view name, int number) {
    const std::size_t slash = name.find_last_of("/\\");
    // The backslash counts as well, so a Windows path such as C:\docs\a.txt gives a.txt on every
    // platform.
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
    std::string out(wholeCharacters(name, MAX_NAME_BYTES));
    for (char& c : out) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and be taken for
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '_';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) out = "part-" + std::to_string(number);
    return out;
}

// Refuses a bad name where safePartName() repairs one. save() checks what the user typed with it,
// and writePartFile() checks again for its other callers.
bool acceptablePartName(std::string_view name) {
    return isPlainName(name) && name.front() != '.';
}

std::optional<std::string> writePartFile(const std::string& directory, const std::string& name,
                                         std::string_view bytes, bool replace) {
    if (!acceptablePartName(name)) return "Not a plain file name: " + name;
    // The file is opened relative to this descriptor, so the name is looked up in the very
    // directory that was opened.
    Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return "Cannot open directory " + directory + ": " + std::strerror(errno);
    // O_EXCL makes the existence check and the creation one step, and fails for a symbolic link of
    // that name too. With REPLACE the old content is emptied instead, and O_NOFOLLOW refuses a
    // link.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    Descriptor file(::openat(dir.get(), name.c_str(), flags, 0644));
    if (file.get() < 0) {
        // save() compares against this exact word to offer overwriting; change both together.
        if (errno == EEXIST) return std::string("exists");
        return "Cannot write " + name + ": " + std::strerror(errno);
    }
    struct stat info {};
    // Asked of the open descriptor, not of the path, so the answer is about the file that will be
    // written. With REPLACE the name may belong to a device or another special file.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return "Not a regular file: " + name;
    // Some file systems report a write error only on closing, so success is not announced before
    // close() has returned well.
    if (!writeAll(file.get(), bytes) || !file.close())
        return "Cannot write " + name + ": " + std::strerror(errno);
    return std::nullopt;
}

PartsWindow::PartsWindow(Interface* ui, Options& store) : ui_(ui), store_(store) {}

bool PartsWindow::load(const LetterHeader& header, std::string_view text) {
    std::optional<MimeLetter> mime = mimeLetter(text);
    if (!mime) return false;
    // Nothing is changed before this point, so a letter without MIME structure leaves the earlier
    // one in place. The text is stored first and parsed from the member, because decodeBody()
    // later needs the tree together with the text it was made from.
    letter_ = std::move(mime->letter);
    tree_ = parseMime(letter_);
    encoding_ = header.textEncoding();
    setCurrent(0);
    clearFilter();
    // Needs the new tree, since sourceCount() reads its size, and the cleared filter, or a pattern
    // from the last letter would hide parts of this one.
    rebuildListed();
    return true;
}

// Decodes anew on each call; nothing is cached, so callers that need the bytes twice keep them.
std::string PartsWindow::partBytes(int index) const {
    return decodeBody(letter_, partAt(index));
}

std::string PartsWindow::partName(int index) const {
    const MimePart& part = partAt(index);
    const DisplayHooks hooks = utf8DisplayHooks(encoding_);
    // A name with its own charset is converted from that one; any other is treated as header text,
    // in which encoded words may stand.
    if (!part.nameCharset.empty()) return hooks.convert(part.name, part.nameCharset);
    return hooks.header(part.name);
}

bool PartsWindow::isText(const MimePart& part) const {
    return !part.container && part.type.starts_with("text/");
}

// The order matters: the bytes become UTF-8 first, HTML is rendered from that, and only the
// finished text is converted for the screen.
std::string PartsWindow::partText(int index) const {
    const MimePart& part = partAt(index);
    const DisplayHooks hooks = utf8DisplayHooks(encoding_);
    std::string utf8 = hooks.convert(partBytes(index), part.charset);
    if (part.type == "text/html") utf8 = htmlToText(utf8);
    // A zero byte would end the text early wherever it is handled as a C string.
    std::replace(utf8.begin(), utf8.end(), '\0', ' ');
    return screenText(utf8, encoding_.latin1);
}

std::string PartsWindow::formatSource(int source, int width) const {
    const MimePart& part = tree_.parts[static_cast<std::size_t>(source)];
    std::string number = part.number > 0 ? std::to_string(part.number) : "";
    // Right-aligns the number in three columns, "7" as two blanks and 7. The test keeps the
    // unsigned subtraction from wrapping for longer numbers.
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, ' ');
    // Two blanks for each level of nesting make the tree visible.
    const std::string type = std::string(static_cast<std::size_t>(part.depth) * 2, ' ') + part.type;
    std::string name;
    if (!part.name.empty()) {
        const DisplayHooks hooks = utf8DisplayHooks(encoding_);
        name = part.nameCharset.empty() ? hooks.header(part.name)
                                        : hooks.convert(part.name, part.nameCharset);
    }
    std::string size = part.container ? std::string() : sizeText(part.decodedSize);
    size.insert(0, size.size() < 10 ? 10 - size.size() : 0, ' ');
    // The name gets what the fixed columns leave: number 4, type 28, a blank, size 10, and 13 for
    // a blank and the charset. A width of 76 leaves 20; below 56 the name vanishes.
    const int nameWidth = std::max(width - 4 - 28 - 1 - 10 - 13, 0);
    return fitText(number + " ", 4) + fitText(type, 28) + " " +
           fitted(screenText(name, encoding_.latin1), nameWidth) + size + " " +
           fitText(part.charset, 12);
}

std::string PartsWindow::formatEntry(int index, int width) const {
    return formatSource(sourceOf(index), width);
}

Attr PartsWindow::entryAttr(int) const {
    return colorOf(Opt::TaglineBoxList);
}

std::span<const KeyBinding> PartsWindow::keyTable() const {
    return kPartKeys;
}

void PartsWindow::drawKeys() {
    Window& f = box_->frame();
    const int h = height();
    f.setAttr(colorOf(Opt::TaglineBoxBorder));
    // The list takes rows 1 to h of the box; the rule and the keys follow in the two rows before
    // the lower border.
    f.hline(h + 1, f.columns() - 2);
    int column = 2;
    for (const KeyBinding& b : kPartKeys) {
        if (b.slot == NO_SLOT) continue;
        f.setAttr(colorOf(Opt::TaglineBoxKeys));
        f.putText(h + 2, column, b.keyText);
        column += static_cast<int>(std::strlen(b.keyText));
        f.setAttr(colorOf(Opt::TaglineBoxDescription));
        f.putText(h + 2, column, b.description);
        // The three blanks separate the entries: "Enter" starts at column 2, its description at 7,
        // and the next key at 21.
        column += static_cast<int>(std::strlen(b.description)) + 3;
    }
}

void PartsWindow::open() {
    if (!ui_) return;
    const int lines = ui_->screen().lines(), columns = ui_->screen().columns();
    const int w = columns - 4, h = std::max(lines - 10, 3);
    // Must precede drawKeys(), which places its rows by height(). The box is four rows higher than
    // the list, for two borders, the rule and the keys: 24 screen lines give a list of 14 and a
    // box of 18.
    setGeometry(h, w);
    box_ =
        std::make_unique<ListBox>(h + 4, w + 2, 3, 1, colorOf(Opt::TaglineBoxBorder),
                                  "Parts of the letter", colorOf(Opt::TaglineBoxTopText), 4, 1, 3);
    drawKeys();
    drawFilterMark(w - 2);
    box_->stage(true);
    forceRedraw();
    draw();
}

// Only the box goes; letter and tree stay, so open() can show them again without load().
void PartsWindow::close() {
    box_.reset();
}

KeyResult PartsWindow::handleKey(int key) {
    // A filter may leave nothing listed, and then current() names no part.
    if (count() == 0) return KeyResult::Ignored;
    switch (actionOf(key)) {
        case VIEW:
            view(current());
            return KeyResult::Handled;
        case SAVE:
            save(current());
            return KeyResult::Handled;
        case MAILCAP:
            runViewer(current());
            return KeyResult::Handled;
        default:
            return KeyResult::Ignored;
    }
}

void PartsWindow::view(int index) {
    const MimePart& part = partAt(index);
    if (part.container) return;
    // What cannot be shown as text goes to the mailcap viewer, so Enter works for these parts too.
    if (!isText(part)) return runViewer(index);
    if (!ui_) return;
    const std::string title = "Part " + std::to_string(part.number) + ": " + part.type;
    // The type comes from the letter, so the title is converted for the screen like the text.
    showText(*ui_, screenText(title, encoding_.latin1), partText(index));
    ui_->redrawState(false);
}

void PartsWindow::save(int index) {
    const MimePart& part = partAt(index);
    if (part.container) return;
    // The option only gives the first proposal; after a successful save the directory used last is
    // proposed.
    if (saveDirectory_.empty()) {
        const char* save = store_.get(Opt::save);
        saveDirectory_ = save && *save ? save : ".";
    }
    std::string path = joinPath(
        saveDirectory_, screenText(safePartName(partName(index), part.number), encoding_.latin1));
    const int edit = dialogs().inputBox("Save part as:", path, 255, false);
    // The box goes before anything else is said.
    if (ui_) ui_->redrawState(false);
    if (edit == EDIT_ESCAPE || path.empty()) return;
    // Expanded before the split, so that the directory part is one that can be opened.
    path = expandHome(path);
    const std::string directory = pathPart(path, false), name = pathPart(path, true);
    if (!acceptablePartName(name)) {
        dialogs().warning("Not a plain file name: " + name, false);
        return;
    }
    const std::string bytes = partBytes(index);
    // The first attempt never replaces anything. The question is asked only when the file turns
    // out to exist, and the same bytes are then written with REPLACE.
    std::optional<std::string> failure = writePartFile(directory, name, bytes, false);
    if (failure && *failure == "exists") {
        const bool replace = dialogs().ask("File exists. Overwrite it?") == 1;
        if (ui_) ui_->redrawState(false);
        if (!replace) return;
        failure = writePartFile(directory, name, bytes, true);
    }
    if (failure) {
        dialogs().warning(*failure, false);
        return;
    }
    // Set only after success, so a mistyped directory is not proposed next time.
    saveDirectory_ = directory;
    dialogs().info("Saved " + sizeText(bytes.size()) + " to " + name, 1);
}

void PartsWindow::runViewer(int index) {
    const MimePart& part = partAt(index);
    if (part.container || !ui_) return;
    // A directory of its own lets the file carry the part's name without meeting other files, and
    // lets removeTree() clear everything at once.
    const std::string directory = makeTempDir(std::string());
    const std::string base = safePartName(partName(index), part.number);
    MailcapArguments arguments{joinPath(directory, base), part.type, {}};
    if (!part.charset.empty()) arguments.parameters.push_back({"charset", part.charset});
    // The viewer gets the repaired name, not the one written in the letter.
    if (!part.name.empty()) arguments.parameters.push_back({"name", base});
    std::optional<std::string> failure = writePartFile(directory, base, partBytes(index), false);
    std::optional<MailcapEntry> entry;
    if (!failure) entry = findMailcapEntry(mailcapFiles(), part.type, arguments);
    if (entry && !entry->nameTemplate.empty()) {
        // The viewer may know the file by its name only: it gets the one the entry asks for.
        std::string templated = entry->nameTemplate;
        if (const std::size_t at = templated.find("%s"); at != std::string::npos)
            templated.replace(at, 2, base);
        // The template may add characters that do not belong in a file name, so the result is
        // repaired again. "%s.html" with base "page" gives "page.html". If the rename fails,
        // arguments.file keeps the old path, which still exists.
        templated = safePartName(templated, part.number);
        if (templated != base &&
            ::rename(arguments.file.c_str(), joinPath(directory, templated).c_str()) == 0)
            arguments.file = joinPath(directory, templated);
    }
    if (failure) {
        dialogs().warning(*failure, false);
    } else if (!entry) {
        dialogs().warning("No mailcap entry for " + part.type, false);
    } else {
        // Built after the rename, so the command names the file as it is now called.
        std::string line = mailcapCommand(entry->command, arguments);
        // The parentheses send the output of the whole command to the pager, even when it consists
        // of several commands.
        if (entry->copiousOutput) line = "( " + line + " ) | ${PAGER:-more}";
        ui_->runExternal(line);
    }
    // Reached on the failure paths as well, so the directory goes whether or not a viewer ran.
    removeTree(directory.c_str());
    ui_->redrawState(false);
}

}  // namespace tessa
