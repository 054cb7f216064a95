#pragma once

// The progress of a campaign on standard error: on a terminal one line kept
// up to date in place, otherwise a line every few seconds.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "campaign/track.h"

namespace tolumbra::cli {

// One line rewritten in place on a terminal, whole lines at most every few
// seconds elsewhere.
class StatusLine final {
 public:
  StatusLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Whether a line written now would be soon after the last one.
  bool TooSoon() const;
  void Write(const std::string& line);
  // Ends the line on a terminal.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool terminal_;
  Clock::time_point lastWrite_ = Clock::now();
  bool wrote_ = false;
};

// Sending: "campaign: D of T rows done, R messages/s, M:SS left", counting
// the whole campaign, so that the last line says what the summary says.
class Progress final {
 public:
  // `total` rows in the journal, `alreadyDone` of them sent, uncertain or
  // skipped before this run.
  Progress(std::ostream& err, bool terminal, int64_t total, int64_t alreadyDone = 0);

  // `done` rows of this run are finished (sent, or left uncertain).
  void Update(int64_t done);
  // The last line, with the run's final count, and the end of the line.
  void Finish(int64_t done);

  double Seconds() const;
  // Messages per second so far in this run.
  double Rate(int64_t done) const;

 private:
  void Write(int64_t done);

  using Clock = std::chrono::steady_clock;
  StatusLine line_;
  int64_t total_, alreadyDone_;
  int64_t lastDone_ = -1;
  Clock::time_point start_ = Clock::now();
};

// Tracking: "track: round N, A of F rows asked; statuses 1: x, 2: y".
class TrackLine final {
 public:
  TrackLine(std::ostream& err, bool terminal) : line_(err, terminal) {}
  void Update(const campaign::TrackRound& round);
  void Finish();

 private:
  StatusLine line_;
  campaign::TrackRound last_;
  bool pending_ = false;  // last_ not written yet
};

}  // namespace tolumbra::cli
