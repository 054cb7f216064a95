#pragma once

// The progress of a campaign on standard error: on a terminal one line kept
// up to date in place, otherwise a line every few seconds.

#include <chrono>
#include <cstdint>
#include <ostream>

namespace tolumbra::cli {

class Progress final {
 public:
  // `total` rows to send in this run.
  Progress(std::ostream& err, bool terminal, int64_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` rows of this run are finished (sent, or left uncertain).
  void Update(int64_t done);
  // Ends the line on a terminal.
  void Finish();

  double Seconds() const;
  // Messages per second so far in this run.
  double Rate(int64_t done) const;

 private:
  void Write(int64_t done);

  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool terminal_;
  int64_t total_;
  int64_t lastDone_ = -1;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastWrite_ = start_;
  bool wrote_ = false;
};

}  // namespace tolumbra::cli
