// Reports of long work (reading a mailbox, saving it, running an archiver): how far it is, and
// whether the user wants it to go on.
#pragma once

#include <cstdint>
#include <string>

namespace tessa {

// What a report counts.
enum class ProgressUnit {
    Bytes,    // done and total are bytes
    Letters,  // done and total are letters
    Share,    // done of total is shown as a percentage only (work of several passes)
    Time,     // nothing is counted: the time the work has taken is shown
};

// Where long work reports to; the interface shows it. Reporters call step every few megabytes
// or few hundred letters, so an implementation may read the clock there and draws seldom.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // Work named WHAT ("Reading inbox") of TOTAL units (0 when unknown) begins; a key may stop
    // it when STOPPABLE. One piece of work at a time: false (and nothing reported) while
    // another runs.
    virtual bool begin(const std::string& what, std::uint64_t total, ProgressUnit unit,
                       bool stoppable) = 0;
    // DONE units of the work are done, LETTERS letters read so far (0 when not counted). False
    // when the user chose to stop stoppable work; it is not asked again.
    virtual bool step(std::uint64_t done, std::uint64_t letters) = 0;
    // The work that begin accepted ended, finished or stopped; what was shown goes.
    virtual void end() = 0;
};

// One piece of long work reported to SINK (null: nothing is reported), begun when made and
// ended when destroyed. Work nested in reported work is not reported itself.
class ProgressReport {
  public:
    ProgressReport(ProgressSink* sink, const std::string& what, std::uint64_t total,
                   ProgressUnit unit, bool stoppable);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    // Reports DONE (and LETTERS); false once the user chose to stop stoppable work, which
    // then stops and undoes what it did. Other work is never stopped.
    bool step(std::uint64_t done, std::uint64_t letters = 0) {
        if (sink_ && !stopped_ && !sink_->step(done, letters) && stoppable_) stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

  private:
    ProgressSink* sink_;
    bool stoppable_;
    bool stopped_ = false;
};

// "412 MB", "2.2 GB", "880 KB", "512 bytes": BYTES in the largest unit that keeps a whole
// number of at least 1, one decimal below 10.
std::string byteSizeText(std::uint64_t bytes);

// The line shown for work WHAT: "Reading inbox: 412 MB of 2.2 GB (18%)" for bytes (with
// "12040 letters, " before the sizes when LETTERS is not 0), "Reading letters: 1200 of 9000
// (13%)" for letters, "Saving inbox: 13%" for a share, and for time or an unknown total "Unpacking
// X with unzip: 3.4 s" after ELAPSEDMS milliseconds.
std::string progressText(const std::string& what, std::uint64_t done, std::uint64_t total,
                         std::uint64_t letters, ProgressUnit unit, std::int64_t elapsedMs);

}  // namespace tessa
