#include "cli/campaign_progress.h"

#include <cmath>
#include <cstdio>
#include <string>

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

}  // namespace

Progress::Progress(std::ostream& err, bool terminal, int64_t total)
    : err_(err), terminal_(terminal), total_(total) {}

double Progress::Seconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

double Progress::Rate(int64_t done) const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(done) / seconds : 0;
}

void Progress::Update(int64_t done) {
  if (total_ == 0) return;  // nothing to send in this run
  const auto now = Clock::now();
  if (done == lastDone_ && now - lastWrite_ < kLogInterval) return;
  if (now - lastWrite_ <
          (terminal_ ? Clock::duration(kTerminalInterval) : Clock::duration(kLogInterval)) &&
      done != total_)
    return;
  Write(done);
}

void Progress::Write(int64_t done) {
  lastDone_ = done;
  lastWrite_ = Clock::now();
  const double rate = Rate(done);
  std::string line = "campaign: " + std::to_string(done) + " of " + std::to_string(total_) +
                     " rows done, " + std::to_string(static_cast<int64_t>(std::llround(rate))) +
                     " messages/s";
  if (rate > 0 && done < total_)
    line += ", " + Duration(static_cast<double>(total_ - done) / rate) + " left";
  if (terminal_)
    err_ << '\r' << line << "\033[K" << std::flush;
  else
    err_ << line << '\n' << std::flush;
  wrote_ = true;
}

void Progress::Finish() {
  if (terminal_ && wrote_) err_ << '\n' << std::flush;
}

}  // namespace tolumbra::cli
