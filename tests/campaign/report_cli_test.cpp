// What `campaign report` shows an operator: the summary by default, the rows
// on request, in columns, chosen by state.

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "campaign_fixture.h"
#include "cli/campaign_context.h"

namespace tolumbra::cli {
namespace {

using ::testing::Not;
using ::testing::StartsWith;

// Splits at "\n" and keeps a "\r" where there is one, so a CSV line comes back with its "\r" at
// the end. A final line end adds no empty line: "a\nb\n" gives two lines. This lets the tests
// compare sizes with a header plus the expected rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the row table that follow "Rows (N):", its header first.
std::vector<std::string> TableOf(const std::string& out) {
  // Nothing is cut off at the end: whatever follows the "Rows (" line counts as table. The exact
  // size checks in the tests therefore also prove that the rows are the last part of the report.
  const std::vector<std::string> lines = Lines(out);
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.starts_with("Rows ("); });
  // No such line gives an empty vector, whereas a table without rows still gives its header, so
  // callers can tell the two apart.
  if (at == lines.end()) return {};
  return {at + 1, lines.end()};
}

class ReportTest : public CampaignTest {
 protected:
  // Three good rows, one bad (line 3) and one a duplicate (line 5).
  void StartMixed() {
    WriteFile(receivers_, "receiver\n" + Receiver(1) + "\n0912abc\n" + Receiver(2) + "\n" +
                              Receiver(1) + "\n" + Receiver(3) + "\n");
    ChildResult r = Run(Start({"--skip-bad-rows"}));
    // ASSERT leaves the function it stands in with a plain return, so this helper has to return
    // void. A failure here ends the helper, not the test that called it.
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
};

TEST_F(ReportTest, APlainReportIsTheSummaryAndNamesTheRowsItLeavesOut) {
  StartMixed();
  // With kRecorded no address is given on the command line, so the report uses the target recorded
  // in the journal.
  const ChildResult r = Run({"report", journal_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("Campaign " + journal_ + ": 5 rows\n"));
  EXPECT_THAT(r.out, HasSubstr("  sent       3\n"));
  EXPECT_THAT(r.out, HasSubstr("Parts sent: 3\n"));
  EXPECT_THAT(r.out, HasSubstr("Last status of the sent rows:\n"));
  EXPECT_THAT(r.out, HasSubstr("History:\n"));
  EXPECT_THAT(r.out, HasSubstr("2 skipped rows; 'campaign report " + journal_ +
                               " --state skipped' lists them\n"));
  // No row is listed: neither the table nor a receiver.
  EXPECT_THAT(r.out, Not(HasSubstr("Rows (")));
  // Receiver(2) was sent once and without trouble, so its number would appear here if the rows
  // were listed after all.
  EXPECT_THAT(r.out, Not(HasSubstr(Receiver(2))));
}

TEST_F(ReportTest, RowsComeAfterTheSummaryInColumnsThatLineUp) {
  StartMixed();
  const ChildResult r = Run({"report", journal_, "--rows"}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("Campaign " + journal_ + ": 5 rows\n"));
  EXPECT_THAT(r.out, HasSubstr("\nRows (5):\n"));
  const std::vector<std::string> table = TableOf(r.out);
  ASSERT_EQ(table.size(), 6u) << r.out;
  const std::string& header = table[0];
  for (const char* column : {"RECEIVER", "NUMBER", "STATE", "ID", "PARTS", "TEXT"}) {
    // The two spaces are the gap between columns, so `at` is the start of the gap and `at + 2` the
    // start of the heading. Searching with the gap keeps "ID" from matching at the end of a longer
    // word, and the check below keeps it from matching at the start of one.
    const size_t at = header.find(std::string("  ") + column);
    ASSERT_NE(at, std::string::npos) << column;
    ASSERT_TRUE(at + 2 + std::strlen(column) == header.size() ||
                header[at + 2 + std::strlen(column)] == ' ')
        << column;
    // Every left-aligned cell starts where its heading does.
    if (std::string_view(column) == "ID" || std::string_view(column) == "PARTS") continue;
    // Row 0 is the header itself. ID and PARTS never get here, because their cells are not
    // left-aligned and need not start under the first letter of the heading.
    for (size_t i = 1; i < table.size(); ++i) {
      // This must stay an ASSERT before the two checks below: they read the characters up to `at +
      // 2`, which a shorter line does not have.
      ASSERT_GT(table[i].size(), at + 2) << table[i];
      // A cell too long for the column before would run into this gap, and a shifted one would
      // leave a space where the text should start.
      EXPECT_EQ(table[i].substr(at, 2), "  ") << column << ": " << table[i];
      EXPECT_NE(table[i][at + 2], ' ') << column << ": " << table[i];
    }
  }
  // The national number loses its leading 0 and gains +98: 09120000001 is shown as +989120000001.
  // MatchesRegex has to match the whole line, so the text in quotes must also be the last cell.
  EXPECT_THAT(table[1], ::testing::MatchesRegex(" +2  " + Receiver(1) + "  \\+98" +
                                                Receiver(1).substr(1) + "  sent .*\"hello\""));
  // No number could be read from this receiver, so a dash fills the NUMBER column. A blank cell
  // would fail the alignment check above.
  EXPECT_THAT(table[2], ::testing::MatchesRegex(" +3  0912abc +- +skipped .*is not a number.*"));
}

struct StateCase {
  std::vector<std::string> states;  // the --state values
  std::vector<int64_t> lines;       // the rows listed, in order
};

TEST_F(ReportTest, StatesChooseTheRowsOfTheTableTheCsvAndTheJson) {
  StartMixed();
  const StateCase cases[] = {
      {{"sent"}, {2, 4, 6}},
      {{"skipped"}, {3, 5}},
      {{"skipped,sent"}, {2, 3, 4, 5, 6}},
      {{"sent", "--state", "skipped"}, {2, 3, 4, 5, 6}},
      {{"in_flight"}, {}},
      {{"in flight,pending"}, {}},
  };
  for (const StateCase& c : cases) {
    std::vector<std::string> args{"report", journal_, "--state"};
    args.insert(args.end(), c.states.begin(), c.states.end());
    ChildResult r = Run(args, kRecorded);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> table = TableOf(r.out);
    // A choice that matches nothing still prints "Rows (0):" and the column header, so the table
    // then has one line. An empty one means that the section is missing.
    ASSERT_FALSE(table.empty()) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Rows (" + std::to_string(c.lines.size()) + "):\n"));
    ASSERT_EQ(table.size(), c.lines.size() + 1) << r.out;
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_THAT(table[i + 1], StartsWith(std::string(4 - std::to_string(c.lines[i]).size() + 2, ' ') +
                                           std::to_string(c.lines[i]) + "  "));

    args.push_back("--csv");
    r = Run(args, kRecorded);
    std::vector<std::string> csv = Lines(r.out);
    // One line of output per row holds because no cell of this campaign has a line break in it.
    ASSERT_EQ(csv.size(), c.lines.size() + 1) << r.out;
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_THAT(csv[i + 1], StartsWith(std::to_string(c.lines[i]) + ","));

    // The --csv added last is taken off again, so that the same choice of states is now asked for
    // as JSON.
    args.pop_back();
    args.insert(args.begin() + 2, "--json");
    r = Run(args, kRecorded);
    // The list is searched as text from here on, so an object that starts with "line" in an
    // earlier part of the report is not counted as a row.
    const size_t rows = r.out.find("\"row_list\":[");
    ASSERT_NE(rows, std::string::npos) << r.out;
    // Each row's object starts with its line.
    std::string listed;
    // The key with its brace, quotes and colon is 8 characters long, so the number runs from `at +
    // 8` to the next comma: {"line":12, yields "12". Both strings end each number with a space, so
    // three sent rows read "2 4 6 ", and no rows give an empty string on both sides.
    for (size_t at = r.out.find("{\"line\":", rows); at != std::string::npos;
         at = r.out.find("{\"line\":", at + 1))
      listed += r.out.substr(at + 8, r.out.find(',', at) - at - 8) + " ";
    std::string expected;
    for (const int64_t line : c.lines) expected += std::to_string(line) + " ";
    EXPECT_EQ(listed, expected) << r.out;
  }
}

// --json writes its rows piece by piece, yet stays one document; --jsonl
// writes the same row objects, one a line.
TEST_F(ReportTest, JsonIsOneDocumentAndJsonLinesHoldItsRowsOneALine) {
  StartMixed();
  for (const std::vector<std::string>& filter :
       {std::vector<std::string>{}, {"--state", "skipped"}, {"--state", "in_flight"}}) {
    std::vector<std::string> args{"report", journal_};
    args.insert(args.end(), filter.begin(), filter.end());
    // The copy keeps --json out of `args`, which gets --jsonl below: the two together are refused.
    std::vector<std::string> jsonArgs = args;
    jsonArgs.insert(jsonArgs.begin() + 2, "--json");
    ChildResult r = Run(jsonArgs, kRecorded);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // parse throws when anything but white space follows the document, which is what proves there
    // is just one. The ordered type keeps the members as they were written, and back() below
    // depends on that to show that the rows come last.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(r.out);
    // The counts describe the whole campaign. They stay 5 and 2 when the filter leaves two rows in
    // the list, or none.
    EXPECT_EQ(document["rows"], 5);
    EXPECT_EQ(document["states"]["skipped"], 2);
    ASSERT_TRUE(document["row_list"].is_array());
    EXPECT_EQ(document.back(), document["row_list"]);

    args.push_back("--jsonl");
    r = Run(args, kRecorded);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // It has to start as an array: a default value is null, and with no row to add it would not
    // equal the empty row_list of the in_flight case.
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    // Parsing line by line fails if a row object is spread over several lines.
    for (const std::string& line : Lines(r.out)) lines.push_back(nlohmann::ordered_json::parse(line));
    EXPECT_EQ(lines, document["row_list"]) << r.out;
  }
  // The campaign has finished, so nothing is pending, and the list must be an empty array rather
  // than null or absent. Here --json comes before the journal's name, which is accepted as well.
  EXPECT_EQ(nlohmann::ordered_json::parse(
                Run({"report", "--json", journal_, "--state", "pending"}, kRecorded).out)["row_list"],
            nlohmann::ordered_json::array());

  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"report", journal_, "--jsonl", "--csv"}, "--csv excludes --jsonl"},
      {{"report", "--json", journal_, "--jsonl"}, "--jsonl and --json are one too many"},
      {{"report", journal_, "--csv", "--csv-for-spreadsheet"}, "--csv excludes --csv-for-spreadsheet"},
  };
  for (const auto& c : refused) {
    const ChildResult r = Run(c.args, kRecorded);
    // Exit status 2 marks a wrong command line. The empty output shows that the refusal comes
    // before any part of a report is written.
    EXPECT_EQ(r.exitStatus, 2) << c.message;
    EXPECT_THAT(r.err, HasSubstr("tolumbra: " + c.message + "\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A number cell cannot be a formula and is written as it is; any other cell
// a spreadsheet would run gets its apostrophe.
TEST_F(ReportTest, CsvCellsThatArePlainNumbersKeepNoApostrophe) {
  WriteFile(receivers_, "receiver\n+989120000001\n+\n-2\n+98912000000x\n09120000002\n");
  ASSERT_EQ(Run(Start({"--skip-bad-rows"})).exitStatus, 0);
  const ChildResult r = Run({"report", journal_, "--csv"}, kRecorded);
  const struct {
    const char* line;
  } cases[] = {
      {"\r\n2,+989120000001,"},   {"\r\n3,'+,,skipped,"},
      {"\r\n4,'-2,,skipped,"},     {"\r\n5,'+98912000000x,,skipped,"},
      {"\r\n6,09120000002,"},
  };
  // The "\r\n" in front ties the expected text to the start of a line, so that its first number is
  // the line number and not part of another cell.
  for (const auto& c : cases) EXPECT_THAT(r.out, HasSubstr(c.line));
  // The E.164 column too.
  EXPECT_THAT(r.out, HasSubstr(",+989120000002,hello,1,\r\n"));
}

class SpreadsheetCsvTest : public ReportTest {
 protected:
  // The report as a spreadsheet in `lang` reads it; empty when this system
  // cannot make that locale.
  std::optional<ChildResult> ReportIn(const std::string& lang) {
    // The inherited LANG is dropped before the new one is added, because with two entries of the
    // same name it is not certain which one the child sees.
    std::vector<std::string> env;
    for (const std::string& e : Env())
      if (!e.starts_with("LANG=")) env.push_back(e);
    env.push_back("LANG=" + lang);
    // C.UTF-8 is taken as present and not built. The others are compiled from their source name,
    // so de_DE.UTF-8 is made from de_DE. The output name contains a slash, which makes localedef
    // write a folder there instead of adding to the system's archive, and LOCPATH then points the
    // child to it.
    if (lang != "C.UTF-8") {
      // The locale is made for this test, in its own folder.
      const std::filesystem::path locales = dir_ / "locales";
      std::filesystem::create_directories(locales);
      const std::string make = "localedef -i " + lang.substr(0, lang.find('.')) + " -f UTF-8 " +
                               (locales / lang).string() + " >/dev/null 2>&1";
      if (std::system(make.c_str()) != 0) return std::nullopt;
      env.push_back("LOCPATH=" + locales.string());
    }
    // The program is started directly because it needs this environment. The counter gives each
    // run a name of its own under the test's folder.
    Child child(TOLUMBRA_CLI_PROGRAM,
                {"campaign", "report", journal_, "--csv-for-spreadsheet", "--state", "sent"}, env,
                dir_ / ("spreadsheet" + std::to_string(runs_++)));
    return child.Wait(kRunLimit);
  }
};

TEST_F(SpreadsheetCsvTest, TakesTheLocalesSeparatorAByteOrderMarkAndCrlf) {
  WriteReceivers(2);
  // The message holds both a semicolon and a comma, so its cell must be quoted whichever of the
  // two separates the cells.
  ASSERT_EQ(Run({"start", journal_, "--receivers", receivers_, "--message", "a;b, c"}).exitStatus, 0);
  const struct {
    std::string lang;
    std::string header, row;  // the header and the first row, as written
  } cases[] = {
      {"C.UTF-8", "line,receiver,messageid,", ",+989120000001,\"a;b, c\",1,\r\n"},
      // A comma is German's decimal separator: cells are split at semicolons.
      {"de_DE.UTF-8", "line;receiver;messageid;", ";+989120000001;\"a;b, c\";1;\r\n"},
      {"en_US.UTF-8", "line,receiver,messageid,", ",+989120000001,\"a;b, c\",1,\r\n"},
  };
  for (const auto& c : cases) {
    // GTEST_SKIP ends the whole test, not just this round. C.UTF-8 comes first and needs no
    // localedef, so its case has been checked by then.
    const std::optional<ChildResult> r = ReportIn(c.lang);
    // The locale's rule itself is tested without localedef in tests/cli.
    if (!r) GTEST_SKIP() << "localedef cannot make " << c.lang;
    ASSERT_EQ(r->exitStatus, 0) << r->err;
    EXPECT_THAT(r->out, StartsWith("\xEF\xBB\xBF" + c.header)) << c.lang;
    EXPECT_THAT(r->out, HasSubstr(c.row)) << c.lang;
    // The first line end must be the "\n" of a "\r\n". If there were no line end at all, the left
    // side would be npos and the right side npos + 1, which is 0, so that fails too.
    EXPECT_EQ(r->out.find('\n'), r->out.find("\r\n") + 1) << c.lang;
  }
  // Plain --csv stays RFC 4180 whatever the locale: no byte order mark, commas.
  const ChildResult plain = Run({"report", journal_, "--csv"}, kRecorded);
  // StartsWith also rules out a byte order mark, which would stand before "line".
  EXPECT_THAT(plain.out, StartsWith("line,receiver,messageid,"));
  EXPECT_THAT(plain.out, HasSubstr(",+989120000001,\"a;b, c\",1,\r\n"));
}

// One wrong name refuses the whole list, as in "sent,x", and the names are matched with their
// case, so "SENT" is unknown.
TEST_F(ReportTest, AnUnknownStateIsAUsageError) {
  StartMixed();
  for (const char* state : {"held", "sent,x", "SENT"}) {
    const ChildResult r = Run({"report", journal_, "--state", state}, kRecorded);
    EXPECT_EQ(r.exitStatus, 2) << state;
    EXPECT_THAT(r.err, HasSubstr("--state takes pending, in_flight, sent, uncertain, skipped, "
                                 "excluded or cancelled, or a comma list of them"))
        << state;
  }
}

}  // namespace
}  // namespace tolumbra::cli

namespace tolumbra::cli {
namespace {

using namespace std::chrono_literals;

// The history as the JSON report has it: its events in order, and each
// one's detail.
class HistoryTest : public CampaignTest {
 protected:
  // A function that returns a value cannot use ASSERT, so a failed report is noted here and the
  // parsing below then throws on output that is not JSON.
  std::vector<std::pair<std::string, std::string>> History() {
    const ChildResult r = Run({"report", "--json", journal_}, kRecorded);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::pair<std::string, std::string>> events;
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(r.out);
    for (const auto& h : report["history"])
      events.emplace_back(h["event"], h["detail"]);
    return events;
  }
  // Leaves out the details, so that a test can compare the order of events as one list and check
  // the details, some of which hold times, one by one.
  static std::vector<std::string> Events(const std::vector<std::pair<std::string, std::string>>& h) {
    std::vector<std::string> events;
    for (const auto& [event, detail] : h) events.push_back(event);
    return events;
  }
};

TEST_F(HistoryTest, RecordsAKilledRunTheRetargetSettlesResumesTrackAndCancel) {
  WriteReceivers(20);
  {
    // The first call is never answered; the run is killed while it waits.
    ScriptedService service(*state_, [](int) { return testing::Answer::Never(); });
    auto child = Launch(Start({"--parallel", "1", "--batch", "5"}), service.Url());
    service.WaitForPost();
    ASSERT_EQ(service.Posts(), 1);
    // SIGKILL cannot be caught, so the run has no chance to record its end, and the next one has
    // to find that out from the journal.
    child->Signal(SIGKILL);
    child->Wait(kRunLimit);
  }
  // The journal still names the scripted service, which is gone with its scope, so this resume
  // needs a new target. It sends the 15 pending rows and leaves the 5 uncertain ones alone.
  ChildResult r = Run({"resume", journal_, "--retarget", url_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 1) << r.err;  // five rows are uncertain
  EXPECT_EQ(Run({"settle", journal_, "--sent", "2-3"}, kRecorded).exitStatus, 0);
  EXPECT_EQ(Run({"settle", journal_, "--resend", "all"}, kRecorded).exitStatus, 0);
  r = Run({"resume", journal_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(Run({"track", journal_, "--for", "0"}, kRecorded).exitStatus, 0);
  EXPECT_EQ(Run({"cancel", journal_}, kRecorded).exitStatus, 0);

  const auto history = History();
  EXPECT_EQ(Events(history),
            (std::vector<std::string>{"start", "receivers read", "retarget", "run found killed",
                                      "resume", "run ended", "settled as sent",
                                      "settled to send again", "resume", "run ended", "track",
                                      "track ended", "cancel"}));
  // The checks below index up to 11, and the EXPECT above does not stop the test on a shorter
  // history.
  ASSERT_EQ(history.size(), 13u);
  EXPECT_EQ(history[1].second, "20 rows of " + receivers_ + ": 20 to send, 0 skipped, 0 excluded, 20 parts");
  EXPECT_EQ(history[3].second,
            "the last run (receivers read) ended without recording it; the 5 rows it left in "
            "flight are uncertain");
  // The row counts are taken when the resume begins, after the rows left in flight were made
  // uncertain: 15 + 5 = 20.
  EXPECT_EQ(history[4].second, "pending 15, uncertain 5 of 20 rows");
  EXPECT_THAT(history[5].second, ::testing::StartsWith("sent 15 of 20 rows (pending 0, uncertain 5, "
                                                       "skipped 0); this run 15 in "));
  EXPECT_EQ(history[8].second, "pending 3, uncertain 0 of 20 rows");
  // The two rows settled by hand count as sent here, but not in the 18 messages that track
  // follows.
  EXPECT_THAT(history[9].second, ::testing::StartsWith("sent 20 of 20 rows (pending 0, uncertain 0"));
  EXPECT_EQ(history[10].second, "every 10 s for 0 s");
  // The two rows settled as sent have no message identifier to follow.
  EXPECT_EQ(history[11].second, "1 rounds, 18 status changes; 18 messages still to follow");

  // The plain report prints them, each with its time.
  r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, ::testing::ContainsRegex("\n  [0-9-]+ [0-9:]+ \\+03:30  run found killed: the last "
                                              "run \\(receivers read\\) ended"));
}

TEST_F(HistoryTest, ACtrlCStopIsARunStoppedOnRequestAndNoKill) {
  ChildResult r = StartStoppedByCtrlC();
  ASSERT_EQ(r.exitStatus, kExitInterrupted) << r.err;
  r = Run({"resume", journal_});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const auto history = History();
  // "run stopped" is a recorded end, so the resume finds no killed run. Naming the same address
  // again is no retarget either.
  EXPECT_EQ(Events(history), (std::vector<std::string>{"start", "receivers read", "run stopped",
                                                       "resume", "run ended"}));
  ASSERT_EQ(history.size(), 5u);
  // How many rows were sent depends on when the signal arrived, so just the start of the detail is
  // fixed.
  EXPECT_THAT(history[2].second, ::testing::StartsWith("on request; sent "));
}

// A journal of a version that recorded no run's end: a run that ended well
// there is no killed run, one that left rows in flight is.
TEST_F(HistoryTest, AJournalWithoutRunEndsIsFoundKilledOnlyByRowsLeftInFlight) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed);
    // SQLite keeps its write-ahead log in these side files. One left by an earlier round must not
    // be met by the new journal of the same name.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
    WriteReceivers(4);
    if (killed) {
      ScriptedService service(*state_, [](int) { return testing::Answer::Never(); });
      auto child = Launch(Start({"--parallel", "1"}), service.Url());
      service.WaitForPost();
      ASSERT_EQ(service.Posts(), 1);
      child->Signal(SIGKILL);
      child->Wait(kRunLimit);
    } else {
      ASSERT_EQ(Run(Start()).exitStatus, 0);
    }
    // Both journals now end with "start", so the history no longer tells them apart. What is left
    // to go by is the state of the rows.
    JournalExecute("DELETE FROM history WHERE event <> 'start'");
    // The exit status is not checked, since it differs between the rounds: the killed run leaves
    // uncertain rows behind. The retarget is needed there because the scripted service is gone.
    Run({"resume", journal_, "--retarget", url_}, kRecorded);
    const std::vector<std::string> events = Events(History());
    EXPECT_EQ(std::count(events.begin(), events.end(), "run found killed"), killed ? 1 : 0);
  }
}

}  // namespace
}  // namespace tolumbra::cli

