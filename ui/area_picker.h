// The area picker ("Select Area"): the areas that can take a letter, for choosing where a
// reply, forward or moved letter goes.
#pragma once

#include <span>
#include <string>

#include "ui/area_pick_mode.h"
#include "ui/interface.h"
#include "ui/list_window.h"

namespace tessa {

class AreaList;

class AreaPicker : public ListWindow {
  public:
    explicit AreaPicker(Interface& ui);

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    // Enter: the area at the position is picked.
    void enter() override;
    std::span<const KeyBinding> keyTable() const override;

    // Lists the areas for MODE, at the area of the current letter when it is listed.
    void build(PickMode mode);
    // Shows the picker over the letter view and returns the area picked, or -1.
    int pick(PickMode mode);
    // The global area number at the position; -1 when nothing is listed.
    int pickedArea() const;

  protected:
    int sourceCount() const override;
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;
    void rebuildListed() override;

  private:
    AreaList* areas() const;

    Interface& ui_;
    PickMode mode_ = PickMode::Any;
    bool built_ = false;
};

}  // namespace tessa
