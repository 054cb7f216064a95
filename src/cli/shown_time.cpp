#include "cli/shown_time.h"

#include <ctime>

namespace tolumbra::cli {

std::string LocalTimeText(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[48];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  std::string shown(text, n);
  // strftime writes the offset as +0330; a person reads +03:30.
  if (shown.size() >= 5) shown.insert(shown.size() - 2, 1, ':');
  return shown;
}

}  // namespace tolumbra::cli
