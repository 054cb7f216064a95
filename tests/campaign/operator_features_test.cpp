// The campaign library's operator features in-process: text fields from the
// row's columns, the separator, opt-out lists, the dry run, a scheduled
// campaign and its cancel, against a sandbox whose clock the test moves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "campaign/cancel.h"
#include "campaign/estimate.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign/message_template.h"
#include "campaign/sender.h"
#include "platform/exception.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/sandbox_state.h"
#include "sandbox/service_description.h"
#include "service/service_options.h"
#include "service/service_proxy.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign {
namespace {

using ::testing::HasSubstr;

// These tests call the campaign library directly and follow a receivers file from its import into
// a journal, through the send, to the cancel. The fixture runs a sandbox server in the same
// process and gives it a clock that a test can set, so a scheduled time can be approached or
// passed without waiting. Results are checked on both sides: in the journal's rows, counts and
// history, and in the sandbox's list of received messages. The template is tested first and alone,
// since the import relies on it to fill each row's text.
TEST(MessageTemplate, FillsFieldsKeepsDoubledBracesAndRefusesLoneOnes) {
  const MessageTemplate t("Dear {name}, your code is {code}; {{literal}} {name}");
  // The text uses name twice, but it is listed once, in the order of first use.
  EXPECT_EQ(t.Fields(), (std::vector<std::string>{"name", "code"}));
  const std::map<std::string, std::string> row{{"name", "Sara"}, {"code", ""}};
  // Returns a view into the map, which must outlive the calls to Fill.
  auto value = [&](const std::string& f) -> std::string_view { return row.at(f); };
  std::string empty;
  // With empty values not allowed, Fill gives no text and names the field at fault through its
  // last argument.
  EXPECT_EQ(t.Fill(value, false, empty), std::nullopt);
  EXPECT_EQ(empty, "code");
  EXPECT_EQ(t.Fill(value, true, empty), "Dear Sara, your code is ; {literal} Sara");
  EXPECT_FALSE(MessageTemplate("plain text").HasFields());
  // In turn: a field left open, a lone closing brace, a field without a name, and a brace inside a
  // field.
  for (const char* bad : {"a {name", "a } b", "{}", "{a{b}}"})
    EXPECT_THROW(MessageTemplate{bad}, Exception) << bad;
}

// Holds the sandbox, its clock and a temporary directory for one test; each test makes its own
// journal in that directory.
class OperatorFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::AddDemoAccount(state_, now_, 1'000'000'000);
    // Port 0 lets the system pick a free port, so tests can run side by side; Start returns the
    // one it got.
    url_ = "http://127.0.0.1:" + std::to_string(server_.Start("127.0.0.1", 0));
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps line ends and bytes as given. The stream is a temporary, so the file is
    // closed before the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }

  // Keyed by line in the receivers file, so the first receiver is at 2. Looking up a line that is
  // not there gives an empty report, not an error.
  std::map<int64_t, RowReport> Rows(Journal& journal) {
    std::map<int64_t, RowReport> rows;
    journal.ForEachRow([&](const RowReport& r) { rows[r.line] = r; });
    return rows;
  }

  ServiceOptions Maker() {
    ServiceOptions service;
    service.endpoint = url_ + "/soap/v1.asmx";
    return service;
  }

  // The order of these members matters: dir_ refers into temp_, the clock given to state_ reads
  // now_, and server_ uses state_. They are destroyed in reverse, so the server goes before what
  // it uses.
  testing::TempDir temp_;
  const std::filesystem::path& dir_ = temp_.Path();
  // Atomic, so that the clock can be read on another thread while a test moves it.
  std::atomic<int64_t> now_{static_cast<int64_t>(std::time(nullptr))};
  sandbox::SandboxState state_{[this] { return now_.load(); }};
  sandbox::SandboxServer server_{state_, std::string(sandbox::kDefaultServiceNamespace)};
  std::string url_;
  const std::u16string apikey_ = u"demo-key-0001";
};

TEST_F(OperatorFeatures, ASemicolonFileFillsTheTextAndLeavesOutTheOptOutList) {
  const std::string receivers = Write("r.csv",
                                      "receiver;name;code\n"
                                      "09120000001;Sara;11\n"
                                      "09120000002;Reza;\n"
                                      "+989120000003;Ali;33\n"
                                      "09120000004;Mina;44\n"
                                      "+989120000001;Sara;11\n");
  EXPECT_EQ(DetectSeparator(receivers), ';');
  EXPECT_EQ(DetectSeparator(Write("t.csv", "name\treceiver\nx\t0912\n")), '\t');
  // The semicolon in the data must not count against the comma in the header.
  EXPECT_EQ(DetectSeparator(Write("c.csv", "receiver,name\n0912,x;y\n")), ',');
  const phone::NumberReader reader("IR");
  ExclusionList exclude;
  // The lists write their numbers differently, one with 00 and the country code and one without
  // the leading zero. The reader for IR brings both to the form the receivers are compared in.
  exclude.Add(Write("out.txt", "00989120000003\n"), reader);
  exclude.Add(Write("out.csv", "name,receiver\nMina,9120000004\n"), reader);
  EXPECT_EQ(exclude.Size(), 2u);
  // The 12 is no phone number. The list fails on it instead of passing it over, since a line
  // dropped in silence could mean a message to someone who opted out.
  EXPECT_THROW(exclude.Add(Write("junk.txt", "09120000005\n12\n"), reader), Exception);

  CampaignSettings settings;
  settings.message = "Dear {name}, your code is {code} {{ok}}";
  ImportOptions options;
  // Bad rows go into the journal as skipped and do not stop the import.
  options.keepBadRows = true;
  options.messageTemplate.emplace(settings.message);
  options.exclude = &exclude;
  Journal journal = Journal::Create((dir_ / "j.db").string(), settings, Target{});
  std::vector<BadRow> bad;
  const ImportResult result =
      ImportReceivers(journal, receivers, options, [&](const BadRow& b) { bad.push_back(b); });
  EXPECT_EQ(result.rows, 5);
  EXPECT_EQ(result.bad, 2);
  EXPECT_EQ(result.duplicates, 1);
  EXPECT_EQ(result.excluded, 2);
  EXPECT_EQ(result.parts, 1);
  auto rows = Rows(journal);
  EXPECT_EQ(rows[2].text, "Dear Sara, your code is 11 {ok}");
  EXPECT_EQ(rows[2].state, "pending");
  EXPECT_EQ(rows[3].state, "skipped");
  EXPECT_THAT(rows[3].reason, HasSubstr("the column 'code' is empty"));
  EXPECT_EQ(rows[4].state, "excluded");
  EXPECT_THAT(rows[4].reason, HasSubstr("out.txt"));
  EXPECT_EQ(rows[5].state, "excluded");
  EXPECT_THAT(rows[5].reason, HasSubstr("out.csv"));
  EXPECT_EQ(rows[6].state, "skipped");
  EXPECT_TRUE(bad[1].duplicate);

  // A field with no column is refused before any row is read.
  ImportOptions unknown;
  unknown.messageTemplate.emplace("Hi {nickname}");
  // MissingField lets a caller find the name without an exception; the import below refuses the
  // same template by throwing.
  EXPECT_EQ(MissingField(*unknown.messageTemplate, HeaderColumns(receivers, ';')), "nickname");
  Journal other = Journal::Create((dir_ / "k.db").string(), settings, Target{});
  EXPECT_THROW(ImportReceivers(other, receivers, unknown, [](const BadRow&) {}), Exception);
}

TEST_F(OperatorFeatures, ADryRunCountsRowsPartsAndDuplicatesAndWritesNothing) {
  const std::string long7 = std::string(161, 'a');
  const std::string receivers = Write("r.csv",
                                      "receiver,message\n"
                                      "09120000001,\n"
                                      "09120000002," + long7 + "\n"
                                      "09120000003,سلام\n"
                                      "9120000001,\n"
                                      "12,\n");
  CampaignSettings settings;
  settings.message = "hello";
  ImportOptions options;
  // Counted after the receivers file is written, so any difference later comes from the dry run.
  const auto before = std::distance(std::filesystem::directory_iterator(dir_), {});
  std::vector<BadRow> bad;
  const ImportResult result =
      DryRun(receivers, settings, options, [&](const BadRow& b) { bad.push_back(b); });
  EXPECT_EQ(result.rows, 5);
  EXPECT_EQ(result.bad, 2);
  EXPECT_EQ(result.duplicates, 1);
  EXPECT_EQ(result.parts, 4);
  EXPECT_EQ(result.byParts, (std::map<int64_t, int64_t>{{1, 2}, {2, 1}}));
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad[0].line, 5);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), before);
  EXPECT_EQ(state_.ReceivedList(), "");
  auto soap = CreateServiceProxy(Maker());
  EXPECT_EQ(AskCredit(*soap, apikey_), 1'000'000'000);
  EXPECT_THROW(AskCredit(*soap, u"wrong"), Exception);
}

