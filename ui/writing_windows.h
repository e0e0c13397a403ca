// The windows and the state of letter writing for one run of the interface: the address book,
// the tagline box and the composer, with the composition keys of the letter view and the lists.
#pragma once

#include <memory>

#include "app/options.h"

#include "ui/address_book_window.h"
#include "ui/key_binding.h"
#include "ui/letter_composer.h"
#include "ui/tagline_window.h"
#include "ui/viewer_keys.h"

namespace tessa {

class Interface;
class LetterViewer;
class ReadingWindows;

// Owns the address book (state 11), the tagline box (state 12) and the composer and plugs the
// two lists into UI, and the composition keys into the letter view, the letter list and the
// area list of READING; UI and READING must outlive it. Unplugs everything when destroyed.
class WritingWindows {
  public:
    WritingWindows(Interface& ui, Options& store, ReadingWindows& reading);
    ~WritingWindows();
    WritingWindows(const WritingWindows&) = delete;
    WritingWindows& operator=(const WritingWindows&) = delete;

    LetterComposer* composer() { return composer_.get(); }
    AddressBookWindow& addressBook() { return addressBook_; }
    TaglineWindow& taglines() { return taglines_; }

    // The letter view's actions that write or keep letters; Ignored for the others and while
    // no mail core is attached.
    KeyResult viewerKey(ViewAction action);
    // E, P and S of the letter list (in the reply area also D, K and Delete).
    KeyResult letterListKey(int key);
    // E of the area list.
    KeyResult areaListKey(int key);

  private:
    class Host;
    // The current letter's sender for the address book's P.
    std::optional<LetterSender> currentSender() const;
    bool inReplyArea() const;
    void printOrSaveFromList(bool toPrinter);

    Interface& ui_;
    Options& store_;
    ReadingWindows& reading_;
    LetterViewer& viewer_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<LetterComposer> composer_;
    AddressBookWindow addressBook_;
    TaglineWindow taglines_;
};

}  // namespace tessa
