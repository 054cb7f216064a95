// Inside a command: writing the window's three requests and reading their
// answers and a fault, with no network and no description.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "platform/exception.h"
#include "soap/request_writer.h"
#include "soap/response_reader.h"

namespace tolumbra::bench {
namespace {

// Lookup and argument building stay outside the loop; the timing covers writing the document and
// creating and freeing its string.
void BM_WriteRequest(benchmark::State& state, std::string_view operation) {
  const WindowCall& call = WindowCallFor(operation);
  const OperationInfo& op = *contract::FindOperation(operation);
  const std::vector<ValueRef> args = call.arguments();
  ContractNamespaceSource ns;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string request = WriteRequest(op, args, ns);
    bytes = request.size();
    benchmark::DoNotOptimize(request);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Reads an answer into fresh result and in/out values, as each call does.
template <typename Result>
void ReadInto(std::string_view body, const OperationInfo& op, const std::vector<ValueRef>& argsIn) {
  Result result{};
  int32_t status = 0;
  std::u16string statusmessage;
  // Works on a copy of the list, so the answer lands in the locals and the shared values keep
  // their contents for the next iteration.
  std::vector<ValueRef> args = argsIn;
  // Counting from the end fits all three calls, whose lists have 3, 4 and 8 entries but share the
  // same last two.
  args[args.size() - 2] = &status;
  args[args.size() - 1] = &statusmessage;
  ReadResponse(body, op, &result, args);
  benchmark::DoNotOptimize(result);
  benchmark::DoNotOptimize(status);
}

void BM_ReadResponse(benchmark::State& state, std::string_view operation) {
  const WindowCall& call = WindowCallFor(operation);
  const OperationInfo& op = *contract::FindOperation(operation);
  const std::vector<ValueRef> args = call.arguments();
  // Read once before the loop, so file access is not timed.
  const std::string body = DataFile(std::string(operation) + ".xml");
  for (auto _ : state) {
    // ReadInto must be given the C++ type that matches the operation's declared result, so the
    // type is chosen from the contract. Any other type ends the benchmark with an error.
    switch (op.resultType) {
      case XsType::Long: ReadInto<int64_t>(body, op, args); break;
      case XsType::ArrayOfInt: ReadInto<ArrayOfInt>(body, op, args); break;
      case XsType::ArrayOfLong: ReadInto<ArrayOfLong>(body, op, args); break;
      default: state.SkipWithError("unexpected result type"); return;
    }
  }
  state.counters["bytes"] = static_cast<double>(body.size());
}

// An answer whose result items all refer to values beside the response
// element (multi-reference form), n of each: the cost per reference must
// stay flat as n grows.
std::string HrefAnswer(int n) {
  std::string items, values;
  for (int i = 0; i < n; ++i) {
    // References run opposite to the values: for n = 3 the items point to id2, id1, id0 while the
    // values follow as id0, id1, id2. A reader cannot pair them by position and has to look each
    // one up.
    items += "<int href=\"#id" + std::to_string(n - 1 - i) + "\"/>";
    values += "<multiRef id=\"id" + std::to_string(i) + "\">" + std::to_string(i % 11) + "</multiRef>";
  }
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<GetStatusByApikeyResponse><GetStatusByApikeyResult>" + items +
         "</GetStatusByApikeyResult><status>0</status></GetStatusByApikeyResponse>" + values +
         "</soap:Body></soap:Envelope>";
}

void BM_ReadHrefAnswer(benchmark::State& state) {
  const WindowCall& call = WindowCallFor("GetStatusByApikey");
  const OperationInfo& op = *contract::FindOperation(call.operation);
  const std::vector<ValueRef> args = call.arguments();
  const std::string body = HrefAnswer(static_cast<int>(state.range(0)));
  // The document is built before the loop, so only reading it and resolving its references is
  // timed.
  for (auto _ : state) ReadInto<ArrayOfInt>(body, op, args);
  state.counters["bytes"] = static_cast<double>(body.size());
  state.counters["references"] = static_cast<double>(state.range(0));
}

void BM_ReadFault(benchmark::State& state) {
  const WindowCall& call = WindowCallFor("SendSimpleByApikey");
  const OperationInfo& op = *contract::FindOperation(call.operation);
  const std::vector<ValueRef> args = call.arguments();
  const std::string body = DataFile("fault.xml");
  // The exception is the expected outcome here, so the cost of throwing and catching it is part of
  // the figure.
  for (auto _ : state) {
    try {
      ReadInto<ArrayOfLong>(body, op, args);
      // A normal return means the answer was not taken as a fault; the benchmark is marked as
      // failed and left at once.
      state.SkipWithError("the fault was not raised");
      return;
    } catch (const ERemotableException& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
  state.counters["bytes"] = static_cast<double>(body.size());
}

void RegisterAll() {
  for (const WindowCall& call : WindowCalls()) {
    benchmark::RegisterBenchmark(("write/" + std::string(call.operation)).c_str(), BM_WriteRequest,
                                 call.operation)
        ->Unit(benchmark::kMicrosecond);
  }
  // A separate loop registers all the reads after all the writes, which keeps each group together
  // in the report.
  for (const WindowCall& call : WindowCalls()) {
    benchmark::RegisterBenchmark(("read/" + std::string(call.operation)).c_str(), BM_ReadResponse,
                                 call.operation)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("read/fault", BM_ReadFault)->Unit(benchmark::kMicrosecond);
  // The sizes are 16 times apart, so with a flat cost per reference the larger run should take
  // about 16 times as long.
  benchmark::RegisterBenchmark("read/href", BM_ReadHrefAnswer)
      ->Arg(10000)
      ->Arg(160000)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace tolumbra::bench

int main(int argc, char** argv) {
  // Registration has to come first, because RunBenchmarks runs what is registered by then.
  tolumbra::bench::RegisterAll();
  return tolumbra::bench::RunBenchmarks(argc, argv);
}
