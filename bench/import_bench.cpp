// A campaign's import against its dry run: the same receivers file read and
// checked into a new journal file (what `campaign start` does before it
// sends) and into the scratch journal of `campaign start --dry-run`. The
// file is one column of receivers and a template with one field, so the
// dry run's parts counting and the fields are in the figure.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "campaign/estimate.h"
#include "campaign/import.h"
#include "campaign/journal.h"

namespace {

using namespace tolumbra::campaign;

int64_t Rows() {
  const char* rows = std::getenv("TOLUMBRA_BENCH_IMPORT_ROWS");
  return rows ? std::atoll(rows) : 1'000'000;
}

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("tolumbra-import-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::ofstream out(d / "receivers.csv", std::ios::binary);
    out << "receiver,name\n";
    char line[64];
    for (int64_t i = 0; i < Rows(); ++i) {
      std::snprintf(line, sizeof line, "0912%07lld,Sara %lld\n", static_cast<long long>(i),
                    static_cast<long long>(i % 1000));
      out << line;
    }
    return d;
  }();
  return dir;
}

CampaignSettings Settings() {
  CampaignSettings settings;
  settings.message = "Dear {name}, your code is ready";
  return settings;
}

ImportOptions Options() {
  ImportOptions options;
  options.messageTemplate.emplace(Settings().message);
  return options;
}

void Import(benchmark::State& state) {
  const std::string csv = (Dir() / "receivers.csv").string();
  for (auto _ : state) {
    const std::string path = (Dir() / "journal.db").string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    Journal journal = Journal::Create(path, Settings(), Target{});
    const ImportResult r = ImportReceivers(journal, csv, Options(), [](const BadRow&) {});
    if (r.bad != 0) state.SkipWithError("bad rows");
  }
  state.counters["rows"] = static_cast<double>(Rows());
}

void DryRunOnly(benchmark::State& state) {
  const std::string csv = (Dir() / "receivers.csv").string();
  for (auto _ : state) {
    const ImportResult r = DryRun(csv, Settings(), Options(), [](const BadRow&) {});
    if (r.bad != 0 || r.parts != Rows()) state.SkipWithError("unexpected counts");
  }
  state.counters["rows"] = static_cast<double>(Rows());
}

BENCHMARK(Import)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(DryRunOnly)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Dir());
}
