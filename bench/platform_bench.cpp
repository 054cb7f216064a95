// The platform pieces a campaign's import leans on: reading a receiver's
// number with libphonenumber, and reading a receivers file with the CSV
// reader (its time per row, and its peak memory for a file of a million rows
// and for files made to exhaust it: a quoted field that never closes, and
// one line of 100 MiB); and writing and reading an Excel workbook of a
// million rows (the reader's time per row, and the peak memory of each).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/phone_number.h"
#include "platform/xlsx_reader.h"
#include "platform/xlsx_writer.h"

namespace tolumbra::bench {
namespace {

constexpr long kRows = 1000000;

// Receivers as files write them: national, international, with the
// international call prefix, with blanks.
std::vector<std::string> Spellings() {
  std::vector<std::string> out;
  for (int i = 0; i < 1024; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "912%07d", i * 7919 % 10000000);
    switch (i % 4) {
      case 0: out.push_back(std::string("0") + digits); break;
      case 1: out.push_back(std::string("+98") + digits); break;
      case 2: out.push_back(std::string("0098") + digits); break;
      default: out.push_back(std::string("0") + std::string(digits, 3) + " " + (digits + 3)); break;
    }
  }
  return out;
}

void BM_PhoneRead(benchmark::State& state) {
  static const phone::NumberReader reader;  // shared by the threads, as in an import
  const std::vector<std::string> numbers = Spellings();
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    const phone::ReadResult r = reader.Read(numbers[i++ % numbers.size()]);
    benchmark::DoNotOptimize(r.normalized.data());
    if (!r.ok) state.SkipWithError("a number was refused");
  }
}

std::string TempPath(const char* name) {
  return "/tmp/tolumbra-platform-bench-" + std::to_string(::getpid()) + "-" + name;
}

// A receivers file of `rows` rows (receiver and message), written through a
// small buffer.
void WriteRows(const std::string& path, long rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw Exception("cannot write " + path);
  std::fputs("receiver,message\n", f);
  for (long i = 1; i <= rows; ++i) std::fprintf(f, "0912%07ld,\"Dear customer %ld, hello\"\n", i, i);
  std::fclose(f);
}

// `head` followed by `size` zero bytes that take no room on disk.
void WriteSparse(const std::string& path, const std::string& head, off_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw Exception("cannot write " + path);
  std::fputs(head.c_str(), f);
  std::fclose(f);
  if (::truncate(path.c_str(), static_cast<off_t>(head.size()) + size) != 0)
    throw Exception("cannot extend " + path);
}

// Reads the file to its end or its first failure; returns the records read.
template <class Reader, class Record>
long ReadRecords(const std::string& path) {
  long records = 0;
  try {
    Reader reader(path);
    Record record;
    while (reader.Next(record)) ++records;
  } catch (const Exception&) {
  }
  return records;
}

long ReadThrough(const std::string& path) { return ReadRecords<csv::Reader, csv::Record>(path); }

// Reads the whole of `file()` on each iteration; every row and the header must come back.
void ReadEveryRow(benchmark::State& state, const std::string& (*file)(),
                  long (*read)(const std::string&)) {
  const std::string& path = file();
  long records = 0;
  for (auto _ : state) records = read(path);
  if (records != kRows + 1) state.SkipWithError("rows missing");
  state.counters["rows"] = static_cast<double>(kRows);
}

const std::string& RowsFile() {
  static const std::string path = [] {
    const std::string p = TempPath("rows.csv");
    WriteRows(p, kRows);
    return p;
  }();
  return path;
}

void BM_CsvRead(benchmark::State& state) { ReadEveryRow(state, RowsFile, ReadThrough); }

// The peak works run in a fresh process; each makes its file first, outside
// the measurement, and removes it at the end.
std::string peakFile;
void MakeRows() { WriteRows(peakFile = TempPath("peak-rows.csv"), kRows); }
void MakeUnclosedQuote() { WriteSparse(peakFile = TempPath("quote.csv"), "receiver\n0912\n\"", off_t{200} << 20); }
void MakeLongLine() { WriteSparse(peakFile = TempPath("line.csv"), "receiver\n0912\n", off_t{100} << 20); }
void ReadPeakFile() {
  benchmark::DoNotOptimize(ReadThrough(peakFile));
  std::remove(peakFile.c_str());
}