TEST_F(OperatorFeatures, AScheduledCampaignGoesWithItsTimeAndCancelTakesItBack) {
  std::string csv = "receiver\n";
  // Starting from 1001 keeps the last part at four digits, so every number has the same length.
  for (int i = 1; i <= 25; ++i) csv += "0912000" + std::to_string(1000 + i) + "\n";
  const std::string receivers = Write("r.csv", csv);
  CampaignSettings settings;
  settings.message = "later";
  settings.sender = "10004346";
  settings.unixdate = now_ + 3600;
  settings.pricePerPart = 120;
  const std::string path = (dir_ / "j.db").string();
  {
    // The block closes the journal before it is opened again, so the settings checked below were
    // read back from the file.
    Journal journal = Journal::Create(path, settings, Target{});
    ImportReceivers(journal, receivers, {}, [](const BadRow&) {});
  }
  Journal journal = Journal::Open(path);
  EXPECT_EQ(journal.Settings().unixdate, settings.unixdate);
  EXPECT_EQ(journal.Settings().pricePerPart, 120);
  // This journal was opened and not created, and is taken over before the send.
  journal.TakeOver();
  SendOptions send;
  send.batch = 10;
  const SendSummary sent = SendPending(journal, Maker(), apikey_, send, QuietObserver());
  EXPECT_EQ(sent.done, 25) << sent.stopReason;
  const std::string list = state_.ReceivedList();
  EXPECT_THAT(list, HasSubstr(" unixdate=" + std::to_string(settings.unixdate) + " 10004346 later\n"));
  CampaignSummary summary = Summarize(journal);
  EXPECT_EQ(summary.partsSent, 25);
  // Each text is one part, so 25 parts at 120 cost 3,000.
  EXPECT_EQ(summary.cost, 25 * 120);

  // Just before the time every message is still queued: cancel takes them
  // all back, in batches.
  auto soap = CreateServiceProxy(Maker());
  now_ = settings.unixdate - 1;
  // Batches of 10 split the 25 messages into 10, 10 and 5, and the summary must add up all three.
  CancelSummary cancelled = CancelCampaign(journal, soap.get(), apikey_, 10, now_);
  EXPECT_EQ(cancelled.asked, 25);
  EXPECT_EQ(cancelled.takenBack, 25);
  EXPECT_EQ(cancelled.kept, 0);
  EXPECT_TRUE(cancelled.stopReason.empty()) << cancelled.stopReason;
  EXPECT_EQ(journal.CountStates()[RowState::kCancelled], 25);
  auto rows = Rows(journal);
  // The row keeps the status the service gave for the cancelled message.
  EXPECT_EQ(rows[2].lastStatus, 4);
  bool answered = false;
  for (const auto& h : journal.History())
    if (h.event == "cancel answer") answered = true;
  EXPECT_TRUE(answered);
}