namespace tolumbra::cli {
namespace {

using TimesTest = CampaignTest;

// A person reads times in the local zone with its offset; JSON keeps UTC.
TEST_F(TimesTest, ShownInTheLocalZoneWithItsOffsetAndInUtcInJson) {
  WriteReceivers(4);
  // Two hours ahead leaves room for the whole test to run while the schedule is still in the
  // future.
  const int64_t at = static_cast<int64_t>(std::time(nullptr)) + 7200;
  const std::string scheduled =
      "Scheduled for: " + ShownTime(at) + " (unixdate " + std::to_string(at) + ")\n";

  ChildResult r = Run(Start({"--at", IsoUtc(at), "--price-per-part", "250", "--dry-run"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("  schedule  " + ShownTime(at) + " (unixdate " +
                               std::to_string(at) + ")\n"));

  // Three days before a time two hours ahead is 70 hours ago. The message repeats the time as it
  // was typed and then in the local zone.
  r = Run(Start({"--at", IsoUtc(at - 3 * 86400)}));
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_THAT(r.err, HasSubstr("--at " + IsoUtc(at - 3 * 86400) + " (" + ShownTime(at - 3 * 86400) +
                               ") is in the past"));

  // The start's summary repeats the schedule and the cost.
  r = Run(Start({"--at", IsoUtc(at), "--price-per-part", "250"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("sent 4 of 4 rows"));
  // The cost is 4 rows of one part each at 250, so 1000. EndsWith also fixes the order: the rate,
  // the schedule, the cost and nothing after it.
  EXPECT_THAT(r.out, ::testing::EndsWith(" messages/s\n" + scheduled +
                                         "Cost: 1000 Rials for 4 parts (250 a part)\n"));
  // Track has to run first: it is what records a status, and the row table and status_at below
  // show its time.
  ASSERT_EQ(Run({"track", journal_, "--for", "0"}, kRecorded).exitStatus, 0);

  r = Run({"report", journal_, "--rows"}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr(scheduled));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("\nHistory:\n  [0-9-]{10} [0-9:]{8} \\+03:30  start: "));
  // The status seen, in the row table.
  EXPECT_THAT(r.out, ::testing::ContainsRegex("  sent .* [0-9-]{10} [0-9:]{8} \\+03:30 .*\"hello\"\n"));
  // A UTC time ends in "Z", so one that slipped into the text report in front of another word
  // would show here.
  EXPECT_THAT(r.out, Not(HasSubstr("Z ")));

  r = Run({"report", "--json", journal_}, kRecorded);
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(report["scheduled_for"], IsoUtc(at));
  EXPECT_THAT(std::string(report["history"][0]["at"]), ::testing::EndsWith("Z"));
  EXPECT_THAT(std::string(report["row_list"][0]["status_at"]), ::testing::EndsWith("Z"));

  // The same journal name is used for a fresh campaign, this time to read the summary of the start
  // itself as JSON.
  std::filesystem::remove(journal_);
  r = Run({"--json", "start", journal_, "--receivers", receivers_, "--message", "hello", "--at",
           IsoUtc(at), "--price-per-part", "250"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const nlohmann::ordered_json summary = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(summary["scheduled_for"], IsoUtc(at));
  EXPECT_EQ(summary["parts_sent"], 4);
  EXPECT_EQ(summary["cost"], 1000);
}

using ProgressTest = CampaignTest;

// The progress line's last figures are the summary's: its sent rows of the
// rows to send, the skipped and excluded apart, and its rate.
TEST_F(ProgressTest, TheLastLineSaysWhatTheSummarySays) {
  WriteFile(receivers_, "receiver\n" + Receiver(1) + "\n0912abc\n" + Receiver(2) + "\n" +
                            Receiver(3) + "\n" + Receiver(4) + "\n");
  // Receiver(4) is on the exclusion list. Of the 5 rows, 1 is skipped and 1 excluded, which leaves
  // 3 to send: the progress line counts 3 of 3, the summary 3 of 5.
  WriteFile((dir_ / "out.txt").string(), Receiver(4) + "\n");
  const ChildResult r =
      Run(Start({"--skip-bad-rows", "--exclude", (dir_ / "out.txt").string(), "--batch", "1"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> err = Lines(r.err);
  // With one row a batch there can be several progress lines. The search runs from the end, since
  // the last one is the one that must agree with the summary.
  const auto last = std::find_if(err.rbegin(), err.rend(),
                                 [](const std::string& l) { return l.starts_with("campaign: "); });
  ASSERT_NE(last, err.rend()) << r.err;
  // A match keeps iterators into the string it was made from, so `err` and `r` must outlive both.
  std::smatch progress, summary;
  ASSERT_TRUE(std::regex_match(*last, progress,
                               std::regex("campaign: sent 3 of 3 rows to send \\(1 skipped, 1 "
                                          "excluded\\), ([0-9]+) messages/s")))
      << *last;
  ASSERT_TRUE(std::regex_search(r.out, summary,
                                std::regex("^sent 3 of 5 rows \\(pending 0, uncertain 0, skipped 1, "
                                           "excluded 1\\); this run 3 in [0-9.]+ s, ([0-9]+) "
                                           "messages/s\n")))
      << r.out;
  // The first group of each pattern is the rate in whole messages a second. The two agree when
  // they are worked out from the same figures, not from the clock at two different moments.
  EXPECT_EQ(progress[1], summary[1]);
}

}  // namespace
}  // namespace tolumbra::cli
