/*
 * Gives the benchmark programs their shared proxy calls, argument lists, command line handling,
 * statistics and memory figures. Initialize takes out the server flag and stores its address
 * first, and only then looks for the flag that turns the process into a measuring child. Such a
 * child runs one piece of registered work, prints a number and exits without reaching the
 * benchmark library. PeakRssRise starts it through RunSelf, which reads that number from a pipe.
 * Work must be registered before Initialize, because the child looks it up by name in its own
 * list.
 */
#include "bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <stdexcept>

#include "soap/request_writer.h"

namespace tolumbra::bench {

namespace {

[[noreturn]] void RunPeakChild(const std::string& name);

// A function-local static, so it is built on first use. Initialize writes it and ServerUrl hands
// it out read-only.
std::string& ServerSetting() {
  static std::string url;
  return url;
}

// What the window passes: the fields trimmed and converted, the message lines
// ended with a carriage return, one receiver, send now (0), normal mode (1).
const std::u16string kApiKey = u"5A39F383ED8FA168F2E7A6701239CF0CEF45F9D5";
const std::u16string kSender = u"10004346";
const std::u16string kMessage = u"سلام، این یک پیام آزمایشی است.\rHello from the window.\r";
const ArrayOfString kReceptor{u"09123456789"};
const ArrayOfLong kMessageId{1234567890};

// The argument lists hold pointers into one object of this type, so it has to outlive them; the
// static in Values sees to that.
struct CallValues {
  std::u16string apikey = kApiKey, sender = kSender, message = kMessage;
  ArrayOfString receptor = kReceptor;
  ArrayOfLong messageid = kMessageId;
  int64_t unixdate = 0;
  int32_t msgmode = 1;
  int32_t status = 0;
  std::u16string statusmessage;
};

CallValues& Values() {
  static CallValues values;
  return values;
}

// Adds up all the outputs so the returned number depends on each: status 0, one id and an empty
// text give 1.
int64_t CallSend(v1Soap& s) {
  int32_t status = 0;
  std::u16string text;
  const ArrayOfLong ids = s.SendSimpleByApikey(kApiKey, kSender, kMessage, kReceptor, 0, 1, status, text);
  return status + static_cast<int64_t>(ids.size()) + static_cast<int64_t>(text.size());
}

int64_t CallStatus(v1Soap& s) {
  int32_t status = 0;
  std::u16string text;
  const ArrayOfInt states = s.GetStatusByApikey(kApiKey, kMessageId, status, text);
  return status + static_cast<int64_t>(states.size()) + static_cast<int64_t>(text.size());
}

int64_t CallCredit(v1Soap& s) {
  int32_t status = 0;
  std::u16string text;
  return s.RemainCreditByApiKey(kApiKey, status, text) + status + static_cast<int64_t>(text.size());
}

// The order is relied on elsewhere: the message sits at index 2, and status and statusmessage are
// the last two entries, as in the other two lists. Callers swap those entries by position.
std::vector<ValueRef> SendArguments() {
  CallValues& v = Values();
  return {&v.apikey, &v.sender, &v.message, &v.receptor, &v.unixdate, &v.msgmode, &v.status,
          &v.statusmessage};
}

std::vector<ValueRef> StatusArguments() {
  CallValues& v = Values();
  return {&v.apikey, &v.messageid, &v.status, &v.statusmessage};
}

std::vector<ValueRef> CreditArguments() {
  CallValues& v = Values();
  return {&v.apikey, &v.status, &v.statusmessage};
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string DataFile(std::string_view name) {
  return ReadFile(std::string(TOLUMBRA_BENCH_DATA) + "/" + std::string(name));
}

std::string DescriptionPath() { return std::string(TOLUMBRA_WSDL_DATA) + "/v1.wsdl"; }

const std::string& ServerUrl() { return ServerSetting(); }

bool Initialize(int* argc, char** argv) {
  int kept = 1;
  // Compacts argv in place, with kept trailing i: {prog, --server=U, --x} becomes {prog, --x} and
  // a count of 2. When the flag is repeated, the last one wins.
  for (int i = 1; i < *argc; ++i) {
    constexpr std::string_view kFlag = "--server=";
    if (std::string_view(argv[i]).substr(0, kFlag.size()) == kFlag) {
      ServerSetting() = argv[i] + kFlag.size();
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  // kept never exceeds the original count, so this writes at most to the slot that already held
  // the terminating null.
  argv[kept] = nullptr;
  // A second pass, so the server address is stored wherever the two flags stood. RunPeakChild does
  // not return.
  for (int i = 1; i < *argc; ++i) {
    constexpr std::string_view kChild = "--peak-child=";
    if (std::string_view(argv[i]).substr(0, kChild.size()) == kChild)
      RunPeakChild(std::string(argv[i] + kChild.size()));
  }
  // The server flag has to be gone by now, or the library would report it as unrecognized.
  benchmark::Initialize(argc, argv);
  return !benchmark::ReportUnrecognizedArguments(*argc, argv);
}

int RunBenchmarks(int argc, char** argv) {
  if (!Initialize(&argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

const std::vector<WindowCall>& WindowCalls() {
  static const std::vector<WindowCall> calls{
      {"RemainCreditByApiKey", &CallCredit, &CreditArguments},
      {"GetStatusByApikey", &CallStatus, &StatusArguments},
      {"SendSimpleByApikey", &CallSend, &SendArguments},
  };
  return calls;
}

const WindowCall& WindowCallFor(std::string_view operation) {
  // The returned reference points into the static list, so it stays valid while the program runs.
  for (const WindowCall& c : WindowCalls())
    if (c.operation == operation) return c;
  throw std::runtime_error("no window call " + std::string(operation));
}

std::string RequestBytes(const WindowCall& call) {
  const OperationInfo* op = contract::FindOperation(call.operation);
  if (!op) throw std::runtime_error("unknown operation");
  const std::vector<ValueRef> args = call.arguments();
  ContractNamespaceSource ns;
  return WriteRequest(*op, args, ns);
}

double Median(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> s(v);
  std::sort(s.begin(), s.end());
  const size_t n = s.size();
  // An even count averages the two middle values: {1, 2, 3, 10} gives 2.5.
  return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

double P90(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> s(v);
  std::sort(s.begin(), s.end());
  // Nearest rank.
  const size_t rank = static_cast<size_t>(std::ceil(0.9 * static_cast<double>(s.size())));
  // 15 values give 13.5, rounded up to rank 14, which is index 13. The lower bound of 1 keeps the
  // subtraction from wrapping below zero.
  return s[std::max<size_t>(rank, 1) - 1];
}

void AsRepetitions(benchmark::internal::Benchmark* b, int repetitions) {
  // One iteration per repetition makes every sample a single run, so the percentile is taken over
  // runs and not over averages. Real time also counts the waiting that CPU time leaves out.
  b->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("p90", P90)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

long CurrentRssKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  // statm counts pages; with 4096-byte pages the factor is 4.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports this field in KiB already, so it needs no conversion.
  return usage.ru_maxrss;
}

namespace {

struct PeakWork {
  std::string name;
  void (*warmUp)();
  void (*work)();
};

std::vector<PeakWork>& PeakWorks() {
  static std::vector<PeakWork> works;
  return works;
}

// Returns -1 when the file cannot be opened or no line carries the field.
long StatusFieldKiB(const char* field) {
  long value = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
      // The colon test rejects longer field names that merely begin with the wanted one.
      if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
        value = std::strtol(line + n + 1, nullptr, 10);
        break;
      }
    }
    std::fclose(f);
  }
  return value;
}

// The child's side: prints the rise and ends without running the benchmarks.
[[noreturn]] void RunPeakChild(const std::string& name) {
  // Stays -1 when no registered work has this name, which makes the child exit with 1.
  long rise = -1;
  for (const PeakWork& w : PeakWorks()) {
    if (w.name != name) continue;
    try {
      if (w.warmUp) w.warmUp();
      // Restart the high-water mark at what is resident now, when the kernel
      // allows it; the rise is taken from here either way.
      if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
      }
      const long before = StatusFieldKiB("VmRSS");
      w.work();
      // Peak minus starting level: 21500 after a start of 20000 gives 1500, even if the work has
      // freed its memory by now.
      rise = StatusFieldKiB("VmHWM") - before;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      rise = -1;
    }
  }
  std::printf("%ld\n", rise);
  std::fflush(stdout);
  // _exit skips static destructors and stdio flushing, hence the explicit flush just before.
  _exit(rise >= 0 ? 0 : 1);
}

}  // namespace

void RegisterPeakWork(std::string name, void (*warmUp)(), void (*work)()) {
  PeakWorks().push_back({std::move(name), warmUp, work});
}

long PeakRssRise(const std::string& name) {
  // The child is a new process with its own empty setting, so the server address has to be passed
  // along.
  return RunSelf({"--peak-child=" + name, "--server=" + ServerUrl()});
}

long RunSelf(const std::vector<std::string>& args, std::chrono::steady_clock::time_point* firstOutput) {
  // These pointers borrow the strings in args, which stay alive until execv has taken its copy.
  std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent has to drop its own write end, or read would never report end of file once the
  // child is done.
  close(fds[1]);
  std::string out;
  char buffer[64];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    if (firstOutput && out.empty()) *firstOutput = std::chrono::steady_clock::now();
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained; a child blocked on a full pipe could not exit.
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace tolumbra::bench