TEST_F(OperatorFeatures, CancelKeepsWhatTheServiceHasSentAndCancelsWhatIsPending) {
  std::string csv = "receiver\n";
  for (int i = 1; i <= 6; ++i) csv += "0912000" + std::to_string(1000 + i) + "\n";
  const std::string receivers = Write("r.csv", csv);
  CampaignSettings settings;
  settings.message = "soon";
  settings.unixdate = now_ + 60;
  Journal journal = Journal::Create((dir_ / "j.db").string(), settings, Target{});
  ImportReceivers(journal, receivers, {}, [](const BadRow&) {});
  SendOptions send;
  send.batch = 3;
  send.parallel = 1;
  // Three go out; three stay pending.
  {
    sqlite::Transaction tx(journal.Database());
    journal.Database().Execute("UPDATE receivers SET state = 'skipped' WHERE line > 4");
    tx.Commit();
  }
  SendPending(journal, Maker(), apikey_, send, QuietObserver());
  journal.Database().Execute("UPDATE receivers SET state = 'pending' WHERE state = 'skipped'");
  // Moves the clock past the scheduled time by as long as the sandbox takes to count a message as
  // sent, so it can no longer be cancelled.
  now_ = settings.unixdate + sandbox::SandboxState::kSentAfterSeconds;  // those three are out
  auto soap = CreateServiceProxy(Maker());
  const CancelSummary summary = CancelCampaign(journal, soap.get(), apikey_, 100, now_);
  // The two halves of a cancel are counted apart: pending rows end in the journal alone, while the
  // service is asked only about the three it accepted.
  EXPECT_EQ(summary.pendingCancelled, 3);
  EXPECT_EQ(summary.asked, 3);
  EXPECT_EQ(summary.kept, 3);
  auto rows = Rows(journal);
  // A message the service kept must stay sent in the journal, with the refusal as its reason, or
  // the report would deny a message that went out.
  EXPECT_EQ(rows[2].state, "sent");
  EXPECT_EQ(rows[2].lastStatus, 2);
  EXPECT_THAT(rows[2].reason, HasSubstr("the service could not cancel it (10 "));
  EXPECT_EQ(rows[5].state, "cancelled");
  EXPECT_THAT(rows[5].reason, HasSubstr("before it was sent"));
  // Message ids start at 100001, so the three sent end at 100003, and a line starting with 100004
  // would be a fourth message.
  EXPECT_EQ(state_.ReceivedList().find("\n100004"), std::string::npos) << "pending rows never sent";
}

}  // namespace
}  // namespace tolumbra::campaign
