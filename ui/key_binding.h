// Keys as data: each list's table of keys, actions and key-bar entries.
#pragma once

#include <span>

namespace tessa {

// What a list did with a key.
enum class KeyResult { Handled, Ignored };

// When a key-bar entry is shown.
enum class BarCondition {
    Always,
    DemoShown,       // the demo service is offered
    RepliesChanged,  // the service has a reply driver and its replies changed
    SkipLetterList,  // the option SkipLetterList is on
    ReadBit,         // the format keeps the read bit
    MarkBit,         // the format keeps mark bits
    NotPersonal,     // the current area is not the personal area
    LeavingReturns,  // leaving the current list goes back to the service list
    LeavingEnds,     // leaving the current list ends the program (tessa PATH)
    // Answered by the list itself (ListWindow::listCondition).
    SenderToPick,   // the address book can take the sender of the letter being read
    AddressColumn,  // the address book shows addresses in its second column
    SubjectColumn,  // the address book shows subjects in its second column
};

// Where an entry sits on the key bar: page * 9 + row * 3 + column.
inline constexpr int barSlot(int page, int row, int column) {
    return page * 9 + row * 3 + column;
}
inline constexpr int NO_SLOT = -1;

// The actions every list shares, carried out by ListWindow::listKey (the address book by the
// interface, which owns the states); a list numbers its own actions from 0, below these.
enum ListAction : int {
    LIST_UP = 1000,     // one entry up
    LIST_DOWN,          // one entry down
    LIST_FILTER,        // "Filter on:"
    LIST_ADDRESS_BOOK,  // the address book
};

// One key of a list: the key code, the list's action for it (its own enum as a number, or a
// ListAction; -1 for entries that only explain a key handled elsewhere), and its texts (key text
// and description) for the help box and, at SLOT when CONDITION holds, the key bar. An entry
// without texts is left out of both; one with NO_SLOT is only in the help box.
struct KeyBinding {
    int key;
    int action;
    const char* keyText;
    const char* description;
    int slot;
    BarCondition condition;
};

// The binding of KEY in TABLE that has an action, or null.
constexpr const KeyBinding* findKey(std::span<const KeyBinding> table, int key) {
    for (const KeyBinding& b : table) {
        if (b.key == key && b.action >= 0) return &b;
    }
    return nullptr;
}

}  // namespace tessa
