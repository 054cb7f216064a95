#include "cli/campaign_progress.h"

#include <cmath>
#include <cstdio>

namespace tolumbra::cli {

namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(200);
constexpr auto kLogInterval = std::chrono::seconds(5);

std::string Duration(double seconds) {
  const auto s = static_cast<int64_t>(std::llround(seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  return text;
}

std::string TrackText(const campaign::TrackRound& round) {
  std::string line = "track: round " + std::to_string(round.round) + ", " +
                     std::to_string(round.asked) + " of " + std::to_string(round.followed) +
                     " rows asked";
  const char* separator = "; statuses ";
  for (const auto& [status, count] : round.statuses) {
    line += separator + std::to_string(status) + ": " + std::to_string(count);
    separator = ", ";
  }
  return line;
}

}  // namespace

bool StatusLine::TooSoon() const {
  return Clock::now() - lastWrite_ <
         (terminal_ ? Clock::duration(kTerminalInterval) : Clock::duration(kLogInterval));
}

void StatusLine::Write(const std::string& line) {
  lastWrite_ = Clock::now();
  if (terminal_)
    err_ << '\r' << line << "\033[K" << std::flush;
  else
    err_ << line << '\n' << std::flush;
  wrote_ = true;
}

void StatusLine::Finish() {
  if (terminal_ && wrote_) err_ << '\n' << std::flush;
  wrote_ = false;
}

Progress::Progress(std::ostream& err, bool terminal, int64_t total, int64_t alreadyDone)
    : line_(err, terminal), total_(total), alreadyDone_(alreadyDone) {}

double Progress::Seconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

double Progress::Rate(int64_t done) const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(done) / seconds : 0;
}

void Progress::Update(int64_t done) {
  if (alreadyDone_ == total_) return;  // nothing to send in this run
  if (done == lastDone_ || (line_.TooSoon() && alreadyDone_ + done != total_)) return;
  Write(done);
}

void Progress::Finish(int64_t done) {
  if (alreadyDone_ != total_ && done != lastDone_) Write(done);
  line_.Finish();
}

void Progress::Write(int64_t done) {
  lastDone_ = done;
  const double rate = Rate(done);
  const int64_t all = alreadyDone_ + done;
  std::string line = "campaign: " + std::to_string(all) + " of " + std::to_string(total_) +
                     " rows done, " + std::to_string(static_cast<int64_t>(std::llround(rate))) +
                     " messages/s";
  if (rate > 0 && all < total_)
    line += ", " + Duration(static_cast<double>(total_ - all) / rate) + " left";
  line_.Write(line);
}

void TrackLine::Update(const campaign::TrackRound& round) {
  last_ = round;
  pending_ = true;
  if (line_.TooSoon() && round.asked != round.followed) return;
  line_.Write(TrackText(round));
  pending_ = false;
}

void TrackLine::Finish() {
  if (pending_) line_.Write(TrackText(last_));
  pending_ = false;
  line_.Finish();
}

}  // namespace tolumbra::cli
