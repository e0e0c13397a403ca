// The offline configuration list: every area of a packet with its subscription state, and the
// subscriptions typed in by the user; Space asks the host to add or drop an area.
#pragma once

#include <span>
#include <string>

#include "ui/interface.h"
#include "ui/list_window.h"

namespace tessa {

class AreaList;
class MailManager;

// The description of the entry through which the user types in a new subscription.
inline constexpr const char* TOGGLE_ENTRY_TEXT =
    "-> Toggle Here to Manually Enter a New Subscription <-";

class OfflineConfigList : public ListWindow {
  public:
    explicit OfflineConfigList(Interface& ui);

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void dropFilter() override;
    std::span<const KeyBinding> keyTable() const override;
    void syncPosition() override { syncCurrent(); }

    // The entry at the position becomes the AreaList's current area, or names an extra
    // subscription.
    void syncCurrent();
    // The status character of entry SOURCE ("!", "+", "*", "-" or a blank).
    char statusChar(int source) const;
    // What Space did: changed the entry, could not change it (forced), or left it as it was
    // (the subscription was cancelled, empty or already there).
    enum class Toggled { Changed, Refused, Kept };
    // Space on the current entry.
    Toggled toggle();

  protected:
    int sourceCount() const override;
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;
    void rebuildListed() override;

  private:
    MailManager* mgr() const;
    AreaList* areas() const;
    int areaCount() const;
    bool isToggleEntry(int source) const;
    // The name of entry SOURCE as shown.
    std::string nameOf(int source) const;
    // The name of entry SOURCE as stored.
    std::string rawName(int source) const;
    // Asks for a name and adds it as an extra subscription; false when nothing was added.
    bool subscribe();

    Interface& ui_;
    int extraIndex_ = -1;
};

}  // namespace tessa
