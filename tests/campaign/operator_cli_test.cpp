// The operator's campaign options through the tool, as a child process
// against the sandbox: the dry run, a priced start, scheduling, opt-out
// lists, fields, cancel and the report.

#include <nlohmann/json.hpp>

#include <ctime>

#include "campaign_fixture.h"

namespace tolumbra::cli {
namespace {

using ::testing::Not;

// These tests drive the tool's commands as an operator would and compare what it prints with what
// the sandbox received and what the journal reports. Most starts use the small customers file, in
// which each row meets a different fate, so the expected counts can be worked out by hand. Later
// commands such as report, cancel and resume work on the journal that an earlier start in the same
// test left behind. Where a start must be refused, the tests check that neither a journal nor a
// message came of it.
class OperatorCli : public CampaignTest {
 protected:
  void WriteCustomers() {
    WriteFile(receivers_,
              "receiver;name;code\n"
              "09120000001;Sara;4711\n"
              "09120000002;Reza;0815\n"
              "09120000003;Mina;\n"
              "+989120000001;Sara;4711\n"
              "09120000004;Ali;" + std::string(200, '7') + "\n");
    WriteFile(optOut_, "09120000002\n");
  }
  // The journal must stay the second argument: the dry run test erases it by that position.
  std::vector<std::string> Customers(std::vector<std::string> extra) {
    std::vector<std::string> args{"start",     journal_,   "--receivers", receivers_,
                                  "--message", kTemplate, "--exclude",   optOut_};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string optOut_ = (dir_ / "opted-out.txt").string();
  // Both columns are used, so an empty name or code makes a row bad unless empty fields are
  // allowed.
  const std::string kTemplate = "Dear {name}, your code is {code}";

  // The base class goes first, and the path is then taken from dir_ as it stands after that.
  void SetUp() override {
    CampaignTest::SetUp();
    optOut_ = (dir_ / "opted-out.txt").string();
  }
};

TEST_F(OperatorCli, ADryRunPrintsRowsPartsCreditAndCostAndWritesNothing) {
  WriteCustomers();
  ChildResult r = Run(Customers({"--dry-run", "--price-per-part", "120"}));
  // The bad rows would stop the start: the dry run says so by its exit.
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("line 4: the column 'code' is empty"));
  EXPECT_THAT(r.err, HasSubstr("line 5: the receiver +989120000001 is 09120000001 on line 2"));
  // Every row is counted once: 2 to send, 2 bad and 1 excluded make the 5.
  EXPECT_THAT(r.out, HasSubstr("rows      5\n"));
  EXPECT_THAT(r.out, HasSubstr("to send   2\n"));
  EXPECT_THAT(r.out, HasSubstr("bad       2 (1 duplicates)\n"));
  EXPECT_THAT(r.out, HasSubstr("excluded  1\n"));
  // Sara's text takes one part and Ali's two; the same 3 parts at 120 give the 360 Rials below.
  EXPECT_THAT(r.out, HasSubstr("parts     3 in total: 1 text of 1 part, 1 of 2 parts\n"));
  EXPECT_THAT(r.out, HasSubstr("credit    1000000000 Rials\n"));
  EXPECT_THAT(r.out, HasSubstr("cost      360 Rials at 120 a part: the credit covers it\n"));
  EXPECT_FALSE(std::filesystem::exists(journal_));
  EXPECT_EQ(state_->ReceivedList(), "");

