// How far long work is, over the key bar or on standard error.
#include "ui/progress_line.h"

#include <cstdio>
#include <unistd.h>

#include "app/options.h"

#include "ui/color_scheme.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tessa {

// Reports long work at a measured pace and lets the user stop it. The work calls begin(), then
// step() repeatedly, then end(); step() decides when show() is due and whether a key press leads
// to stopChosen(). ProgressLine draws in a window over the key bar and asks through the callbacks
// it was given, while ConsoleProgress rewrites one line on standard error. begin() returns false
// while earlier work is still active and leaves that work's state alone.
bool PacedProgress::begin(const std::string& what, std::uint64_t total, ProgressUnit unit,
                          bool stoppable) {
    if (active_) return false;
    active_ = true;
    shown_ = false;
    stopped_ = false;
    stoppable_ = stoppable;
    what_ = what;
    total_ = total;
    unit_ = unit;
    pacing_.start(ProgressPacing::Clock::now());
    return true;
}

bool PacedProgress::step(std::uint64_t done, std::uint64_t letters) {
    // A stop is final until the next begin(): further steps return false without asking again.
    if (stopped_) return false;
    const ProgressPacing::Clock::time_point now = ProgressPacing::Clock::now();
    const bool due = pacing_.due(now);
    const bool key = stoppable_ && keyWaiting();
    // A waiting key brings up the line even when it is not due yet.
    if (!due && !key) return true;
    show(progressText(what_, done, total_, letters, unit_, pacing_.elapsedMs(now)), stoppable_);
    shown_ = true;
    // When the user declines, the work goes on and a later step shows the line again.
    if (key && stopChosen(what_)) stopped_ = true;
    return !stopped_;
}

void PacedProgress::end() {
    // Work that ended before its first message has drawn nothing, so there is nothing to restore.
    if (shown_) hide();
    shown_ = false;
    active_ = false;
}

std::string stopQuestion(const std::string& what) {
    // "Stop " has five characters, so index 5 is the first letter of WHAT: "Fetching mail" gives
    // "Stop fetching mail?". With an empty WHAT the question mark stands there and stays as it is.
    std::string question = "Stop " + what + "?";
    if (question.size() > 5 && question[5] >= 'A' && question[5] <= 'Z')
        question[5] = static_cast<char>(question[5] - 'A' + 'a');
    return question;
}

std::string progressLineText(std::string_view text, std::size_t width) {
    std::string out;
    for (const char c : text.substr(0, width)) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte outside printable ASCII becomes one '?', so bytes equal columns and the cut at
        // WIDTH cannot leave half a character.
        out += byte < 0x20 || byte >= 0x7F ? '?' : c;
    }
    return out;
}

ProgressLine::ProgressLine(std::function<bool()> keyPressed,
                           std::function<bool(const std::string&)> ask,
                           std::function<void()> redraw, std::function<void()> restoreBar)
    : keyPressed_(std::move(keyPressed)),
      ask_(std::move(ask)),
      redraw_(std::move(redraw)),
      restoreBar_(std::move(restoreBar)) {}

ProgressLine::~ProgressLine() = default;

void ProgressLine::show(const std::string& text, bool stoppable) {
    const Screen* screen = Screen::current();
    if (!screen) return;
    // The key bar's rows: its keys do nothing while the work runs.
    if (!window_)
        window_ = std::make_unique<Window>(3, screen->columns() - 2, screen->lines() - 4, 1,
                                           colorOf(Opt::HelpDescription));
    // Clears the previous message, which may have been longer.
    window_->fill(colorOf(Opt::HelpDescription));
    const auto width = static_cast<std::size_t>(window_->columns() - 2);
    window_->putText(0, 1, progressLineText(text, width));
    if (stoppable) {
        window_->setAttr(colorOf(Opt::HelpKeys));
        window_->putText(1, 1, "Any key");
        window_->setAttr(colorOf(Opt::HelpDescription));
        window_->putText(1, 8, ": stop");
    }
    window_->present();
}

bool ProgressLine::stopChosen(const std::string& what) {
    // Without an ask callback the answer is no and the work goes on.
    const bool stop = ask_ && ask_(stopQuestion(what));
    // The question's box covered the screen's middle; the work may go on under a tidy screen.
    window_.reset();
    if (redraw_) redraw_();
    return stop;
}

void ProgressLine::hide() {
    // The window goes first, so the restored bar is not drawn beneath it.
    window_.reset();
    if (restoreBar_) restoreBar_();
}

void ConsoleProgress::show(const std::string& text, bool) {
    // Keeps the control sequences out of redirected output.
    if (!::isatty(STDERR_FILENO)) return;
    // One line, written over itself; the terminal's width is not known, so the text stays short.
    std::fprintf(stderr, "\r%s\033[K", progressLineText(text, 78).c_str());
    std::fflush(stderr);
}

void ConsoleProgress::hide() {
    if (!::isatty(STDERR_FILENO)) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace tessa
