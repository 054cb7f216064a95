#pragma once

// What the window benchmarks share: a window's start, timed in a fresh
// process (this program run again) up to the first paint of its window.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench_support.h"

namespace tolumbra::bench {

inline constexpr int kStartRepetitions = 20;

// Paint events reach a window once it is really on screen.
class PaintSeen final : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// The probe's end: shows `window`, waits for its first paint, then reports
// the resident memory on standard output and ends at once.
[[noreturn]] inline void ReportFirstPaint(QWidget& window) {
  PaintSeen seen;
  window.installEventFilter(&seen);
  window.show();
  for (int i = 0; i < 10000 && !seen.painted; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  std::printf("%ld\n", seen.painted ? CurrentRssKiB() : -1L);
  std::fflush(stdout);
  _exit(seen.painted ? 0 : 1);
}

// Each iteration starts the probe (`probeFlag`) and waits for its report:
// wall time, and its memory.
inline void MeasureStart(benchmark::State& state, std::string_view probeFlag) {
  long rss = -1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point t1;
    rss = RunSelf({std::string(probeFlag)}, &t1);
    if (rss < 0) return state.SkipWithError("the window did not start");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["rss_after_start_KiB"] = static_cast<double>(rss);
}

// Registers a start benchmark: single timed repetitions, reported as their
// aggregates with the 90th percentile.
inline void RegisterStartBenchmark(const char* name, void (*run)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, run)
      ->Iterations(1)
      ->Repetitions(kStartRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("p90", P90)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace tolumbra::bench