  // Without a journal named, and with the bad rows to be skipped.
  std::vector<std::string> args = Customers({"--dry-run", "--skip-bad-rows", "--json"});
  // Removes the journal's path, which a dry run can do without.
  args.erase(args.begin() + 1);
  r = Run(args);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["to_send"], 2);
  EXPECT_EQ(doc["excluded"], 1);
  EXPECT_EQ(doc["parts"], 3);
  EXPECT_EQ(doc["credit"], 1000000000);
  // No price was given this time, so the cost is null and not 0.
  EXPECT_TRUE(doc["cost"].is_null());
  // A dry run without a journal's name must not make a database under a name of its own either.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().string().find(".db"), std::string::npos) << entry.path();
}

TEST_F(OperatorCli, APricedStartRefusesWhenTheCreditIsShortUnlessAllowed) {
  // The credit is 5,000 Rials, half of what ten texts of one part cost at 1,000 each.
  StartSandbox(0, 5000);
  WriteReceivers(10);
  ChildResult r = Run(Start({"--price-per-part", "1000"}));
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("10 parts at 1000 Rials cost 10000 Rials, more than the credit of "
                               "5000 Rials; nothing was sent"));
  // The refusal comes before the journal is made, which leaves the path free for the second start.
  EXPECT_FALSE(std::filesystem::exists(journal_));
  EXPECT_EQ(state_->ReceivedList(), "");
  r = Run(Start({"--price-per-part", "1000", "--allow-short-credit"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(10), 0);
  r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("Parts sent: 10\nCost: 10000 Rials (1000 a part)\n"));
}

TEST_F(OperatorCli, AScheduledStartCarriesItsTimeAndCancelTakesItBack) {
  WriteReceivers(30);
  const int64_t at = static_cast<int64_t>(std::time(nullptr)) + 3600;
  // Thirty rows in batches of 7 need at least five batches, so the time and the sender must be the
  // same from one batch to the next.
  ChildResult r = Run(Start({"--at", IsoUtc(at), "--batch", "7", "--sender", "10004346"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto lines = ReceivedLines();
  ASSERT_EQ(lines.size(), 30u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.unixdate, "unixdate=" + std::to_string(at));
    EXPECT_EQ(line.sender, "10004346");
    EXPECT_EQ(line.text, "hello");
  }
  r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("Scheduled for: " + ShownTime(at) + " (unixdate " +
                               std::to_string(at) + ")\n"));

  r = Run({"cancel", journal_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // All 30 messages had been accepted, so no row is pending and the cancel is wholly the service's
  // work.
  EXPECT_THAT(r.out, HasSubstr("0 pending rows cancelled; of 30 messages the service had accepted, "
                               "30 taken back and 0 not\n"));
  for (const auto& row : ReportRows()) EXPECT_EQ(row.state, "cancelled") << row.line;
  // Asks the sandbox itself about the first message, so the result does not rest on the journal's
  // word alone.
  const auto status = state_->GetStatus(sandbox::Caller::ByApiKey(u"demo-key-0001"), {100001});
  EXPECT_EQ(status.result, (ArrayOfInt{4}));
}

TEST_F(OperatorCli, CancelOfAnUnscheduledCampaignCancelsWhatIsPending) {
  WriteReceivers(20);
  // Nothing listens on the closed port, so the start fails after the rows are in the journal and
  // all 20 stay pending.
  ChildResult r = Run(Start(), "http://127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_EQ(r.exitStatus, 1);
  r = Run({"cancel", journal_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("20 pending rows cancelled\n"));
  // The journal was made for the closed port, so --retarget points it at the running sandbox. Only
  // there does an empty list prove that cancelled rows stay unsent.
  r = Run({"resume", journal_, "--retarget", url_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(state_->ReceivedList(), "");
}

TEST_F(OperatorCli, AResumePastTheScheduledTimeSaysTheRestGoOutAtOnce) {
  WriteReceivers(5);
  const int64_t at = static_cast<int64_t>(std::time(nullptr)) + 3600;
  ChildResult r = Run(Start({"--at", IsoUtc(at)}), "http://127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_EQ(r.exitStatus, 1);
  // A start refuses a time in the past, so the test changes the stored one: an hour ahead less
  // 7,200 seconds is an hour ago.
  JournalExecute("UPDATE settings SET value = '" + std::to_string(at - 7200) +
                 "' WHERE name = 'unixdate'");
  r = Run({"resume", journal_, "--retarget", url_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the campaign's time " + ShownTime(at - 7200) +
                               " has passed; the service delivers the rest at once"));
  // The time goes to the service unchanged, although it has passed.
  EXPECT_EQ(ReceivedLines().at(0).unixdate, "unixdate=" + std::to_string(at - 7200));
}

TEST_F(OperatorCli, EmptyFieldsMaySendAndSeveralOptOutListsAddUp) {
  WriteCustomers();
  const std::string second = (dir_ / "second.csv").string();
  // The second list is a CSV file with its receiver column last and the number in international
  // form; it must still match Ali's 09120000004.
  WriteFile(second, "name,receiver\nAli,+989120000004\n");
  ChildResult r = Run(Customers({"--allow-empty-fields", "--exclude", second, "--skip-bad-rows"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto lines = ReceivedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Dear Sara, your code is 4711");
  EXPECT_EQ(lines[1].receiver, "09120000003");
  EXPECT_EQ(lines[1].text, "Dear Mina, your code is ");
  EXPECT_THAT(r.out, HasSubstr("excluded 2"));
}

TEST_F(OperatorCli, UsageErrorsComeBeforeAnythingIsRead) {
  WriteCustomers();
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The times cover one just past, one 400 days ahead, words, a day that February lacks and an
  // offset of 24 hours. The {nickname} case needs the customers file, whose header it is checked
  // against.
  const Case cases[] = {
      {{"start", journal_, "--receivers", receivers_, "--message", "Hi {nickname}"},
       "the text uses {nickname}, but " + receivers_ + " has no column of that name"},
      {{"start", journal_, "--receivers", receivers_, "--message", "Hi {name"},
       "opens a field that is not closed"},
      {Customers({"--at", IsoUtc(now - 60)}), "is in the past"},
      {Customers({"--at", IsoUtc(now + 400 * 86400)}), "is more than a year ahead"},
      {Customers({"--at", "next tuesday"}), "--at takes"},
      {Customers({"--at", "2027-02-30 09:30"}), "--at takes"},
      {Customers({"--at", "2027-03-01T09:30:00+24:00"}), "--at takes"},
      {Customers({"--separator", "ab"}), "--separator"},
      {{"start", "--receivers", receivers_, "--message", "hi"}, "JOURNAL"},
  };
  for (const auto& c : cases) {
    ChildResult r = Run(c.args);
    // Usage errors exit with 2, apart from the 1 of a start refused over its rows or its credit.
    EXPECT_EQ(r.exitStatus, 2) << c.expected << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.expected));
    EXPECT_FALSE(std::filesystem::exists(journal_)) << c.expected;
  }
  EXPECT_EQ(state_->ReceivedList(), "");
}

TEST_F(OperatorCli, FieldsOptOutAndTheSeparatorReachTheWireAndTheReport) {
  WriteCustomers();
  ChildResult r =
      Run(Customers({"--skip-bad-rows", "--separator", ";", "--price-per-part", "100"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The start's own summary counts the parts of the texts it sent, one and two.
  EXPECT_THAT(r.out, HasSubstr("Cost: 300 Rials for 3 parts (100 a part)\n"));
  const auto lines = ReceivedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].receiver, "09120000001");
  EXPECT_EQ(lines[0].text, "Dear Sara, your code is 4711");
  EXPECT_EQ(lines[1].receiver, "09120000004");

  r = Run({"report", journal_, "--json"}, kRecorded);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["states"]["excluded"], 1);
  EXPECT_EQ(doc["states"]["sent"], 2);
  EXPECT_EQ(doc["parts_sent"], 3);
  // The journal keeps the skipped and excluded rows too, so the report lists all five and not just
  // the two sent.
  EXPECT_EQ(doc["rows"], 5);
  const auto& rows = doc["row_list"];
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]["line"], 2);
  // The receiver is shown as the file has it, and the number in the international form by which
  // duplicates and opt-outs are matched.
  EXPECT_EQ(rows[0]["receiver"], "09120000001");
  EXPECT_EQ(rows[0]["number"], "+989120000001");
  EXPECT_EQ(rows[0]["text"], "Dear Sara, your code is 4711");
  EXPECT_EQ(rows[0]["parts"], 1);
  EXPECT_EQ(rows[0]["state"], "sent");
  EXPECT_EQ(rows[0]["messageid"], 100001);
  EXPECT_EQ(rows[1]["state"], "excluded");
  EXPECT_THAT(rows[1]["reason"].get<std::string>(), HasSubstr("opted-out.txt"));
  EXPECT_TRUE(rows[3]["parts"].is_null()) << "a skipped row sends no text";
  EXPECT_EQ(rows[4]["parts"], 2);
  r = Run({"report", journal_, "--csv"}, kRecorded);
  // The CSV report ends its lines with a carriage return and a newline, and leaves the fields of a
  // row that was never sent empty.
  EXPECT_THAT(r.out, HasSubstr("\r\n3,09120000002,,excluded,,,,+989120000002,,,on the opt-out list "));
}

}  // namespace
}  // namespace tolumbra::cli
