// The parts window of the letter view: the MIME parts of the letter as a tree with their type,
// name, size and charset; a text part viewed, any part saved to a file byte for byte, or handed
// to the viewer that the user's mailcap names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/options.h"

#include "text/charset_conversion.h"
#include "text/mime_parts.h"

#include "ui/list_window.h"

namespace tessa {

class Interface;
class LetterHeader;

// The file name proposed for saving a part named NAME (UTF-8, may be empty), the NUMBER-th
// leaf of its letter: what follows its last '/' or '\', control characters as '_', without
// leading dots and blanks, at most 200 bytes of whole characters; "part-NUMBER" when nothing is
// left. Never a path, never a hidden file.
std::string safePartName(std::string_view name, int number);

// Whether NAME may be created in a directory the user chose: a plain file name that does not
// begin with a dot.
bool acceptablePartName(std::string_view name);

// Writes BYTES to a new file NAME (acceptablePartName) in DIRECTORY, replacing an existing
// regular file only with REPLACE, never following a symbolic link. The error text when it
// cannot; "exists" when the file is there and REPLACE is false.
std::optional<std::string> writePartFile(const std::string& directory, const std::string& name,
                                         std::string_view bytes, bool replace);

class PartsWindow : public ListWindow {
  public:
    // UI may be null (no screen: the keys then do nothing that needs one).
    PartsWindow(Interface* ui, Options& store);

    // Takes the parts of TEXT, the letter text of HEADER as its driver handed it over; false
    // (nothing taken) when the letter has no MIME structure.
    bool load(const LetterHeader& header, std::string_view text);

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void close() override;
    std::span<const KeyBinding> keyTable() const override;

    const MimeTree& tree() const { return tree_; }
    // The part shown at listed position INDEX.
    const MimePart& partAt(int index) const {
        return tree_.parts[static_cast<std::size_t>(sourceOf(index))];
    }
    // Its decoded bytes.
    std::string partBytes(int index) const;
    // Its text as windows take it (HTML rendered); for text parts only.
    std::string partText(int index) const;
    // Its name as UTF-8, encoded words decoded.
    std::string partName(int index) const;

  protected:
    int sourceCount() const override { return static_cast<int>(tree_.parts.size()); }
    std::string formatSource(int source, int width) const override;

  private:
    bool isText(const MimePart& part) const;
    void view(int index);
    void save(int index);
    void runViewer(int index);
    void drawKeys();

    Interface* ui_;
    Options& store_;
    std::string letter_;
    MimeTree tree_;
    TextEncoding encoding_;
    std::string saveDirectory_;
};

}  // namespace tessa