void BM_CsvPeak(benchmark::State& state, const char* work) {
  long rise = -1;
  for (auto _ : state) rise = PeakRssRise(work);
  if (rise < 0) state.SkipWithError("the measuring child failed");
  state.counters["peak_rise_KiB"] = static_cast<double>(rise);
}

// A workbook of `rows` rows (receiver, message, a count) and a header.
void WriteWorkbook(const std::string& path, long rows) {
  xlsx::Writer writer(path, "Receivers");
  writer.WriteHeader({"receiver", "message", "parts"});
  char receiver[16];
  for (long i = 1; i <= rows; ++i) {
    std::snprintf(receiver, sizeof receiver, "0912%07ld", i);
    writer.WriteRow({std::string(receiver), "Dear customer " + std::to_string(i) + ", hello",
                     static_cast<double>(i % 3 + 1)});
  }
  writer.Close();
}

long ReadWorkbook(const std::string& path) { return ReadRecords<xlsx::Reader, xlsx::Record>(path); }

const std::string& WorkbookFile() {
  static const std::string path = [] {
    const std::string p = TempPath("rows.xlsx");
    WriteWorkbook(p, kRows);
    return p;
  }();
  return path;
}

void BM_XlsxRead(benchmark::State& state) { ReadEveryRow(state, WorkbookFile, ReadWorkbook); }

void NoWarmUp() {}
void WriteWorkbookPeak() {
  const std::string path = TempPath("peak-rows.xlsx");
  WriteWorkbook(path, kRows);
  std::remove(path.c_str());
}
void MakeWorkbook() { WriteWorkbook(peakFile = TempPath("peak-read.xlsx"), kRows); }
void ReadWorkbookPeak() {
  benchmark::DoNotOptimize(ReadWorkbook(peakFile));
  std::remove(peakFile.c_str());
}

void RegisterAll() {
  benchmark::RegisterBenchmark("phone/read", BM_PhoneRead)->Threads(1)->Threads(4)->UseRealTime();
  benchmark::RegisterBenchmark("csv/read/1M-rows", BM_CsvRead)->Unit(benchmark::kMillisecond);
  RegisterPeakWork("csv-1M-rows", MakeRows, ReadPeakFile);
  RegisterPeakWork("csv-unclosed-quote-200MiB", MakeUnclosedQuote, ReadPeakFile);
  RegisterPeakWork("csv-line-100MiB", MakeLongLine, ReadPeakFile);
  benchmark::RegisterBenchmark("xlsx/read/1M-rows", BM_XlsxRead)->Unit(benchmark::kMillisecond);
  RegisterPeakWork("xlsx-write-1M-rows", NoWarmUp, WriteWorkbookPeak);
  RegisterPeakWork("xlsx-read-1M-rows", MakeWorkbook, ReadWorkbookPeak);
  for (const char* work : {"xlsx-write-1M-rows", "xlsx-read-1M-rows"})
    benchmark::RegisterBenchmark((std::string("xlsx/peak/") + work).c_str(), BM_CsvPeak, work)->Iterations(1);
  for (const char* work : {"csv-1M-rows", "csv-unclosed-quote-200MiB", "csv-line-100MiB"})
    benchmark::RegisterBenchmark((std::string("csv/peak/") + work).c_str(), BM_CsvPeak, work)->Iterations(1);
}

}  // namespace
}  // namespace tolumbra::bench

int main(int argc, char** argv) {
  tolumbra::bench::RegisterAll();
  const int status = tolumbra::bench::RunBenchmarks(argc, argv);
  std::remove(tolumbra::bench::TempPath("rows.csv").c_str());
  std::remove(tolumbra::bench::TempPath("rows.xlsx").c_str());
  return status;
}
