#pragma once

// What the benchmark programs share: the documents, the window's three calls
// with the arguments the window passes, the loopback server's address, and
// small measuring helpers.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contract/contract.h"

namespace tolumbra::bench {

std::string ReadFile(const std::string& path);
// A file of bench/data.
std::string DataFile(std::string_view name);
// The realistic description of the service (about 30 KB).
std::string DescriptionPath();

// The loopback server the network benchmarks talk to, from --server=URL
// (scheme, host and port, no path); empty when none was given.
const std::string& ServerUrl();
// Takes --server=URL out of the arguments, then hands the rest to the
// benchmark library. Returns false when the library refused them.
bool Initialize(int* argc, char** argv);
// Initialize, then every registered benchmark: the whole of a plain program.
int RunBenchmarks(int argc, char** argv);

// One of the window's three commands: its operation and a call of it on a
// proxy with the values the window would pass.
struct WindowCall {
  std::string_view operation;
  // Calls the operation on `service`; returns a value derived from the answer
  // so the optimiser keeps the call.
  int64_t (*call)(v1Soap& service);
  // The arguments of the call as the request writer takes them.
  std::vector<ValueRef> (*arguments)();
};
const std::vector<WindowCall>& WindowCalls();
const WindowCall& WindowCallFor(std::string_view operation);

// The request document the proxy writes for `call`, in description mode
// against the realistic description (its namespace is the contract's).
std::string RequestBytes(const WindowCall& call);

// Median and 90th percentile of repetitions, as benchmark statistics.
double Median(const std::vector<double>& v);
double P90(const std::vector<double>& v);
// Registers both on a benchmark run as single timed repetitions.
void AsRepetitions(benchmark::internal::Benchmark* b, int repetitions);

// Resident memory of this process now, and its peak so far, in KiB.
long CurrentRssKiB();
long PeakRssKiB();

// Peak memory of one piece of work, measured in a fresh process (this program
// started again), so nothing earlier in this run counts. Register the work by
// name before Initialize; PeakRssRise then runs the child and returns how far
// its peak resident memory rose above what it had just before `work` (KiB), or
// -1 when the child failed. `warmUp` runs first, outside the measurement.
void RegisterPeakWork(std::string name, void (*warmUp)(), void (*work)());
long PeakRssRise(const std::string& name);

// Runs this program again with `args` and returns the number it prints on
// standard output, or -1 when it fails. With `firstOutput`, the moment its
// output began to arrive.
long RunSelf(const std::vector<std::string>& args,
             std::chrono::steady_clock::time_point* firstOutput = nullptr);

}  // namespace tolumbra::bench
