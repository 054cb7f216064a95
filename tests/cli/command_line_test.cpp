/*
 * Checks how an argument vector becomes typed options, with no command being run. ParseCommandLine
 * covers a single operation with its NAME=VALUE parameters, while ParseToolLine also recognises a
 * campaign line and keeps that campaign's values apart from the tool's own options. Lines that
 * cannot be read must end in a UsageError, whose text is compared in full in the tables of bad
 * lines, so a change of wording in the parser has to be made here too. The tests share no state
 * and may run in any order.
 */
#include "cli/command_line.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/usage_error.h"

namespace tolumbra::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The vector parameter lets a test pass a plain braced list, and Parse({}) stands for a line
// without arguments.
CommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

// "--timeout 5" gives the value as the next argument and "--service=v2" in the same one. Options
// also stand between the two parameters, which must still come out in the order they were typed.
TEST(CommandLine, TakesOptionsInBothFormsAndAnywhereBeforeDoubleDash) {
  CommandLine cl = Parse({"--json", "--wsdl", "file.wsdl", "GetStatusByApikey", "apikey=k",
                          "--service=v2", "messageid=1,2", "--dump", "--timeout", "5"});
  EXPECT_TRUE(cl.json);
  EXPECT_TRUE(cl.dump);
  EXPECT_EQ(cl.wsdl, "file.wsdl");
  EXPECT_EQ(cl.service, "v2");
  EXPECT_EQ(cl.timeout, std::chrono::seconds(5));
  EXPECT_EQ(cl.operation, "GetStatusByApikey");
  // An ASSERT, because the lines below index into the vector and would read past its end if a
  // parameter were missing.
  ASSERT_EQ(cl.params.size(), 2u);
  EXPECT_EQ(cl.params[0].name, "apikey");
  EXPECT_EQ(cl.params[0].value, "k");
  EXPECT_EQ(cl.params[1].name, "messageid");
  EXPECT_EQ(cl.params[1].value, "1,2");
}

// The first equals sign splits a parameter, so "message=a=b" has the value "a=b". The forms "-"
// and "@file" come through as plain text: the parser does not read what they refer to.
TEST(CommandLine, KeepsValuesVerbatimIncludingEqualsSignsAndSources) {
  CommandLine cl = Parse({"op", "message=a=b", "apikey=-", "password=@file", "sender=", "--",
                          "statusmessage=--json"});
  // Six arguments follow "op" but five parameters are expected, since the "--" itself is not kept.
  ASSERT_EQ(cl.params.size(), 5u);
  EXPECT_EQ(cl.params[0].value, "a=b");
  EXPECT_EQ(cl.params[1].value, "-");
  EXPECT_EQ(cl.params[2].value, "@file");
  EXPECT_EQ(cl.params[3].value, "");
  EXPECT_EQ(cl.params[4].value, "--json");
  EXPECT_FALSE(cl.json);
}

// An empty line parses without an error and leaves the operation empty, so noticing that no
// operation was given is left to the code that uses the result.
TEST(CommandLine, HelpNeedsNoOperation) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({}).operation.empty());
}

// A line that must be refused, with the complete text of the error expected for it.
struct BadCase {
  std::vector<std::string> args;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.message; }

class CommandLineErrors : public ::testing::TestWithParam<BadCase> {};

// FAIL() is needed after the call: a line that is wrongly accepted throws nothing, and the test
// would otherwise pass without comparing anything.
TEST_P(CommandLineErrors, FailWithUsageErrorNamingTheProblem) {
  try {
    ParseCommandLine(GetParam().args);
    FAIL() << "no usage error";
  } catch (const UsageError& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
}

// Arguments are counted from one and the operation is included, so in {"op", "apikey=k", "=v"} the
// parameter with the empty name is argument 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(BadCase{{"--frobnicate", "op"}, "unknown option '--frobnicate'"},
                      BadCase{{"op", "--wsdl"}, "option '--wsdl' needs a value"},
                      BadCase{{"--json=yes", "op"}, "option '--json' takes no value"},
                      BadCase{{"--port", "a", "--port", "b", "op"},
                              "option '--port' given more than once"},
                      BadCase{{"op", "apikey=k", "=v"}, "argument 3 is not NAME=VALUE"}));

