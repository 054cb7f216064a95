/*
 * Shows a running campaign as one status line, redrawn in place on a terminal and written as
 * separate lines to a log. Progress (sending) and TrackLine (tracking) each keep the newest
 * figures and pass a line to their StatusLine when enough time has gone by or the work is
 * complete. Finish writes figures that were held back, so the last state is shown.
 */
#include "cli/campaign_progress.h"

#include <cmath>
#include <cstdio>

namespace tolumbra::cli {

namespace {

// A terminal line is overwritten, so it may change often; in a log each update adds a line, hence
// the longer interval.
constexpr auto kTerminalInterval = std::chrono::milliseconds(200);
constexpr auto kLogInterval = std::chrono::seconds(5);

std::string Duration(double seconds) {
  // Rounding comes before the split, so 59.6 seconds give "1:00" and not "0:60"; 3725 give
  // "1:02:05".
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
  // Starts as the list's heading and becomes a comma after the first entry, so a round without
  // statuses adds nothing.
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

// On a terminal \r goes back to the line's start and \033[K clears what a longer earlier line left
// behind.
void StatusLine::Write(const std::string& line) {
  lastWrite_ = Clock::now();
  if (terminal_)
    err_ << '\r' << line << "\033[K" << std::flush;
  else
    err_ << line << '\n' << std::flush;
  wrote_ = true;
}

// Only a terminal line still lacks its line end. Clearing wrote_ keeps a second call from adding
// an empty line.
void StatusLine::Finish() {
  if (terminal_ && wrote_) err_ << '\n' << std::flush;
  wrote_ = false;
}

std::string Progress::Text(const campaign::SendProgress& p) {
  using campaign::RowState;
  const campaign::StateCounts& c = p.counts;
  // Uncertain rows stay in this total: 100 rows with 5 skipped, 10 excluded and 3 uncertain give
  // 85 to send.
  const int64_t toSend =
      c.Total() - c[RowState::kSkipped] - c[RowState::kExcluded] - c[RowState::kCancelled];
  std::string line = "campaign: sent " + std::to_string(c[RowState::kSent]) + " of " +
                     std::to_string(toSend) + " rows to send";
  std::string apart;
  for (const RowState s : {RowState::kUncertain, RowState::kSkipped, RowState::kExcluded})
    if (c[s] > 0)
      apart += (apart.empty() ? "" : ", ") + std::to_string(c[s]) + " " + std::string(StateName(s));
  if (!apart.empty()) line += " (" + apart + ")";
  // The rate as the run's summary writes it.
  line += ", " + std::to_string(static_cast<int64_t>(p.rate)) + " messages/s";
  const int64_t left = c[RowState::kPending] + c[RowState::kInFlight];
  // The rate test also guards the division. 300 rows left at 20 a second read "0:15 left".
  if (p.rate > 0 && left > 0)
    line += ", " + Duration(static_cast<double>(left) / p.rate) + " left";
  return line;
}

void Progress::Update(const campaign::SendProgress& progress) {
  if (!started_) {
    started_ = true;
    // Decided at the first update alone: a run that begins with every row done stays silent to its
    // end.
    nothingToSend_ = progress.alreadyDone == progress.total;
  }
  if (nothingToSend_) return;
  last_ = progress;
  pending_ = true;
  const auto& c = progress.counts;
  // The last update skips the time limit, so the completed state shows at once.
  const bool done = c[campaign::RowState::kPending] + c[campaign::RowState::kInFlight] == 0;
  if (line_.TooSoon() && !done) return;
  line_.Write(Text(last_));
  pending_ = false;
}

void Progress::Finish() {
  // Writes the newest figures if the time limit held them back.
  if (pending_) line_.Write(Text(last_));
  pending_ = false;
  line_.Finish();
}

void TrackLine::Update(const campaign::TrackRound& round) {
  last_ = round;
  pending_ = true;
  // A completed round, with every followed row asked, is written whatever the time since the last
  // line.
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
