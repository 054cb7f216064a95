// Whole commands against a fast loopback server (--server=URL), each against
// its floor: a plain libcurl program doing the same exchanges on fresh
// connections with the same bytes and no XML work. Also the large bodies: a
// 1 MiB message sent and a 1 MiB answer read, with their peak memory.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "bench_support.h"
#include "contract/contract.h"
#include "contract/settings.h"
#include "service/service_proxy.h"
#include "soap/request_writer.h"

namespace tolumbra::bench {
namespace {

constexpr int kPairs = 1000;  // a ratio steady to about a hundredth from run to run
constexpr int kWarmPairs = 20;
constexpr int kLargeRepetitions = 30;
constexpr size_t kLargeSize = size_t{1} << 20;

std::string DescriptionUrl() { return ServerUrl() + "/soap/v1.asmx?wsdl"; }
std::string EndpointUrl() { return ServerUrl() + "/soap/v1.asmx"; }
// Answers every POST with the 1 MiB answer of GetStatusByApikey.
std::string LargeAnswerUrl() { return ServerUrl() + "/large/v1.asmx"; }

// ---- the floor: libcurl alone

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One exchange on a fresh handle (so a fresh connection), closed at its end.
std::string Exchange(const std::string& url, const std::vector<std::string>& headerLines,
                     const std::string* body) {
  std::unique_ptr<CURL, EasyFree> h(curl_easy_init());
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const std::string& line : headerLines) headers.reset(curl_slist_append(headers.release(), line.c_str()));
  std::string response;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, "Tolumbra SOAP 1.2");
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
  if (body) {
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body->data());
  }
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &response);
  const CURLcode code = curl_easy_perform(h.get());
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK || status != 200) throw std::runtime_error(std::string("floor exchange failed: ") + curl_easy_strerror(code));
  return response;
}

std::vector<std::string> PostHeaders(std::string_view operation, bool charset) {
  return {"Accept:", "Expect:", "SOAPAction: \"" + contract::DefaultAction(operation) + "\"",
          charset ? "Content-Type: text/xml; charset=\"utf-8\"" : "Content-Type: text/xml"};
}

void Skip(benchmark::State& state, const std::exception& e) {
  state.SkipWithError(e.what());
}

// One floor exchange set: the GET on a fresh connection closed after it (in
// description mode), then the POST on another fresh connection.
struct Floor {
  std::string request;
  std::vector<std::string> getHeaders{"Accept: */*"};
  std::vector<std::string> postHeaders;
  std::string descriptionUrl = DescriptionUrl(), endpointUrl = EndpointUrl();
  bool description;

  Floor(std::string_view operation, bool descriptionMode)
      : request(RequestBytes(WindowCallFor(operation))),
        postHeaders(PostHeaders(operation, descriptionMode)),
        description(descriptionMode) {}

  void Run() const {
    if (description) benchmark::DoNotOptimize(Exchange(descriptionUrl, getHeaders, nullptr));
    benchmark::DoNotOptimize(Exchange(endpointUrl, postHeaders, &request));
  }
};

// What a window command does (description mode), or the same call on a
// direct-mode proxy: a fresh proxy, one call.
void RunProxy(const WindowCall& call, bool description, const std::string& endpointUrl) {
  std::shared_ptr<v1Soap> service = description ? CreateServiceProxy(true) : CreateServiceProxy(false, endpointUrl);
  benchmark::DoNotOptimize(call.call(*service));
}

// Floor and proxy alternate, each first in turn, so both meet the same
// moments of a machine that others share; the figures are counters.
void BM_Command(benchmark::State& state, std::string_view operation, bool description) {
  const WindowCall& call = WindowCallFor(operation);
  const Floor floor(operation, description);
  const std::string endpointUrl = EndpointUrl();
  std::vector<double> floorUs, proxyUs;
  auto timed = [](auto&& work, std::vector<double>& into, bool keep) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    if (keep) into.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  };
  try {
    for (auto _ : state) {
      for (int i = 0; i < kWarmPairs + kPairs; ++i) {
        const bool keep = i >= kWarmPairs;
        auto runFloor = [&] { timed([&] { floor.Run(); }, floorUs, keep); };
        auto runProxy = [&] { timed([&] { RunProxy(call, description, endpointUrl); }, proxyUs, keep); };
        if (i % 2 == 0) {
          runFloor();
          runProxy();
        } else {
          runProxy();
          runFloor();
        }
      }
    }
  } catch (const std::exception& e) {
    Skip(state, e);
    return;
  }
  state.counters["floor_median_us"] = Median(floorUs);
  state.counters["floor_p90_us"] = P90(floorUs);
  state.counters["proxy_median_us"] = Median(proxyUs);
  state.counters["proxy_p90_us"] = P90(proxyUs);
  state.counters["ratio"] = Median(proxyUs) / Median(floorUs);
  state.counters["pairs"] = kPairs;
}

// ---- large bodies

