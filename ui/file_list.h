// The file list: the message bases and the mail file named in the options.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/options.h"

#include "ui/interface.h"

namespace tessa {

// One kind of file: its option, label, and whether the option names a file (else a directory).
struct FileEntry {
    Opt option;
    const char* label;
    bool pathIsFile;
};

class FileList : public ServiceSourceList {
  public:
    // The entries whose options are set now; they are not read again.
    FileList(Interface& ui, const Options& store);

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    bool openChosen() override;
    std::span<const KeyBinding> keyTable() const override;

  protected:
    int sourceCount() const override { return static_cast<int>(entries_.size()); }
    std::string formatSource(int source, int width) const override;

  private:
    struct Listed {
        FileEntry entry;
        std::string path;
    };
    Interface& ui_;
    std::vector<Listed> entries_;
};

}  // namespace tessa