// A key can end up in the wrong place, either as a bare word without an equals sign or as the
// value of an option that does not exist. Both lines must fail, and the message may say where the
// problem is but not repeat the text.
TEST(CommandLine, NeverQuotesWhatMayBeASecret) {
  for (std::vector<std::string> args : {std::vector<std::string>{"op", "S3CRET-KEY"},
                                        std::vector<std::string>{"--apikey=S3CRET-KEY", "op"}}) {
    // ADD_FAILURE lets the loop go on to the second line, where FAIL would leave the test at the
    // first.
    try {
      ParseCommandLine(args);
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& e) {
      EXPECT_THAT(e.Message(), Not(HasSubstr("S3CRET")));
    }
  }
}

// The tool's options stand on both sides of the word "campaign" here: --timeout before it and
// --json among the campaign's own options. Both must land in line.options, while --batch, --rate
// and --retarget go to the resume's values.
TEST(CampaignLines, NameTheCommandJournalAndTypedValuesWithTheToolsOptionsAnywhere) {
  const std::vector<std::string> args{"--timeout", "5",       "campaign", "resume",   "j.db",
                                      "--batch",   "16",      "--json",   "--rate",   "2.5",
                                      "apikey=@k", "--retarget=http://127.0.0.1:1"};
  const ToolLine line = ParseToolLine(args);
  // Checked with ASSERT because the next line dereferences it; a line with a plain operation would
  // have no campaign.
  ASSERT_TRUE(line.campaign);
  const CampaignLine& c = *line.campaign;
  EXPECT_EQ(c.command, CampaignCommand::kResume);
  EXPECT_EQ(c.subcommand, "resume");
  EXPECT_EQ(c.journal, "j.db");
  // Unlike the parameters of a single operation, these stay whole "NAME=VALUE" strings at this
  // stage.
  EXPECT_EQ(c.params, std::vector<std::string>{"apikey=@k"});
  const auto& resume = std::get<ResumeArgs>(c.args);
  EXPECT_EQ(resume.run.batch, 16);
  // 2.5 has an exact binary form, so comparing the doubles for equality holds.
  EXPECT_EQ(resume.run.rate, 2.5);
  EXPECT_EQ(resume.retarget, "http://127.0.0.1:1");
  EXPECT_FALSE(resume.run.parallel);
  EXPECT_TRUE(line.options.json);
  EXPECT_EQ(line.options.timeout, std::chrono::seconds(5));
  // Counts --timeout and --json; the campaign's three options are not among them.
  EXPECT_EQ(line.options.optionsGiven, 2u);
  EXPECT_TRUE(line.options.operation.empty());
}

