// The dialog boxes on the screen: query, info and input boxes and the line editor.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/attributes.h"

namespace tessa {

class Window;

// Where the query box puts itself and its answers.
struct QueryLayout {
    int width;          // of the box
    int messageLength;  // the message is cut to this many cells
    int messageColumn;
    std::vector<int> columns;  // of each answer's first character
};

// The layout of a query box for a message of MESSAGELENGTH cells on a screen COLUMNS
// wide; the box never gets wider than the screen minus room for its shadow.
QueryLayout queryLayout(int messageLength, std::span<const char* const> answers, int columns);

// Width of an info box for a message of MESSAGELENGTH cells on a screen COLUMNS wide.
int infoWidth(int messageLength, int columns);

// A toggle of the line editor's toggle bar (the reply box's options).
struct Toggle {
    int key;            // the key that flips it
    const char* label;  // shown while it is on
    bool on;
    int exclusiveWith;  // index of the toggle it switches off, or -1
};

struct ToggleBar {
    int row, column;
    std::vector<Toggle> toggles;
};

// Asks MESSAGE in a box; keys come from KEYS. Returns size - 1 - the chosen answer, -1 for Esc.
int queryBox(Window& keys, std::string_view message, std::span<const char* const> answers,
             bool shadows);

// Shows MESSAGE for SECONDS seconds; REDRAW draws the screen under it again before it goes.
void infoBox(std::string_view message, int seconds, const std::function<void()>& redraw);

// Edits TEXT (at most MAXLEN bytes: on a UTF-8 screen UTF-8 edited by grapheme cluster, see
// LineEditor) at ROW, COLUMN of WINDOW; returns an EditResult.
// TOGGLES and OTHER may be null; SHELL runs the shell for Alt-D.
int lineEdit(Window& window, int row, int column, std::string& text, int maxLen, Attr inputAttr,
             Attr doneAttr, bool startAtBegin, ToggleBar* toggles, Window* other,
             const std::function<void()>& shell);

// The box with PROMPT and a line editor. QUERYCOLOURS picks the query-box colours, else the
// file-box colours.
int inputBox(std::string_view prompt, std::string& text, int maxLen, bool queryColours,
             bool shadows, bool startAtBegin, const std::function<void()>& shell);

}  // namespace tessa
