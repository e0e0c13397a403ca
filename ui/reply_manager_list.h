// The reply-information manager: the systems whose reply information is stored, so that their
// replies can be edited again without the packet; deleting the information and reply packets.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/options.h"

#include "ui/interface.h"

namespace tessa {

class Archiver;
class DirList;

// The name of the reply packet of a system: "%.8s.%.3s" of ALTERNATIVE (or BASE when that is
// empty) and EXTENSION. Empty when a part read from the file is not a plain name, so that no
// file outside the reply directory is ever tested or removed.
std::string replyPacketName(std::string_view base, std::string_view alternative,
                            std::string_view extension);

class ReplyManagerList : public ServiceSourceList {
  public:
    ReplyManagerList(Interface& ui, Options& store);
    ~ReplyManagerList() override;

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    void rebuild() override;
    bool openChosen() override;
    std::span<const KeyBinding> keyTable() const override;

  protected:
    int sourceCount() const override;
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;

  private:
    Archiver* archiver() const;
    const std::string& nameOf(int source) const;
    // The base name of entry SOURCE (up to its first ".", at most 12 characters).
    std::string baseOf(int source) const;
    // The path of entry SOURCE's reply packet; empty when it has none.
    std::string replyPacketPath(int source) const;
    void remove();

    Interface& ui_;
    Options& store_;
    bool byName_;
    bool built_ = false;
    std::unique_ptr<DirList> dir_;
    std::vector<int> valid_;  // entries of the listing with a valid header
};

}  // namespace tessa
