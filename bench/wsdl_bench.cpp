// Inside a command: loading the service description and the three lookups a
// call makes in it (operation namespace, SOAP action, endpoint), for the
// realistic description and for one a hundred times larger, parsed and with
// the model kept for equal bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_support.h"
#include "wsdl/description_model.h"
#include "wsdl/parsed_descriptions.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"

namespace tolumbra::bench {
namespace {

// Counts the original too: the loop below makes copies 1 to 99, and the original is the hundredth.
constexpr int kLargeFactor = 100;

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty, since an empty string matches at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The realistic description with 99 renamed copies of everything inside its
// root placed before the original: same lookups, a hundred times the bytes.
std::string LargeDescription(const std::string& realistic) {
  // The '>' is looked for from the root tag onward, so that of an XML declaration before it is not
  // taken. `open` is the first position inside the root.
  const size_t open = realistic.find('>', realistic.find("<wsdl:definitions")) + 1;
  const size_t close = realistic.rfind("</wsdl:definitions>");
  const std::string inner = realistic.substr(open, close - open);
  std::string copies;
  for (int i = 1; i < kLargeFactor; ++i) {
    std::string copy = inner;
    // Copy 7 turns "v1Soap" into "c7v1Soap", both where a quoted value starts with it and where it
    // follows tns:. Changing both keeps a copy's references pointing into that copy, and leaves
    // the plain v1 names to the original.
    const std::string mark = std::string(1, 'c').append(std::to_string(i));
    ReplaceAll(copy, "\"v1", "\"" + mark + "v1");
    ReplaceAll(copy, "tns:v1", "tns:" + mark + "v1");
    copies += copy;
  }
  // The tail from `open` holds the original contents and the closing root tag, so the result still
  // has a single root.
  return realistic.substr(0, open) + copies + realistic.substr(open);
}

// The members are initialized in the order declared, and each of the first three is made from the
// one before it. Reordering them would read a string not yet built.
struct Descriptions {
  std::string realisticPath = DescriptionPath();
  std::string realistic = ReadFile(realisticPath);
  std::string large = LargeDescription(realistic);
  std::string largePath;

  Descriptions() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/tolumbra-wsdl-bench-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("no temporary directory");
    largePath = std::string(dir) + "/large.wsdl";
    // The unnamed stream closes at the end of this statement, so the file is complete before a
    // benchmark loads it.
    std::ofstream(largePath, std::ios::binary) << large;
  }
  ~Descriptions() { std::filesystem::remove_all(std::filesystem::path(largePath).parent_path()); }
};

// Built at the first call and shared by all the benchmarks; the temporary folder goes at normal
// exit. The benchmarks call it before their timed loops, so building the large text is not
// measured.
Descriptions& Docs() {
  static Descriptions docs;
  return docs;
}

// What one call in description mode asks of a fresh proxy's description:
// parsed each time (the process's parsed descriptions emptied first), or, as
// for every command after the first, read and found equal to the bytes of
// the kept model.
void BM_LoadAndLookups(benchmark::State& state, bool large, bool reused) {
  const std::string& path = large ? Docs().largePath : Docs().realisticPath;
  const size_t bytes = (large ? Docs().large : Docs().realistic).size();
  constexpr std::string_view operation = "SendSimpleByApikey";
  for (auto _ : state) {
    if (!reused) wsdl::ParsedDescriptions::Process().Clear();
    TWSDLItems items;
    items.SetLocation(path);
    items.SetService("v1");
    items.SetPort("v1Soap");
    items.View().Operation = std::string(operation);
    std::u16string ns = LookupOperationNamespace(items, operation);
    std::string action = LookupSoapAction(items, operation);
    std::string endpoint = LookupEndpoint(items);
    benchmark::DoNotOptimize(ns);
    benchmark::DoNotOptimize(action);
    benchmark::DoNotOptimize(endpoint);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["us_per_KiB"] = benchmark::Counter(
      static_cast<double>(bytes) / 1024.0, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// The parse alone, from bytes already in memory.
void BM_Parse(benchmark::State& state, bool large) {
  const std::string& bytes = large ? Docs().large : Docs().realistic;
  for (auto _ : state) {
    // The model is destroyed inside the loop, so the time includes releasing it.
    wsdl::DescriptionModel model = wsdl::DescriptionModel::Parse(bytes);
    benchmark::DoNotOptimize(model);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["us_per_KiB"] = benchmark::Counter(
      static_cast<double>(bytes.size()) / 1024.0, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void RegisterAll() {
  benchmark::RegisterBenchmark("description/load+lookups/realistic", BM_LoadAndLookups, false, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("description/load+lookups/x100", BM_LoadAndLookups, true, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("description/load+lookups-reused/realistic", BM_LoadAndLookups, false, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("description/load+lookups-reused/x100", BM_LoadAndLookups, true, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("description/parse/realistic", BM_Parse, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("description/parse/x100", BM_Parse, true)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace
}  // namespace tolumbra::bench

int main(int argc, char** argv) {
  tolumbra::bench::RegisterAll();
  return tolumbra::bench::RunBenchmarks(argc, argv);
}
