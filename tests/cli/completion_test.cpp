// The completion files offer what the parser defines: every command's
// options, the operations, the campaign commands, and files for the options
// that take one. Bash reads its file itself; the zsh file is read for its
// lists, each written on one line.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "contract/contract.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tolumbra::cli {
namespace {

using Words = std::set<std::string>;
using Lists = std::map<std::string, Words>;

// The directory macro has to expand to a string literal, because it is joined to the path by
// literal concatenation.
const std::string kBashFile = TOLUMBRA_SOURCE_DIR "/data/completion/tolumbra.bash";
const std::string kZshFile = TOLUMBRA_SOURCE_DIR "/data/completion/_tolumbra";

// Splits at white space into a set, so order and repeats do not count: "b a b" and "a b" compare
// equal.
Words Split(const std::string& text) {
  std::istringstream in(text);
  Words words;
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

// The lists the parser's definitions call for, by the completion files' names.
Lists Expected() {
  // The command "campaign start" gives the list _tolumbra_campaign_start_options, and the empty
  // command name gives _tolumbra_tool_options.
  Lists lists;
  for (const CommandOptions& command : DefinedCommands()) {
    std::string name = command.command.empty() ? "tool" : command.command;
    std::replace(name.begin(), name.end(), ' ', '_');
    // Indexing creates the entry even for a command without options. The reference stays valid
    // while the inner loop adds other lists, since inserting into a std::map does not move its
    // elements.
    Words& options = lists["_tolumbra_" + name + "_options"];
    for (const auto& option : command.options) {
      options.insert(option.name);
      if (!option.valueName.empty()) lists["_tolumbra_value_options"].insert(option.name);
      // These two placeholder names mark a value as a file. An option with a new placeholder for a
      // path would have to be added here to be expected among the file options.
      if (option.valueName == "FILE" || option.valueName == "LOCATION")
        lists["_tolumbra_file_options"].insert(option.name);
    }
    // Nine is the length of "campaign " with its blank, which leaves the bare command name.
    if (command.command.starts_with("campaign "))
      lists["_tolumbra_campaign_commands"].insert(command.command.substr(9));
  }
  for (const auto& op : contract::Operations()) lists["_tolumbra_operation_names"].insert(std::string(op.name));
  return lists;
}

// The two flags and the fixed environment keep the user's own shell setup out of the result. The
// temporary directory is removed on return, after Wait has delivered its result.
ChildResult RunBash(const std::string& script) {
  testing::TempDir dir;
  Child child("/bin/bash", {"--norc", "--noprofile", "-c", script}, {"PATH=/usr/bin:/bin"},
              dir.Path() / "bash");
  return child.Wait(std::chrono::seconds(20));
}

// Turns the lists into one line each, so a mismatch shows up as a readable text difference. A
// closing quote at the end of the text means the list is still empty and needs no blank before the
// word.
std::string Shown(const Lists& lists) {
  std::string text;
  for (const auto& [name, words] : lists) {
    text += name + "=\"";
    for (const auto& w : words) text += (text.back() == '"' ? "" : " ") + w;
    text += "\"\n";
  }
  return text;
}

TEST(CompletionFiles, BashOffersExactlyTheParsersCommandsAndOptions) {
  const Lists expected = Expected();
  std::string script = "source '" + kBashFile + "' || exit 9\n";
  // Prints each expected list as "name=words". A variable the file does not set prints as an empty
  // list and so fails the comparison.
  for (const auto& [name, words] : expected) script += "printf '%s\\n' \"" + name + "=$" + name + "\"\n";
  const ChildResult r = RunBash(script);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Lists offered;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    offered[line.substr(0, eq)] = Split(line.substr(eq + 1));
  }
  EXPECT_EQ(Shown(offered), Shown(expected));
}

TEST(CompletionFiles, ZshOffersExactlyTheParsersCommandsAndOptions) {
  std::ifstream in(kZshFile);
  ASSERT_TRUE(in) << kZshFile;
  // The whole line must be a name with its words in parentheses, optionally after "local -a". A
  // list spread over several lines would not match and would be reported as absent.
  const std::regex list(R"(^\s*(?:local -a\s+)?(_tolumbra_\w+)=\((.*)\)\s*$)");
  Lists offered;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, list)) offered[m[1]] = Split(m[2]);
  }
  EXPECT_EQ(Shown(offered), Shown(Expected()));
}

// What bash offers for a partly typed line, as its completion would.
TEST(CompletionFiles, BashCompletesOperationsCommandsOptionsAndFiles) {
  testing::TempDir dir;
  dir.Write("keys/ca.pem", "x");
  dir.Write("keys/cb.pem", "x");
  const std::string keys = (dir.Path() / "keys").string();
  struct Case {
    std::vector<std::string> words;  // after "tolumbra"; the last is being typed
    std::string offered;             // sorted, one blank between
  };
  // An empty expectation means that nothing may be offered, as for the number after --timeout.
  const Case cases[] = {
      {{"RemainCredit"}, "RemainCreditByApiKey RemainCreditByLoginInfo"},
      {{"ca"}, "campaign"},
      {{"op"}, "operations"},
      {{"--js"}, "--json"},
      {{"--timeout", "30", "Get"}, "GetStatusByApikey GetStatusByLoginInfo"},
      {{"--timeout", ""}, ""},
      {{"--ca-file", keys + "/c"}, keys + "/ca.pem " + keys + "/cb.pem"},
      {{"campaign", "re"}, "report resume"},
      {{"campaign", "start", "j.db", "--rec"}, "--receiver-column --receivers"},
      {{"campaign", "start", "j.db", "--ser"}, "--service --service-url"},
      {{"campaign", "resume", "j.db", "--resend-"}, "--resend-uncertain"},
      {{"campaign", "resume", "j.db", "--rec"}, ""},
      {{"campaign", "start", "--exclude", keys + "/ca"}, keys + "/ca.pem"},
      {{"campaign", "track", keys + "/cb"}, keys + "/cb.pem"},
      {{"operations", "--po"}, "--port"},
      // The tool's --dump is a flag; a campaign command's takes a file.
      {{"--dump", "Remain"}, "RemainCreditByApiKey RemainCreditByLoginInfo"},
      {{"campaign", "start", "j.db", "--dump", keys + "/cb"}, keys + "/cb.pem"},
      {{"campaign", "start", "j.db", "--dump", "d.txt", "--par"}, "--parallel"},
  };
  for (const Case& c : cases) {
    std::string words = "tolumbra";
    // The single quotes keep an empty last word as a word of its own; unquoted it would vanish and
    // shift the position being completed.
    for (const auto& w : c.words) words += " '" + w + "'";
    SCOPED_TRACE(words);
    // Sets the variables bash hands to a completion function and prints its reply sorted.
    // "tolumbra" is word 0, so the number of words after it is also the index of the last: for
    // "campaign re" that is 2.
    const std::string script = "source '" + kBashFile + "' || exit 9\nCOMP_WORDS=(" + words +
                               ")\nCOMP_CWORD=" + std::to_string(c.words.size()) +
                               "\n_tolumbra tolumbra\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    const ChildResult r = RunBash(script);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::string offered;
    std::istringstream lines(r.out);
    // With no replies printf still prints one empty line, which must not count as an offer.
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) offered += (offered.empty() ? "" : " ") + line;
    EXPECT_EQ(offered, c.offered);
  }
}

}  // namespace
}  // namespace tolumbra::cli
