#pragma once

// The campaign tests' fixture: a sandbox in this process on loopback, the
// tool as a child process against it, and the journal and the sandbox's
// list of received messages held against each other.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/csv_reader.h"
#include "platform/sqlite_db.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/sandbox_state.h"
#include "sandbox/service_description.h"
#include "sandbox/soap_endpoint.h"
#include "support/child_process.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"
#include "support/temp_dir.h"

namespace tolumbra::cli {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;
const std::string kRecorded = "recorded";
const std::string kApiKey = "demo-key-0001";

// Turns a journal into one of version 0, whose receivers table kept every
// row's state, identifier and batch in the row itself.
constexpr std::string_view kToVersion0 =
    "UPDATE receivers SET state = state; DROP VIEW receivers; "
    "ALTER TABLE receiver_rows RENAME TO receivers; ALTER TABLE batches DROP COLUMN lines; "
    "ALTER TABLE batches DROP COLUMN row_state; ALTER TABLE batches DROP COLUMN row_reason; "
    "PRAGMA user_version = 0; ";

struct JournalRow {
  int64_t line = 0;
  std::string receiver, messageId, state, lastStatus;
};

// The tool's time zone in these tests: +03:30 all year, so that a time shown
// in the local zone differs from UTC on any machine.
constexpr const char* kToolTimeZone = "TZ=IRST-3:30";

// `t` (Unix seconds) read as UTC and written with strftime's `format`.
inline std::string FormatUtc(int64_t t, const char* format) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// `t` as the tool shows a time to a person there: "2027-03-01 09:30:00 +03:30".
inline std::string ShownTime(int64_t t) {
  return FormatUtc(t + 3 * 3600 + 1800, "%Y-%m-%d %H:%M:%S +03:30");
}

// `t` as the tool reads and writes a time on the wire: "2027-03-01T06:00:00Z".
inline std::string IsoUtc(int64_t t) { return FormatUtc(t, "%Y-%m-%dT%H:%M:%SZ"); }

inline std::string Receiver(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "0912%07d", i);
  return text;
}

