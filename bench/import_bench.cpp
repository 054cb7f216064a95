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
#include "campaign/exclusion.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "platform/xlsx_writer.h"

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

// Resident KiB now.
long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// An opt-out list of as many numbers as the receivers file has rows, at a
// path of over 1,000 characters: the time to read it and what the list
// holds once read (resident size with it against before it).
void ExclusionListRead(benchmark::State& state) {
  std::filesystem::path dir = Dir();
  while (dir.string().size() < 1000) dir /= std::string(100, 'd');
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "opted-out.txt").string();
  {
    std::ofstream out(path, std::ios::binary);
    char line[32];
    for (int64_t i = 0; i < Rows(); ++i) {
      std::snprintf(line, sizeof line, "0912%07lld\n", static_cast<long long>(i));
      out << line;
    }
  }
  const tolumbra::phone::NumberReader reader;
  long held = 0;
  for (auto _ : state) {
    const long before = ResidentKiB();
    ExclusionList list;
    list.Add(path, reader);
    held = ResidentKiB() - before;
    if (static_cast<int64_t>(list.Size()) != Rows()) state.SkipWithError("numbers missing");
  }
  state.counters["numbers"] = static_cast<double>(Rows());
  state.counters["path_chars"] = static_cast<double>(path.size());
  state.counters["held_MiB"] = static_cast<double>(held) / 1024;
}
// The same receivers as a workbook's sheet, numbers stored as numbers as a
// spreadsheet keeps them: the dry run's time, and how much larger the
// resident size is after it than before (the sheet is streamed, never held).
void WorkbookDryRun(benchmark::State& state) {
  const std::string book = (Dir() / "receivers.xlsx").string();
  if (!std::filesystem::exists(book)) {
    tolumbra::xlsx::Writer writer(book);
    writer.WriteHeader({"receiver", "name"});
    for (int64_t i = 0; i < Rows(); ++i)
      writer.WriteRow({9120000000.0 + static_cast<double>(i),
                       "Sara " + std::to_string(i % 1000)});
    writer.Close();
  }
  long grew = 0;
  for (auto _ : state) {
    const long before = ResidentKiB();
    const ImportResult r = DryRun(book, Settings(), Options(), [](const BadRow&) {});
    grew = ResidentKiB() - before;
    if (r.bad != 0 || r.parts != Rows()) state.SkipWithError("unexpected counts");
  }
  state.counters["rows"] = static_cast<double>(Rows());
  state.counters["grew_MiB"] = static_cast<double>(grew) / 1024;
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(book)) / (1 << 20);
}

BENCHMARK(Import)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
// Once: a second list would reuse the heap the first gave back.
BENCHMARK(ExclusionListRead)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(DryRunOnly)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(WorkbookDryRun)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Dir());
}