// Each value arrives converted: "2,5" as two numbers, the word "tab" as the tab character, and
// "1.5" seconds as 1500 milliseconds.
TEST(CampaignLines, ReadTheStartsListsSeparatorAndNumbersIntoTypedValues) {
  const std::vector<std::string> args{"campaign",   "start",      "j.db", "--final-statuses",
                                      "2,5",        "--separator", "tab", "--max-length",
                                      "77",         "--give-up-after", "1.5"};
  // The values are copied out because the ToolLine is a temporary that is gone at the end of this
  // statement; a reference into it would dangle.
  const StartArgs c = std::get<StartArgs>(ParseToolLine(args).campaign->args);
  EXPECT_EQ(c.finalStatuses, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(c.separator, '\t');
  EXPECT_EQ(c.maxLength, 77);
  EXPECT_EQ(c.run.giveUpAfter, std::chrono::milliseconds(1500));
}

// CLI11 reads each command's values into its typed options, decimal
// whatever a leading zero would say to it, without running anything.
TEST(CampaignLines, EachCommandsValuesAreTypedAsTheLineIsSplit) {
  const StartArgs start = std::get<StartArgs>(
      ParseToolLine(std::vector<std::string>{"campaign", "start", "j.db", "--batch", "010",
                                             "--exclude", "a.txt", "--exclude", "b.txt",
                                             "--separator", ";", "--dry-run"})
          .campaign->args);
  // Read as octal, "010" would give 8.
  EXPECT_EQ(start.run.batch, 10);
  // --exclude may be repeated and keeps its files in the order given, whereas a second --separator
  // or --every is an error, as the table of bad lines shows.
  EXPECT_EQ(start.exclude, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(start.separator, ';');
  EXPECT_TRUE(start.dryRun);
  EXPECT_FALSE(start.skipBadRows);

  // "3,7-9" becomes two ranges, the second with both ends included in the text as 7 and 9. The
  // word "all" sets a flag instead, and it is accepted in the joined "--resend=all" form as well.
  const SettleArgs settle = std::get<SettleArgs>(
      ParseToolLine(std::vector<std::string>{"campaign", "settle", "j.db", "--sent", "3,7-9",
                                             "--resend=all"})
          .campaign->args);
  // Both lists are tested before they are dereferenced below; a settle line need not carry either
  // of them to be split.
  ASSERT_TRUE(settle.sent && settle.resend);
  EXPECT_FALSE(settle.sent->all);
  ASSERT_EQ(settle.sent->ranges.size(), 2u);
  EXPECT_EQ(settle.sent->ranges[1].first, 7);
  EXPECT_EQ(settle.sent->ranges[1].last, 9);
  EXPECT_TRUE(settle.resend->all);

  // Zero is a valid value for --for, while -1 is refused further down. This differs from --rate,
  // whose lowest value is 0.001.
  const TrackArgs track = std::get<TrackArgs>(
      ParseToolLine(std::vector<std::string>{"campaign", "track", "j.db", "--every", "2.5",
                                             "--for", "0"})
          .campaign->args);
  EXPECT_EQ(track.every, 2.5);
  EXPECT_EQ(track.forSeconds, 0.0);
  EXPECT_TRUE(std::get<ReportArgs>(
                  ParseToolLine(std::vector<std::string>{"campaign", "report", "j.db", "--csv"})
                      .campaign->args)
                  .csv);
}

// "My List" is a single argument, so its blank must survive. In the report, --xlsx carries a file
// name and leaves the separate csv flag unset.
TEST(CampaignLines, ReadTheWorkbookOptionsOfTheStartAndTheReport) {
  const std::vector<std::string> start{"campaign", "start", "j.db", "--receivers", "list.xlsx",
                                       "--sheet", "My List", "--receiver-column", "Phone"};
  const StartArgs s = std::get<StartArgs>(ParseToolLine(start).campaign->args);
  EXPECT_EQ(s.receivers, "list.xlsx");
  EXPECT_EQ(s.sheet, "My List");
  EXPECT_EQ(s.receiverColumn, "Phone");
  const std::vector<std::string> report{"campaign", "report", "j.db", "--xlsx", "rows.xlsx"};
  const ReportArgs r = std::get<ReportArgs>(ParseToolLine(report).campaign->args);
  EXPECT_EQ(r.xlsx, "rows.xlsx");
  EXPECT_FALSE(r.csv);
}

// Position decides, not spelling: the word after the command is the journal even when it reads
// "report", "start" or "campaign" again.
TEST(CampaignLines, AJournalNamedLikeACommandIsAJournal) {
  for (const char* name : {"report", "start", "campaign"}) {
    const ToolLine line = ParseToolLine(std::vector<std::string>{"campaign", "track", name});
    ASSERT_TRUE(line.campaign) << name;
    EXPECT_EQ(line.campaign->command, CampaignCommand::kTrack);
    EXPECT_EQ(line.campaign->journal, name);
  }
}

// These lines parse without an error and leave the subcommand empty. With -h in front even the
// unknown command "begin" is let through, although "campaign begin j.db" without it is refused
// below.
TEST(CampaignLines, HelpAndAMissingCommandAreLeftToTheCampaign) {
  for (std::vector<std::string> args : {std::vector<std::string>{"campaign"},
                                        std::vector<std::string>{"campaign", "--help"},
                                        std::vector<std::string>{"-h", "campaign", "begin"}}) {
    const ToolLine line = ParseToolLine(args);
    ASSERT_TRUE(line.campaign);
    EXPECT_TRUE(line.campaign->subcommand.empty());
    // The first line is the one with a single argument, and it is also the one without a help
    // option, so the size tells which result to expect.
    EXPECT_EQ(line.options.help, args.size() > 1);
  }
}

// The campaign's help and its parser come from the commands' bindings: each
// option is listed once, and only the commands that bind it take it.
TEST(CampaignLines, HelpListsEachOptionOnceAndOnlyTheCommandsThatBindItTakeIt) {
  const std::string help = CampaignHelp();
  // The options of all commands, each name once and in the order first met; several commands may
  // bind the same option.
  std::vector<CampaignOptionName> all;
  for (const CampaignCommandSpec& command : CampaignCommands())
    for (const CampaignOptionName& o : CampaignOptionsOf(command.command))
      if (std::none_of(all.begin(), all.end(), [&](const auto& a) { return a.name == o.name; }))
        all.push_back(o);
  // Guards the loop below, which would pass without checking anything if the bindings returned no
  // options.
  for (const char* name : {"--receivers", "--batch", "--resend-uncertain", "--every", "--rows", "--sent"})
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& o) { return o.name == name; }))
        << name;
  for (const CampaignOptionName& o : all) {
    // The name, then its value's name or the padding before its help.
    const std::string head = "\n  " + o.name + " ";
    // The line break and two blanks tie the match to the start of an entry, and the blank after
    // the name keeps "--resend" from matching "--resend-uncertain". A second hit after this one
    // would mean the option is listed twice.
    const auto at = help.find(head);
    ASSERT_NE(at, std::string::npos) << o.name;
    EXPECT_EQ(help.find(head, at + 1), std::string::npos) << o.name;
    for (const CampaignCommandSpec& command : CampaignCommands()) {
      // The line holds a journal and this one option, so splitting a line must not demand other
      // options: "campaign start j.db --batch 5" has to pass without --receivers.
      std::vector<std::string> args{"campaign", std::string(command.name), "j.db", o.name};
      // A value each option takes: the separator and states are read as the line is.
      if (o.takesValue)
        args.push_back(o.name == "--separator" ? "," : o.name == "--state" ? "sent" : "5");
      const std::vector<CampaignOptionName> own = CampaignOptionsOf(command.command);
      // Every option is tried with every command. The command's own bindings say whether the line
      // must parse or must be refused, so a newly bound option is covered without a change here.
      const bool takes =
          std::any_of(own.begin(), own.end(), [&](const auto& a) { return a.name == o.name; });
      if (takes)
        EXPECT_NO_THROW(ParseToolLine(args)) << o.name << " " << command.name;
      else
        EXPECT_THROW(ParseToolLine(args), UsageError) << o.name << " " << command.name;
    }
  }
  EXPECT_THAT(help, HasSubstr("usage: tolumbra [options] campaign start JOURNAL"));
  EXPECT_THAT(help, HasSubstr("\nThe tool's options (tolumbra --help) apply as well, --dump excepted.\n"));
}

