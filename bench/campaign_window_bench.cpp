// The campaign window: time from process start to the window shown
// (offscreen platform); the first rows of a receivers file of a million rows
// on the New campaign page; and the report of a journal of a million rows,
// a screenful read at places spread over the table, with the resident
// memory once every row has been shown.
//   TOLUMBRA_BENCH_WINDOW_ROWS  rows of the file and the journal (1000000)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign_window/campaign_window.h"
#include "campaign_window/report_model.h"
#include "window_start.h"

namespace tolumbra::bench {
namespace {

using campaign_window::CampaignWindow;

constexpr std::string_view kProbeFlag = "--probe-campaign-window-start";

int64_t Rows() {
  const char* rows = std::getenv("TOLUMBRA_BENCH_WINDOW_ROWS");
  return rows ? std::atoll(rows) : 1'000'000;
}

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("tolumbra-window-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// receiver,name: Rows() rows, written once.
const std::string& ReceiversFile() {
  static const std::string path = [] {
    const std::string p = (Folder() / "receivers.csv").string();
    std::ofstream out(p, std::ios::binary);
    out << "receiver,name\n";
    for (int64_t i = 0; i < Rows(); ++i) out << "09" << 100000000 + i << ",Guest " << i << '\n';
    return p;
  }();
  return path;
}

// A journal of the file's rows, read in once.
const std::string& JournalFile() {
  static const std::string path = [] {
    const std::string p = (Folder() / "campaign.journal").string();
    campaign::CampaignSettings settings;
    settings.message = "Hello {name}";
    auto journal = campaign::Journal::Create(p, settings, campaign::TargetOf({}));
    campaign::ImportOptions import;
    import.keepBadRows = true;
    import.allowAnyNumber = true;
    campaign::ImportReceivers(journal, ReceiversFile(), import, [](const campaign::BadRow&) {});
    return p;
  }();
  return path;
}

[[noreturn]] void RunStartProbe(char* program) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QApplication app(qtArgc, qtArgv);
  CampaignWindow window;
  ReportFirstPaint(window);
}

void BM_Start(benchmark::State& state) { MeasureStart(state, kProbeFlag); }

void BM_FirstRows(benchmark::State& state) {
  const QString file = QString::fromStdString(ReceiversFile());
  CampaignWindow window;
  window.show();
  auto* table = window.findChild<QTableWidget*>(QStringLiteral("PreviewTable"));
  for (auto _ : state) {
    window.SetReceiversFile(file);
    QCoreApplication::processEvents();
    if (table->rowCount() != CampaignWindow::kPreviewRows)
      return state.SkipWithError("the preview shows no rows");
  }
  state.counters["file_rows"] = static_cast<double>(Rows());
}

void BM_ReportScroll(benchmark::State& state) {
  const std::string journal = JournalFile();
  campaign_window::ReportModel model;
  model.Open(journal);
  QTableView view;
  view.setModel(&model);
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  const int rows = model.rowCount();
  int at = 0;
  for (auto _ : state) {
    // A jump to a place far from the last, and a screenful drawn there.
    at = static_cast<int>((at + 7919LL * 127) % rows);
    view.scrollTo(model.index(at, 0), QAbstractItemView::PositionAtTop);
    view.viewport()->repaint();
  }
  // Every row shown once, top to bottom, a screenful at a time.
  for (int r = 0; r < rows; r += 30) {
    view.scrollTo(model.index(r, 0), QAbstractItemView::PositionAtTop);
    for (int c = 0; c < model.columnCount(); ++c) benchmark::DoNotOptimize(model.index(r, c).data());
  }
  state.counters["journal_rows"] = rows;
  state.counters["rss_after_every_row_KiB"] = static_cast<double>(CurrentRssKiB());
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

}  // namespace
}  // namespace tolumbra::bench

int main(int argc, char** argv) {
  using namespace tolumbra::bench;
  if (argc > 1 && std::string_view(argv[1]) == kProbeFlag) RunStartProbe(argv[0]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  RegisterStartBenchmark("campaign_window/start", BM_Start);
  benchmark::RegisterBenchmark("campaign_window/first-rows", BM_FirstRows)
      ->Iterations(20)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("campaign_window/report-scroll", BM_ReportScroll)
      ->Iterations(200)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
