// Cost of reading the service description for one call: loading it (parse
// into the compact model) and the three lookups, for the service's own
// description (~32 KB) and for one a hundred times larger, against the plain
// tree parse of the same bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/xml_document.h"
#include "wsdl/description_model.h"
#include "wsdl/description_search.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"

namespace {

using namespace tolumbra;

std::string ReadV1() {
  const std::filesystem::path path = std::filesystem::path(TOLUMBRA_WSDL_DATA) / "v1.wsdl";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The types and messages repeated until the description is `factor` times
// its size; one service, one set of bindings.
std::string Enlarged(const std::string& v1, int factor) {
  const size_t begin = v1.find("  <wsdl:types>");
  const size_t end = v1.find("  <wsdl:portType");
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("unexpected v1.wsdl");
  const std::string block = v1.substr(begin, end - begin);
  std::string text = v1.substr(0, end);
  while (text.size() + (v1.size() - end) < v1.size() * static_cast<size_t>(factor)) text += block;
  text += v1.substr(end);
  return text;
}

const std::string& V1() {
  static const std::string text = ReadV1();
  return text;
}

const std::string& Large() {
  static const std::string text = Enlarged(V1(), 100);
  return text;
}

// A scratch file for the loads from a location.
class ScratchFile final {
 public:
  explicit ScratchFile(const std::string& bytes)
      : path_((std::filesystem::temp_directory_path() /
               ("tolumbra-wsdl-bench-" + std::to_string(::getpid()) + "-" + std::to_string(bytes.size()) + ".wsdl"))
                  .string()) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

// What one call asks of a description held in memory.
void LookUpInMemory(benchmark::State& state, const std::string& bytes) {
  TStreamLoader loader;  // never used: the description imports nothing
  for (auto _ : state) {
    const wsdl::DescriptionModel model = wsdl::DescriptionModel::Parse(bytes);
    wsdl::DescriptionSearch search(loader, model, "memory");
    const std::string binding = search.FindPortBinding("v1", "v1Soap");
    auto forNamespace = search.FindBindingOperation(binding, "SendSimpleByApikey");
    auto forAction = search.FindBindingOperation(binding, "SendSimpleByApikey");
    std::string endpoint = search.FindEndpoint("v1", "v1Soap");
    benchmark::DoNotOptimize(forNamespace);
    benchmark::DoNotOptimize(forAction);
    benchmark::DoNotOptimize(endpoint);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The same through the holder, as the proxy does it: read the file, parse, look up.
void LoadAndLookUpFromFile(benchmark::State& state, const std::string& bytes) {
  const ScratchFile file(bytes);
  for (auto _ : state) {
    TWSDLItems items;
    items.SetLocation(file.Path());
    items.SetService("v1");
    items.SetPort("v1Soap");
    std::u16string ns = LookupOperationNamespace(items, "SendSimpleByApikey");
    std::string action = LookupSoapAction(items, "SendSimpleByApikey");
    std::string endpoint = LookupEndpoint(items);
    benchmark::DoNotOptimize(ns);
    benchmark::DoNotOptimize(action);
    benchmark::DoNotOptimize(endpoint);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void TreeParse(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    xml::Document document = xml::Document::Parse(bytes);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_LookUpInMemory_V1(benchmark::State& state) { LookUpInMemory(state, V1()); }
void BM_LookUpInMemory_Large(benchmark::State& state) { LookUpInMemory(state, Large()); }
void BM_LoadAndLookUpFromFile_V1(benchmark::State& state) { LoadAndLookUpFromFile(state, V1()); }
void BM_LoadAndLookUpFromFile_Large(benchmark::State& state) { LoadAndLookUpFromFile(state, Large()); }
void BM_TreeParseOnly_V1(benchmark::State& state) { TreeParse(state, V1()); }
void BM_TreeParseOnly_Large(benchmark::State& state) { TreeParse(state, Large()); }

BENCHMARK(BM_LookUpInMemory_V1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookUpInMemory_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndLookUpFromFile_V1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndLookUpFromFile_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeParseOnly_V1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeParseOnly_Large)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
