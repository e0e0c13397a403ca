// The area list: the areas of the open service with their letter counts, the info box and the
// area-level commands.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

#include "ui/list_window.h"
#include "ui/window.h"

namespace tessa {

class AreaList;
class Interface;
class LetterListWindow;
class MailManager;

// The area list of the open service (AreaList of the mail core). The list shows the AreaList's
// listed areas and moves its current area; the filter is applied through the AreaList's mask,
// which always keeps the reply area first.
class AreaListWindow : public ListWindow {
  public:
    AreaListWindow(Interface& ui, Options& store, LetterListWindow& letters);

    // The line of listed entry INDEX: mark, area number, description and the counts.
    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    void close() override;
    void dropFilter() override;
    void refresh() override;
    // Enter: the letter list of the current area.
    void enter() override;
    // The area at the list position becomes the current area again (after the area picker).
    void release() override { syncCurrent(); }
    void positionAfterOpen() override;
    std::span<const KeyBinding> keyTable() const override;
    void syncPosition() override { syncCurrent(); }

    // Opens the letter list of the area at the position; with SKIPALLOWED the first letter opens
    // at once when SkipLetterList is on and the area has unread letters.
    void enterArea(bool skipAllowed);
    // The area at the position becomes the AreaList's current area.
    void syncCurrent();
    // The position becomes that of the AreaList's current area.
    void findCurrent();
    // Keys that write or keep letters go to KEYS first (letter composition), after the
    // position became the current entry; what it leaves Ignored is handled here.
    void setComposeKeys(std::function<KeyResult(int)> keys) { composeKeys_ = std::move(keys); }
    void nextWithLetters();
    void previousWithLetters();

    // Whether the "Personal" column is shown (the format keeps personal bits).
    bool personalColumn() const { return personalColumn_; }
    void setPersonalColumn(bool on) { personalColumn_ = on; }
    bool showInfo() const { return showInfo_; }
    // Width of the description column for an entry WIDTH characters wide.
    int descriptionWidth(int width) const { return width - (personalColumn_ ? 39 : 28); }

  protected:
    int sourceCount() const override;
    bool sourceMatches(int source, std::string_view pattern) const override;
    std::string formatSource(int source, int width) const override;
    // Builds the filter mask over every area and lets the AreaList choose the listed areas.
    void rebuildListed() override;

  private:
    AreaList* areas() const;
    void drawEntry(int row) override;
    void drawInfoBox();
    void drawInfoType();
    void statusFlags();

    Interface& ui_;
    Options& store_;
    LetterListWindow& letters_;
    bool showInfo_;
    bool personalColumn_ = false;
    std::vector<unsigned char> mask_;
    std::unique_ptr<ShadowWindow> infoBox_;
    std::function<KeyResult(int)> composeKeys_;
};

// "!" in the area list, the letter list and the letter view: writes the reply packet now,
// after asking. True when a question or a message was shown (the caller redraws).
bool saveRepliesNow(Interface& ui);

}  // namespace tessa
