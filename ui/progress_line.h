// How far long work is: a line over the key bar of the desktop, or on standard error before the
// screen starts, drawn only when the work takes a while and then at most ten times a second.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/progress.h"

namespace tessa {

class Window;

// When a progress line is drawn: not before DELAY after the work began (work that ends sooner
// shows nothing), then at most once every STEP.
class ProgressPacing {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration DELAY = std::chrono::milliseconds(300);
    static constexpr Clock::duration STEP = std::chrono::milliseconds(100);

    void start(Clock::time_point now) {
        start_ = now;
        next_ = now + DELAY;
    }
    // Whether to draw at NOW; when it is, the next time is STEP later.
    bool due(Clock::time_point now) {
        if (now < next_) return false;
        next_ = now + STEP;
        return true;
    }
    std::int64_t elapsedMs(Clock::time_point now) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    }

  private:
    Clock::time_point start_{};
    Clock::time_point next_{};
};

// The pacing and the text of a progress sink; a subclass shows the text and asks whether to
// stop.
class PacedProgress : public ProgressSink {
  public:
    bool begin(const std::string& what, std::uint64_t total, ProgressUnit unit,
               bool stoppable) override;
    bool step(std::uint64_t done, std::uint64_t letters) override;
    void end() override;

  protected:
    // Shows TEXT (the stop hint too when STOPPABLE); called at most every STEP, and when a key
    // was pressed.
    virtual void show(const std::string& text, bool stoppable) = 0;
    // Consumes a key the user pressed; false when there is none. Asked at every step of work
    // that may be stopped (steps are megabytes apart), so that a key typed before the line
    // shows is answered at once.
    virtual bool keyWaiting() = 0;
    // Whether the user, asked after a key, chooses to stop the work named WHAT.
    virtual bool stopChosen(const std::string& what) = 0;
    // Takes away what show drew.
    virtual void hide() = 0;

  private:
    bool active_ = false;
    bool shown_ = false;
    bool stopped_ = false;
    bool stoppable_ = false;
    std::string what_;
    std::uint64_t total_ = 0;
    ProgressUnit unit_ = ProgressUnit::Bytes;
    ProgressPacing pacing_;
};

// The line over the key bar of the running interface. A key (KEYPRESSED consumes one, true when
// there was one) pressed during stoppable work asks ASK's question (true: stop), and REDRAW
// draws the screen again under the question's box; RESTOREBAR draws the key bar again when the
// line goes.
class ProgressLine : public PacedProgress {
  public:
    ProgressLine(std::function<bool()> keyPressed,
                 std::function<bool(const std::string& question)> ask, std::function<void()> redraw,
                 std::function<void()> restoreBar);
    ~ProgressLine() override;

  protected:
    void show(const std::string& text, bool stoppable) override;
    bool keyWaiting() override { return keyPressed_ && keyPressed_(); }
    bool stopChosen(const std::string& what) override;
    void hide() override;

  private:
    std::function<bool()> keyPressed_;
    std::function<bool(const std::string&)> ask_;
    std::function<void()> redraw_;
    std::function<void()> restoreBar_;
    std::unique_ptr<Window> window_;
};

// The line on standard error (when it is a terminal) while a path given on the command line
// opens, before the screen starts. Such work is not stopped by a key: the interrupt key ends
// the program there.
class ConsoleProgress : public PacedProgress {
  protected:
    void show(const std::string& text, bool stoppable) override;
    bool keyWaiting() override { return false; }
    bool stopChosen(const std::string&) override { return false; }
    void hide() override;
};

// The question asked when a key is pressed during the work named WHAT ("Reading inbox"):
// "Stop reading inbox?".
std::string stopQuestion(const std::string& what);

// TEXT as a progress line shows it: control bytes and bytes outside ASCII (a file name in
// another set) become '?', and it is cut to WIDTH bytes.
std::string progressLineText(std::string_view text, std::size_t width);

}  // namespace tessa
