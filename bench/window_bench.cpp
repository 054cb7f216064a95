// The window: time from process start to the window shown (offscreen
// platform), and memory after start and over batches of 1,000 Get Remain
// Credit commands (after 1,000 to warm up) against the loopback server
// (--server=URL), driven through BitBtn3Click.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "contract/settings.h"
#include "ui/error_box.h"
#include "ui/main_form.h"
#include "ui/start_up.h"
#include "window_start.h"

namespace tolumbra::bench {
namespace {

// Batches of a thousand commands each, after one more to warm up.
constexpr int kCommands = 1000;
constexpr int kBatches = 5;
constexpr int kWarmCommands = 1000;
constexpr std::string_view kProbeFlag = "--probe-window-start";

// The probe: what the program's start-up does (SetUpApplication, TForm1,
// show), up to the first paint of the window; then reports its resident
// memory and ends at once.
[[noreturn]] void RunStartProbe(char* program) {
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QApplication app(qtArgc, qtArgv);
  SetUpApplication();
  TForm1 form;
  ReportFirstPaint(form);
}

void BM_WindowStart(benchmark::State& state) { MeasureStart(state, kProbeFlag); }

// Bytes the allocator has handed out and not had back: the arenas' chunks in
// use and the large blocks it mapped by themselves (a growing array soon
// lives there, out of sight of the arenas' figure).
long HeapInUseBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

void BM_WindowCommands(benchmark::State& state) {
  int errors = 0;
  SetErrorBoxHandler([&errors](const QString&) { ++errors; });
  TForm1 form;
  form.show();
  QCoreApplication::processEvents();
  auto* apiKey = form.findChild<QLineEdit*>(QStringLiteral("EditAPIKey"));
  auto* button = form.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
  auto* log = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  if (!apiKey || !button || !log) {
    state.SkipWithError("controls not found");
    return;
  }
  apiKey->setText(QStringLiteral("5A6F4B2C3D1E0F9A8B7C6D5E4F3A2B1C0D9E8F7A"));

  int logLines = 0;
  // Made room for at once: the measurement's own arrays must not grow between
  // readings.
  std::vector<double> perCommand;
  perCommand.reserve(kCommands * kBatches);
  auto command = [&](bool timed) {
    const auto t0 = std::chrono::steady_clock::now();
    form.BitBtn3Click(*button);
    QCoreApplication::processEvents();
    if (timed)
      perCommand.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  };
  // One reading between batches. The log keeps its lines by design: its
  // growth is read first, then the log is emptied, so what stays is what the
  // commands leave behind. Free memory goes back first so the resident figure
  // follows what is in use.
  struct Reading {
    long heapWithLog, heap, rssKiB;
  };
  auto read = [&] {
    Reading reading{};
    malloc_trim(0);
    reading.heapWithLog = HeapInUseBytes();
    logLines += log->document()->blockCount();
    log->clear();
    malloc_trim(0);
    reading.heap = HeapInUseBytes();
    reading.rssKiB = CurrentRssKiB();
    return reading;
  };
  std::vector<Reading> readings;
  readings.reserve(kBatches + 1);
  for (auto _ : state) {
    // Caches of the toolkit and the libraries fill during the first few
    // hundred commands, and the log's room grows to a batch's lines; the
    // measured batches come after that.
    for (int i = 0; i < kWarmCommands; ++i) command(false);
    readings.push_back(read());
    for (int batch = 0; batch < kBatches; ++batch) {
      for (int i = 0; i < kCommands; ++i) command(true);
      readings.push_back(read());
    }
  }
  SetErrorBoxHandler({});
  if (errors != 0) state.SkipWithError("a command failed");
  // The allocator's own state (its per-thread caches, the arenas of the
  // toolkit's painting threads) moves the heap figure by tens of KiB now and
  // then, once; growth that the commands cause shows in every batch. So the
  // figure is the median of the batches' deltas.
  std::vector<double> deltas, deltasWithLog;
  for (size_t i = 1; i < readings.size(); ++i) {
    const double delta = static_cast<double>(readings[i].heap - readings[i - 1].heap) / 1024;
    deltas.push_back(delta);
    deltasWithLog.push_back(static_cast<double>(readings[i].heapWithLog - readings[i - 1].heap) / 1024);
    state.counters["heap_delta_" + std::to_string(i) + "_KiB"] = delta;
  }
  state.counters["commands"] = kCommands;
  state.counters["batches"] = kBatches;
  state.counters["errors"] = errors;
  state.counters["log_lines"] = logLines;
  state.counters["rss_before_KiB"] = static_cast<double>(readings.front().rssKiB);
  state.counters["rss_after_KiB"] = static_cast<double>(readings.back().rssKiB);
  state.counters["heap_before_KiB"] = static_cast<double>(readings.front().heap) / 1024;
  state.counters["heap_after_KiB"] = static_cast<double>(readings.back().heap) / 1024;
  state.counters["heap_growth_median_KiB"] = Median(deltas);
  state.counters["heap_growth_with_log_median_KiB"] = Median(deltasWithLog);
  state.counters["command_median_us"] = Median(perCommand);
  state.counters["command_p90_us"] = P90(perCommand);
}

}  // namespace
}  // namespace tolumbra::bench

int main(int argc, char** argv) {
  using namespace tolumbra::bench;
  if (argc > 1 && std::string_view(argv[1]) == kProbeFlag) RunStartProbe(argv[0]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  RegisterStartBenchmark("window/start", BM_WindowStart);
  benchmark::RegisterBenchmark("window/1000-commands", BM_WindowCommands)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  if (!Initialize(&argc, argv)) return 1;
  if (ServerUrl().empty()) {
    std::fprintf(stderr, "window_bench: --server=http://127.0.0.1:PORT is required (see scripts/bench)\n");
    return 2;
  }
  tolumbra::Settings::Instance().SetServiceUrl(ServerUrl());
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QString::fromUtf16(tolumbra::kApplicationTitle));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
