// The walk through a message base on the screen that the Hudson and BBBS terminal tests share:
// the base opened from the file list, the first letter of its local area read, and the base
// left with an answer to the closing question.
#pragma once

#include <string>

#include "tests/support/tmux_session.h"

namespace tessa::test {

// What the screens of one base show: its line in the file list, and its two areas (the local
// area holds "First local", stored as "Hello from the base" and "Second line" from Ann Sender
// to All, and "Second local").
struct BaseScreens {
    const char* fileListLine;  // e.g. "Hudson Message Base"
    const char* localArea;
    const char* otherArea;
};

// From the service list through the file list to the area list of the base.
void openBase(TmuxSession& s, const BaseScreens& base);

// Opens the base, reads "First local" in its local area and checks how it shows, then leaves
// the base answering ANSWER ("y" or "n") to "Save lastread pointers?", back in the file list.
void readFirstLetterAndLeave(TmuxSession& s, const BaseScreens& base, const std::string& answer);

}  // namespace tessa::test