// A port nothing listens on: bound, then let go.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The sandbox behind the loopback fixture server, so that a test can answer
// a POST in its place: `before` gets the POST's number (from 1) and returns
// an answer, or nullopt to let the sandbox answer.
class ScriptedService final {
 public:
  using Before = std::function<std::optional<testing::Answer>(int post)>;
  ScriptedService(sandbox::SandboxState& state, Before before)
      : endpoint_(state, std::string(testing::kServiceNamespace)), before_(std::move(before)) {
    server_.SetHandler([this](const testing::RecordedRequest& r) {
      if (r.Method() == "GET")
        return testing::Answer::Xml(testing::ServiceDescription(server_.Url("/soap/v1.asmx")));
      if (auto scripted = before_(++posts_)) return *scripted;
      sandbox::SoapAnswer answer = endpoint_.Answer(r.body, r.Header("SOAPAction").value_or(""));
      return testing::Answer::Xml(answer.body, answer.httpStatus);
    });
  }
  std::string Url() const { return server_.BaseUrl(); }
  int Posts() const { return posts_; }
  // Waits, at most `limit`, for the first POST to arrive.
  void WaitForPost(std::chrono::milliseconds limit = 20s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (posts_ == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
  }

 private:
  sandbox::SoapEndpoint endpoint_;
  Before before_;
  std::atomic<int> posts_{0};
  testing::FixtureServer server_;
};

class CampaignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_ = (dir_ / "campaign.db").string();
    receivers_ = (dir_ / "receivers.csv").string();
    StartSandbox();
  }
  void TearDown() override { server_.reset(); }

  void StartSandbox(int64_t rateLimit = 0, int64_t credit = 1'000'000'000) {
    server_.reset();
    state_ = std::make_unique<sandbox::SandboxState>();
    sandbox::AddDemoAccount(*state_, sandbox::SandboxState::SystemClock(), credit);
    state_->SetRateLimit(rateLimit);
    server_ = std::make_unique<sandbox::SandboxServer>(
        *state_, std::string(sandbox::kDefaultServiceNamespace));
    url_ = "http://127.0.0.1:" + std::to_string(server_->Start("127.0.0.1", 0));
  }

  void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  void WriteReceivers(int count, int first = 1) {
    std::ofstream out(receivers_, std::ios::binary | std::ios::trunc);
    out << "receiver\n";
    for (int i = first; i < first + count; ++i) out << Receiver(i) << '\n';
  }

  std::vector<std::string> Env() const {
    std::vector<std::string> env{"TOLUMBRA_APIKEY=" + kApiKey, "no_proxy=127.0.0.1,localhost",
                                 "NO_PROXY=127.0.0.1,localhost", "LANG=C.UTF-8", kToolTimeZone};
    // A sanitized build's children keep its options and suppressions.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
  }

  // The tool against `url` (the sandbox by default; kRecorded: no
  // --service-url, the journal's own target).
  std::unique_ptr<Child> Launch(std::vector<std::string> args, std::string url = {}) {
    std::vector<std::string> full{"--service-url", url.empty() ? url_ : url, "campaign"};
    if (url == kRecorded) full.erase(full.begin(), full.begin() + 2);
    full.insert(full.end(), args.begin(), args.end());
    return std::make_unique<Child>(TOLUMBRA_CLI_PROGRAM, full, Env(),
                                   dir_ / ("run" + std::to_string(runs_++)));
  }
  ChildResult Run(std::vector<std::string> args, std::string url = {}) {
    ChildResult r = Launch(std::move(args), std::move(url))->Wait(kRunLimit);
    EXPECT_FALSE(r.timedOut) << r.err;
    return r;
  }

  std::vector<std::string> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"start",    journal_,    "--receivers",
                                  receivers_, "--message", "hello"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // A start of 2000 rows at 500 a second, stopped by Ctrl-C after 700 ms.
  ChildResult StartStoppedByCtrlC() {
    WriteReceivers(2000);
    auto child = Launch(Start({"--rate", "500", "--batch", "50"}));
    std::this_thread::sleep_for(700ms);
    child->Signal(SIGINT);
    return child->Wait(kRunLimit);
  }

  // Nothing reaches the service: the rows stay pending, and resume sends each
  // once.
  void ExpectPendingWhenNothingWasSent(const std::string& url, const std::vector<std::string>& extra) {
    WriteReceivers(200);
    ChildResult r = Run(Start(extra), url);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_THAT(r.err, HasSubstr("failed before its request was sent"));
    EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'pending'"), 200);
    // The journal goes on to the address it was started with, until moved.
    r = Run({"resume", journal_}, kRecorded);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_THAT(r.err, HasSubstr("failed before its request was sent"));
    r = Run({"resume", journal_, "--retarget", url_}, kRecorded);
    EXPECT_THAT(r.err, HasSubstr("the campaign sends to " + url_ + "/soap/v1.asmx"));
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(ExpectEachOnceOrUncertain(200), 0);
  }

  // One line of the sandbox's received list, split into its fields.
  struct ReceivedLine {
    std::string id, receiver, unixdate, sender, text;
  };
  std::vector<ReceivedLine> ReceivedLines() const {
    std::vector<ReceivedLine> lines;
    std::istringstream list(state_->ReceivedList());
    std::string line;
    while (std::getline(list, line)) {
      ReceivedLine r;
      std::istringstream fields(line);
      std::getline(fields, r.id, ' ');
      std::getline(fields, r.receiver, ' ');
      std::getline(fields, r.unixdate, ' ');
      std::getline(fields, r.sender, ' ');
      std::getline(fields, r.text);
      lines.push_back(r);
    }
    return lines;
  }

  // What the sandbox received, by receiver: the identifiers it gave.
  std::map<std::string, std::vector<std::string>> Received() const {
    std::map<std::string, std::vector<std::string>> received;
    for (const ReceivedLine& r : ReceivedLines()) received[r.receiver].push_back(r.id);
    return received;
  }

  std::vector<JournalRow> ReportRows() {
    // The journal's own target: a report refuses a service URL naming another.
    std::unique_ptr<Child> child = Launch({"report", journal_, "--csv"}, kRecorded);
    ChildResult r = child->Wait(kRunLimit);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::vector<JournalRow> rows;
    csv::Reader reader(child->OutPath());
    csv::Record record;
    reader.Next(record);
    EXPECT_EQ(record.fields,
              (std::vector<std::string>{"line", "receiver", "messageid", "state", "last_status",
                                        "sent_at", "status_at", "number", "text", "parts",
                                        "reason"}));
    while (reader.Next(record))
      rows.push_back({std::stoll(record.fields[0]), record.fields[1], record.fields[2],
                      record.fields[3], record.fields[4]});
    return rows;
  }

  // The promise: no receiver got the text twice; a sent row got it once,
  // with the identifier the journal holds; anything else is listed
  // uncertain. Returns the count of uncertain rows.
  int ExpectEachOnceOrUncertain(size_t expectedRows) {
    const auto received = Received();
    const auto rows = ReportRows();
    EXPECT_EQ(rows.size(), expectedRows);
    int uncertain = 0;
    std::map<std::string, int> inJournal;
    for (const auto& row : rows) {
      ++inJournal[row.receiver];
      auto it = received.find(row.receiver);
      const size_t times = it == received.end() ? 0 : it->second.size();
      EXPECT_LE(times, 1u) << row.receiver << " received " << times << " times";
      if (row.state == "sent") {
        EXPECT_EQ(times, 1u) << row.receiver << " is sent in the journal";
        if (times == 1) {
          EXPECT_EQ(it->second[0], row.messageId) << row.receiver;
        }
      } else if (row.state == "uncertain") {
        ++uncertain;
      } else {
        ADD_FAILURE() << "line " << row.line << " is left " << row.state;
      }
    }
    for (const auto& [receiver, ids] : received)
      EXPECT_EQ(inJournal.count(receiver), 1u) << receiver << " was received but is no row";
    return uncertain;
  }

  void JournalExecute(const std::string& sql) {
    sqlite::Database db(journal_, sqlite::Database::Mode::kReadWrite);
    db.Execute(sql);
  }

  int64_t JournalCount(const std::string& sql) {
    sqlite::Database db(journal_, sqlite::Database::Mode::kReadWrite);
    auto st = db.Prepare(sql);
    st.Step();
    return st.Integer(0);
  }

  testing::TempDir temp_;
  const std::filesystem::path& dir_ = temp_.Path();
  std::string journal_, receivers_, url_;
  std::unique_ptr<sandbox::SandboxState> state_;
  std::unique_ptr<sandbox::SandboxServer> server_;
  int runs_ = 0;
};

}  // namespace tolumbra::cli
