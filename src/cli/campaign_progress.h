#pragma once

// The progress of a campaign on standard error: on a terminal one line kept
// up to date in place, otherwise a line every few seconds.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "campaign/observer.h"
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

// Sending: "campaign: sent S of N rows to send (U uncertain, K skipped, E
// excluded), R messages/s, M:SS left", the whole campaign as the library
// counts it, so that the last line says what the run's summary says: its
// sent rows, and its rate.
class Progress final {
 public:
  Progress(std::ostream& err, bool terminal) : line_(err, terminal) {}

  // Where the run stands; written when the line is due, or the run is done.
  void Update(const campaign::SendProgress& progress);
  // The last figures, when not written yet, and the end of the line.
  void Finish();

  // "sent 3 of 4 rows to send (1 skipped), 12 messages/s, 0:01 left".
  static std::string Text(const campaign::SendProgress& progress);

 private:
  StatusLine line_;
  campaign::SendProgress last_;
  bool pending_ = false;        // last_ not written yet
  bool nothingToSend_ = false;  // the run found no row to send
  bool started_ = false;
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
