// The service list, the first state: packets, files and message bases, reply information and
// the demo.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/options.h"

#include "ui/list_window.h"

namespace tessa {

class Interface;

// What choosing a service came to.
enum ServiceChoice : int {
    CHOICE_LIST = 0,    // a list was entered, or nothing to do
    CHOICE_OPENED = 1,  // the demo service was opened
    CHOICE_NO_PACKETS = 2,
    CHOICE_NO_FILES = 3,
    CHOICE_NO_REPLY_INFO = 4,
    CHOICE_FAILED = 5,  // the demo failed; the mail core has the error text
};

// One kind of service: its key and its label.
struct ServiceEntry {
    char key;
    const char* label;
};

class ServiceList : public ListWindow {
  public:
    ServiceList(Interface& ui, const Options& store);

    std::string formatEntry(int index, int width) const override;
    Attr entryAttr(int index) const override;
    KeyResult handleKey(int key) override;
    void open() override;
    std::span<const KeyBinding> keyTable() const override;

    // Enter: acts on the current entry.
    int choose();
    // The key of listed entry INDEX.
    char entryKey(int index) const;

  protected:
    int sourceCount() const override;
    std::string formatSource(int source, int width) const override;

  private:
    Interface& ui_;
    const Options& store_;
    std::vector<ServiceEntry> entries_;
};

}  // namespace tessa