// About 1 MiB of UTF-8 message text, Persian and Latin mixed, lines ended
// with a carriage return as the window ends them.
const std::u16string& LargeMessage() {
  static const std::u16string text = [] {
    const std::u16string line = u"سلام، این یک پیام طولانی است. A long message line, 0123456789.\r";
    size_t utf8PerLine = 0;
    for (char16_t c : line) utf8PerLine += c < 0x80 ? 1 : 2;
    std::u16string t;
    for (size_t bytes = 0; bytes + utf8PerLine <= kLargeSize; bytes += utf8PerLine) t += line;
    return t;
  }();
  return text;
}

int64_t SendLarge() {
  std::shared_ptr<v1Soap> service = CreateServiceProxy(false, EndpointUrl());
  int32_t status = 0;
  std::u16string text;
  const ArrayOfLong ids =
      service->SendSimpleByApikey(u"5A6F4B2C3D1E0F9A8B7C6D5E4F3A2B1C0D9E8F7A", u"10004346",
                                  LargeMessage(), {u"09123456789"}, 0, 1, status, text);
  return status + static_cast<int64_t>(ids.size());
}

int64_t ReadLarge() {
  std::shared_ptr<v1Soap> service = CreateServiceProxy(false, LargeAnswerUrl());
  int32_t status = 0;
  std::u16string text;
  const ArrayOfInt states = service->GetStatusByApikey(u"5A6F4B2C3D1E0F9A8B7C6D5E4F3A2B1C0D9E8F7A",
                                                       {1234567890}, status, text);
  if (states.size() < 1000) throw std::runtime_error("the large answer was not read");
  return status + static_cast<int64_t>(states.size());
}

void WarmUp() { WindowCallFor("RemainCreditByApiKey").call(*CreateServiceProxy(false, EndpointUrl())); }
void SendLargeOnce() { benchmark::DoNotOptimize(SendLarge()); }
void ReadLargeOnce() { benchmark::DoNotOptimize(ReadLarge()); }

void BM_Large(benchmark::State& state, bool send) {
  try {
    for (auto _ : state) benchmark::DoNotOptimize(send ? SendLarge() : ReadLarge());
  } catch (const std::exception& e) {
    Skip(state, e);
  }
}

void BM_LargeFloor(benchmark::State& state, bool send) {
  // The same bytes the proxy sends: the large request written once.
  static const std::string largeRequest = [] {
    const WindowCall& call = WindowCallFor("SendSimpleByApikey");
    std::vector<ValueRef> args = call.arguments();
    std::u16string message = LargeMessage();
    args[2] = &message;
    ContractNamespaceSource ns;
    return WriteRequest(*contract::FindOperation(call.operation), args, ns);
  }();
  const std::string statusRequest = RequestBytes(WindowCallFor("GetStatusByApikey"));
  try {
    for (auto _ : state) {
      if (send)
        benchmark::DoNotOptimize(Exchange(EndpointUrl(), PostHeaders("SendSimpleByApikey", false), &largeRequest));
      else
        benchmark::DoNotOptimize(Exchange(LargeAnswerUrl(), PostHeaders("GetStatusByApikey", false), &statusRequest));
    }
  } catch (const std::exception& e) {
    Skip(state, e);
  }
}

void BM_LargePeak(benchmark::State& state, const char* work) {
  long rise = -1;
  for (auto _ : state) rise = PeakRssRise(work);
  if (rise < 0) state.SkipWithError("the measuring child failed");
  state.counters["peak_rise_KiB"] = static_cast<double>(rise);
}

void RegisterAll() {
  for (const bool description : {true, false}) {
    for (const WindowCall& call : WindowCalls()) {
      const std::string name = std::string("command/") + (description ? "description/" : "direct/") +
                               std::string(call.operation);
      benchmark::RegisterBenchmark(name.c_str(), BM_Command, call.operation, description)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  AsRepetitions(benchmark::RegisterBenchmark("large/send-1MiB/floor", BM_LargeFloor, true), kLargeRepetitions);
  AsRepetitions(benchmark::RegisterBenchmark("large/send-1MiB/proxy", BM_Large, true), kLargeRepetitions);
  AsRepetitions(benchmark::RegisterBenchmark("large/read-1MiB/floor", BM_LargeFloor, false), kLargeRepetitions);
  AsRepetitions(benchmark::RegisterBenchmark("large/read-1MiB/proxy", BM_Large, false), kLargeRepetitions);
  RegisterPeakWork("send-1MiB", WarmUp, SendLargeOnce);
  RegisterPeakWork("read-1MiB", WarmUp, ReadLargeOnce);
  benchmark::RegisterBenchmark("large/send-1MiB/peak", BM_LargePeak, "send-1MiB")->Iterations(1);
  benchmark::RegisterBenchmark("large/read-1MiB/peak", BM_LargePeak, "read-1MiB")->Iterations(1);
}

}  // namespace
}  // namespace tolumbra::bench

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  tolumbra::bench::RegisterAll();
  if (!tolumbra::bench::Initialize(&argc, argv)) return 1;
  if (tolumbra::bench::ServerUrl().empty()) {
    std::fprintf(stderr, "command_bench: --server=http://127.0.0.1:PORT is required (see scripts/bench)\n");
    return 2;
  }
  tolumbra::Settings::Instance().SetServiceUrl(tolumbra::bench::ServerUrl());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
