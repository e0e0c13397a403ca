// A full-screen view that is a state of the interface but no list: the letter view and the
// ANSI view.
#pragma once

#include <string_view>

#include "ui/key_binding.h"

namespace tessa {

class StateView {
  public:
    virtual ~StateView() = default;
    // Draws the view; FROMLIST says that it was entered from its list (show from the top),
    // otherwise it keeps its position.
    virtual void open(bool fromList) = 0;
    virtual void close() = 0;
    // The view's own keys (key::None every 5 seconds while a clock runs).
    virtual KeyResult handleKey(int key) = 0;
    // Search support: start the next search from the top; search for TEXT from the position.
    virtual void resetSearch() = 0;
    virtual void searchNext(std::string_view text) = 0;
    // The letter list was left; MAYRETURN is false while the program walks back to the
    // services or quits.
    virtual void lettersLeft(bool /*mayReturn*/) {}
};

}  // namespace tessa
