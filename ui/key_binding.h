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
};

// Where an entry sits on the key bar: page * 9 + row * 3 + column.
inline constexpr int barSlot(int page, int row, int column) {
    return page * 9 + row * 3 + column;
}
inline constexpr int NO_SLOT = -1;

// One key of a list: the key code, the list's action for it (its own enum as a number; -1 for
// entries that only explain something on the bar), and its key-bar entry (key text and
// description, shown at SLOT when CONDITION holds).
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
