// The bulletin list: the bulletin files of the open service, each shown in the ANSI view.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/interface.h"
#include "ui/list_window.h"

namespace tessa {

class AnsiViewer;

class BulletinList : public ListWindow, public BulletinShow {
  public:
    BulletinList(Interface& ui, AnsiViewer& ansi);

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    // Takes the bulletins of the newly opened service.
    void rebuild() override;
    // Enter: the bulletin at the position.
    void enter() override;
    std::span<const KeyBinding> keyTable() const override;

    int bulletinCount() const override { return count(); }
    // Shows listed bulletin INDEX; when it cannot be read and COMPLAIN, says so.
    bool view(int index, bool complain) override;

  protected:
    int sourceCount() const override { return static_cast<int>(names_.size()); }
    std::string formatSource(int source, int width) const override;

  private:
    Interface& ui_;
    AnsiViewer& ansi_;
    std::vector<std::string> names_;
};

}  // namespace tessa
