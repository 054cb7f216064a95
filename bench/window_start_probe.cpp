// The window's start on Windows (run under Wine by scripts/bench --wine):
// what the program's start-up does, up to the first paint of its window,
// then one line on standard output and the end:
//   PAINTED UNIX_MS WORKING_SET_KIB MAIN APPLICATION FORM SHOWN
// PAINTED is the milliseconds from Windows creating the process to the first
// paint; UNIX_MS the wall clock then (milliseconds since 1970, for a figure
// from the moment the loader was started); then the working set; then the
// milliseconds since creation at which main began, the application was made
// (with SetUpApplication), the form was made and show() returned. Built only
// for Windows; not installed.

#include <windows.h>
#include <psapi.h>

#include <QApplication>
#include <QTimer>

#include <cstdint>
#include <cstdio>

#include "ui/main_form.h"
#include "ui/start_up.h"

namespace {

// 100 ns ticks since 1601 of a FILETIME.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
constexpr int kGiveUpMs = 60000;

uint64_t Now() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return Ticks(now);
}

// Start-up's moments as ticks: main, application, form, shown.
uint64_t marks[4];

// Prints the line for the moment it is called; false when Windows gave no
// creation time.
bool Report() {
  const uint64_t now = Now();
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return false;
  const auto sinceCreated = [&](uint64_t ticks) { return static_cast<double>(ticks - Ticks(created)) / 1e4; };
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  const unsigned long long workingSetKiB =
      GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ? memory.WorkingSetSize / 1024 : 0;
  std::printf("%.3f %.3f %llu %.3f %.3f %.3f %.3f\n", sinceCreated(now),
              static_cast<double>(now - kUnixEpochTicks) / 1e4, workingSetKiB, sinceCreated(marks[0]),
              sinceCreated(marks[1]), sinceCreated(marks[2]), sinceCreated(marks[3]));
  std::fflush(stdout);
  return true;
}

// The first paint event of the form: the report follows once the event loop
// is back, after the painted form reached the screen.
class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [] { QCoreApplication::exit(Report() ? 0 : 1); });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  marks[0] = Now();
  static char programName[] = "window_start_probe";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  tolumbra::SetUpApplication();
  marks[1] = Now();
  tolumbra::TForm1 form;
  marks[2] = Now();
  FirstPaint firstPaint;
  form.installEventFilter(&firstPaint);
  form.show();
  marks[3] = Now();
  QTimer::singleShot(kGiveUpMs, [] {
    std::fputs("window_start_probe: no paint within a minute\n", stderr);
    QCoreApplication::exit(2);
  });
  return QApplication::exec();
}