// Like BadCase, with the flag that UsageError carries for lines recognised as a campaign's.
struct CampaignBadCase {
  std::vector<std::string> args;
  std::string message;
  bool campaign;  // refused as a campaign's line
};

void PrintTo(const CampaignBadCase& c, std::ostream* os) { *os << c.message; }

class CampaignLineErrors : public ::testing::TestWithParam<CampaignBadCase> {};

// The flag matters to the user because the error report picks its closing hint by it: "tolumbra
// campaign --help" when set, "tolumbra --help" when not.
TEST_P(CampaignLineErrors, FailWithTheCampaignsHintWhenTheLineIsACampaigns) {
  try {
    ParseToolLine(GetParam().args);
    FAIL() << "no usage error";
  } catch (const UsageError& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
    EXPECT_EQ(e.Campaign(), GetParam().campaign);
  }
}

// A bad value of a tool option such as "--timeout x10" still counts as the campaign's error when
// "campaign" follows it. In the last case --json is argument 1 and the operation argument 2, so
// "campaign" is argument 3 and fails as an ordinary parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, CampaignLineErrors,
    ::testing::Values(
        CampaignBadCase{{"campaign", "begin", "j.db"}, "unknown campaign command 'begin'", true},
        CampaignBadCase{{"campaign", "--batch", "5", "start", "j.db"},
                        "--batch goes after 'campaign start JOURNAL'", true},
        CampaignBadCase{{"campaign", "report", "j.db", "--batch", "5"},
                        "--batch is not an option of 'campaign report'", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--receivers"},
                        "option '--receivers' needs a value", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--parallel", "65"},
                        "--parallel takes a whole number from 1 to 64", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--rate", "0"},
                        "--rate takes a number of at least 0.001", true},
        CampaignBadCase{{"campaign", "track", "j.db", "--for", "-1"},
                        "--for takes a number of at least 0", true},
        // Numbers are decimal: the window's "$", "x" and "0x" forms are not.
        CampaignBadCase{{"campaign", "start", "j.db", "--batch", "$10"},
                        "--batch takes a whole number from 1 to 100000", true},
        CampaignBadCase{{"campaign", "resume", "j.db", "--parallel", "x4"},
                        "--parallel takes a whole number from 1 to 64", true},
        CampaignBadCase{{"--timeout", "x10", "campaign", "report", "j.db"},
                        "--timeout takes whole seconds from 1 to 2147483", true},
        CampaignBadCase{{"--max-size", "0x100", "campaign", "report", "j.db"},
                        "--max-size takes a whole number of bytes from 1", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--final-statuses", "3,x4"},
                        "--final-statuses takes a comma list of status numbers", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--separator", "|"},
                        "--separator takes ',', ';' or a tab (\"tab\")", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--separator", ";", "--separator", ","},
                        "option '--separator' given more than once", true},
        CampaignBadCase{{"campaign", "track", "j.db", "--every", "1", "--every", "2"},
                        "option '--every' given more than once", true},
        CampaignBadCase{{"campaign", "report", "j.db", "--sheet", "S"},
                        "--sheet is not an option of 'campaign report'", true},
        CampaignBadCase{{"campaign", "resume", "j.db", "--receiver-column", "phone"},
                        "--receiver-column is not an option of 'campaign resume'", true},
        CampaignBadCase{{"campaign", "start", "j.db", "--xlsx", "rows.xlsx"},
                        "--xlsx is not an option of 'campaign start'", true},
        CampaignBadCase{{"campaign", "report", "j.db", "--xlsx"},
                        "option '--xlsx' needs a value", true},
        CampaignBadCase{{"campaign", "report", "j.db", "--csv=yes"},
                        "option '--csv' takes no value", true},
        CampaignBadCase{{"campaign", "report", "j.db", "--apikey=S3CRET"},
                        "unknown option '--apikey'", true},
        CampaignBadCase{{"--dump", "campaign", "report", "j.db"},
                        "--dump is not available for campaigns", true},
        // After an operation's name "campaign" is one of its arguments.
        CampaignBadCase{{"--json", "RemainCreditByApiKey", "campaign", "report", "j.db"},
                        "argument 3 is not NAME=VALUE", false}));

}  // namespace
}  // namespace tolumbra::cli
